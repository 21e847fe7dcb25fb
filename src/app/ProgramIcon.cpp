/*
 * Builds one icon from the embedded resource images at six square sizes, from 16 to 256 pixels.
 */
#include "app/ProgramIcon.h"

namespace tessaly {

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/tessaly-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace tessaly
