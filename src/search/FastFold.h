#pragma once
// Folding and transcoding to canonical bytes: the UTF-8 (WTF-8 for lone
// surrogates) of decoded text, lower-cased as QString::toLower does when case
// is ignored. Every form a block can come in ends up here when it must be
// searched exactly; the per-character helpers are inline because the
// transcoders and the anchor making call them for every character.
#include <QByteArray>
#include <QChar>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <cstdint>

#include "search/FastSearch.h"

namespace tessaly::fast {

inline bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A code point as UTF-8 (a lone surrogate in its three-byte form).
inline char* PutCodePoint(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = char(c);
  } else if (c < 0x800) {
    *out++ = char(0xC0 | (c >> 6));
    *out++ = char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = char(0xE0 | (c >> 12));
    *out++ = char(0x80 | ((c >> 6) & 0x3F));
    *out++ = char(0x80 | (c & 0x3F));
  } else {
    *out++ = char(0xF0 | (c >> 18));
    *out++ = char(0x80 | ((c >> 12) & 0x3F));
    *out++ = char(0x80 | ((c >> 6) & 0x3F));
    *out++ = char(0x80 | (c & 0x3F));
  }
  return out;
}

enum class FoldKind { Exact, Specials, Lower };

// False for a character whose lower case is itself for certain: one in a
// 256-character page of the Basic Multilingual Plane that RangesWithLowerCase
// leaves out (most of CJK, for one), so the lower-casing is not asked.
inline bool MayLowerCase(char32_t c) {
  static const std::array<bool, 256> pages = [] {
    std::array<bool, 256> t{};
    for (const auto& [first, last] : RangesWithLowerCase())
      for (char32_t page = first >> 8; page <= (last >> 8) && page < 256; ++page) t[page] = true;
    return t;
  }();
  return c >= 0x10000 || pages[c >> 8];
}

// The lower case of one character as QString::toLower gives it: the simple
// mapping of QChar::toLower, except for the one character whose full mapping
// is longer (U+0130 -> "i\u0307"). Tests hold this against QString::toLower
// for every code point.
inline char* PutFolded(char32_t c, FoldKind fold, char* out) {
  if (fold != FoldKind::Exact) {
    if (c == 0x0130) {
      *out++ = 'i';
      return PutCodePoint(0x0307, out);
    }
    if (c == 0x212A) {
      *out++ = 'k';
      return out;
    }
    if (fold == FoldKind::Lower && MayLowerCase(c)) c = QChar::toLower(c);
  }
  return PutCodePoint(c, out);
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The folded UTF-8 of every byte read through a table of a byte's
// character: in the legacy decoding the bytes that stand alone (start no
// valid UTF-8 sequence) as the page has them, in a file read in a single-byte
// page every byte above ASCII. One table per fold, made once per query.
struct AloneBytes {
  char bytes[256][4];
  uint8_t length[256];
};
using AloneTables = std::array<AloneBytes, 3>;  // indexed by FoldKind
AloneTables MakeAloneTables(const char16_t* characters);

// Decodes a block of the legacy decoding (UTF-8, other bytes through
// alone), or with utf8 false every byte through alone (a file read in a
// single-byte code page), folds it and writes it as UTF-8. The block ends
// between characters. At most 3 output bytes per input byte.
char* TranscodeLegacyBytes(const char* chars, qsizetype n, FoldKind fold, const AloneTables& aloneTables, bool utf8,
                           char* out);

// Lower-cases a block of well-formed UTF-8 in place, when each character
// outside ASCII lower-cases to as many bytes: the block is then its own
// canonical form (case ignored), and nothing is copied. False, and the
// block unchanged, when it holds a byte the legacy decoding takes alone or a
// character whose lower case is longer or shorter (U+0130, the KELVIN
// SIGN). The block ends between characters.
bool LowerUtf8InPlace(char* p, qsizetype n);

// Folds UTF-16 text and writes it as WTF-8 (unpaired surrogates in their
// three-byte form). At most 3 output bytes per unit.
char* TranscodeUnitsWtf8(const char16_t* s, qsizetype n, FoldKind fold, char* out);

// Folds UTF-16 bytes (whole units; a pair cut by the end is left for the
// caller to keep back) and writes them as WTF-8. An odd last byte, when
// final, is U+FFFD, as the decoder has it.
char* TranscodeUtf16Bytes(const char* chars, qsizetype n, bool bigEndian, FoldKind fold, char* out);

// A phrase's text as WTF-8, unfolded.
QByteArray Wtf8(QStringView text);

}  // namespace tessaly::fast
