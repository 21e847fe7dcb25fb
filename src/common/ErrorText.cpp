/*
 * Builds the text of the error box: a location that names the failing handler or the folder scan,
 * joined by StandardErrorText to the description and the step number.
 */
#include "common/ErrorText.h"

namespace tessaly {

QString HandlerLocation(const QString& handler) {
  // The trailing blank keeps the location apart from the "at line " that follows it.
  return QStringLiteral("in Varrow2021/08/31.Form1.") + handler + QLatin1Char(' ');
}

QString ScanLocation() {
  return QStringLiteral("in DovrinTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
}

QString StandardErrorText(const QString& description, const QString& location, int step) {
  return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
         QString::number(step) + QStringLiteral("\r\r") +
         QStringLiteral("Please email screenshot of this message to ") +
         QLatin1String(kSupportAddress);
}

}  // namespace tessaly
