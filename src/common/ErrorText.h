#pragma once
#include <QString>

namespace tessaly {

inline constexpr const char* kErrorBoxTitle = "Application Error";
inline constexpr const char* kSupportAddress = "support@quarnel.example";

// "in Varrow2021/08/31.Form1.<handler> "
QString HandlerLocation(const QString& handler);

// "in DovrinTitle2021/08/31.AddFolder.GetSubDirectories2016 "
QString ScanLocation();

// Text of the standard error box: description, CR LF, location, "at line ",
// step, CR CR, and the request to mail a screenshot to the support address.
QString StandardErrorText(const QString& description, const QString& location, int step);

}  // namespace tessaly
