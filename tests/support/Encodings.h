#pragma once
#include <QByteArray>
#include <QString>

namespace tessaly::test {

// s as UTF-16 bytes in the given order, without a mark.
inline QByteArray Utf16(const QString& s, bool bigEndian) {
  QByteArray out;
  for (const QChar c : s) {
    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
    out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
  }
  return out;
}

// s as UTF-32 bytes in the given order, without a mark.
inline QByteArray Utf32(const QString& s, bool bigEndian) {
  QByteArray out;
  for (const char32_t cp : s.toUcs4()) {
    const char b[4] = {char(cp >> 24), char(cp >> 16), char(cp >> 8), char(cp)};
    for (int k = 0; k < 4; ++k) out.append(bigEndian ? b[k] : b[3 - k]);
  }
  return out;
}

}  // namespace tessaly::test
