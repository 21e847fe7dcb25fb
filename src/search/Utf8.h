#pragma once
#include <QtGlobal>

namespace tessaly {

// Length of the well-formed UTF-8 sequence at p, with n bytes available:
// 0 when the bytes there are no valid sequence (overlong forms, surrogates
// and code points past U+10FFFF included), -1 when they are valid so far but
// cut off by n. Sets cp to the code point of a valid sequence. The one rule
// of the searched-file decoding and of the byte search alike.
inline int Utf8SequenceLength(const unsigned char* p, qsizetype n, char32_t& cp) {
  const unsigned char b = p[0];
  int len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (int k = 1; k < len; ++k) {
    if (k >= n) return -1;
    const unsigned char c = p[k];
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

inline int Utf8SequenceLength(const unsigned char* p, qsizetype n) {
  char32_t cp = 0;
  return Utf8SequenceLength(p, n, cp);
}

}  // namespace tessaly
