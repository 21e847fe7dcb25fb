#include "filelist/AddFolder.h"

#include <QDir>

namespace tessaly {

QStringList ListFilesInFolder(const QString& folder, const QString& pattern) {
  const QString filter = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
  QDir dir(folder);
  return dir.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
}

}  // namespace tessaly
