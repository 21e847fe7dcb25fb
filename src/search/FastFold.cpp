#include "search/FastFold.h"

#include <bit>
#include <cstring>

#include "search/ByteSearch.h"
#include "search/Utf8.h"

namespace tessaly {

const std::vector<FoldToAscii>& CharactersFoldingToAscii() {
  static const std::vector<FoldToAscii> list = {
      {u'\u0130', 'i', false, "\xC4\xB0"},     // LATIN CAPITAL LETTER I WITH DOT ABOVE -> "i\u0307"
      {u'\u212A', 'k', true, "\xE2\x84\xAA"},  // KELVIN SIGN -> "k"
  };
  return list;
}

const std::vector<std::pair<char32_t, char32_t>>& RangesWithLowerCase() {
  // Latin to Armenian, Georgian, Cherokee, Cyrillic Extended-C and Georgian
  // Extended, Latin and Greek Extended, letterlike symbols and number forms,
  // circled letters, Glagolitic to Coptic, Cyrillic Extended-B to Latin
  // Extended-D, fullwidth letters, Deseret to Vithkuqi, Old Hungarian,
  // Warang Citi, Medefaidrin, Adlam.
  static const std::vector<std::pair<char32_t, char32_t>> ranges = {
      {0x0000, 0x058F},   {0x10A0, 0x10FF},   {0x13A0, 0x13FF},   {0x1C80, 0x1CBF},
      {0x1E00, 0x1FFF},   {0x2100, 0x218F},   {0x24B0, 0x24FF},   {0x2C00, 0x2D2F},
      {0xA640, 0xA7FF},   {0xFF00, 0xFF5F},   {0x10400, 0x105BF}, {0x10C80, 0x10CFF},
      {0x118A0, 0x118FF}, {0x16E40, 0x16E9F}, {0x1E900, 0x1E95F}};
  return ranges;
}

namespace fast {

namespace {


// The lower case of the characters of two UTF-8 bytes (U+0080 to U+07FF:
// Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic), as PutFolded gives
// it, looked up rather than asked of QChar in text full of them.
struct LowerForm {
  char bytes[4];
  uint8_t length;
};
const std::array<LowerForm, 0x780> kLowerTwoBytes = [] {
  std::array<LowerForm, 0x780> t{};
  for (char32_t c = 0x80; c < 0x800; ++c) {
    LowerForm& f = t[c - 0x80];
    f.length = uint8_t(PutFolded(c, FoldKind::Lower, f.bytes) - f.bytes);
  }
  return t;
}();

inline char* PutLower(char32_t c, char* out) {
  if (c >= 0x80 && c < 0x800) {
    const LowerForm& f = kLowerTwoBytes[c - 0x80];
    std::memcpy(out, f.bytes, 4);
    return out + f.length;
  }
  return PutFolded(c, FoldKind::Lower, out);
}

// The ASCII bytes at the start of the 8 bytes in w (at least one), copied
// to out (which takes 8 bytes), letters made lower case when lower is
// set; returns how many there were.
inline qsizetype CopyAsciiStart(uint64_t w, bool lower, char* out) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // In memory order on a little-endian machine: the first byte outside
  // ASCII is the lowest with its high bit set.
  const qsizetype run = std::countr_zero(w & kHigh) / 8;
  // A byte below 0x80 is 'A' to 'Z' when adding 0x3F sets its high bit and
  // adding 0x25 does not (no carry leaves such a byte).
  if (lower) w |= (((w + 0x3F3F3F3F3F3F3F3Full) ^ (w + 0x2525252525252525ull)) & ~w & kHigh) >> 2;
  std::memcpy(out, &w, 8);
  return run;
}

}  // namespace

AloneTables MakeAloneTables(const char16_t* characters) {
  AloneTables t{};
  for (const FoldKind f : {FoldKind::Exact, FoldKind::Specials, FoldKind::Lower})
    for (int b = 0; b < 256; ++b)
      t[size_t(f)].length[b] =
          uint8_t(PutFolded(characters[b], f, t[size_t(f)].bytes[b]) - t[size_t(f)].bytes[b]);
  return t;
}

namespace {

// Offset of the first byte from 0x80 up in p[i, n), or n.
qsizetype NextHighByte(const char* p, qsizetype i, qsizetype n) {
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < n && uint8_t(p[i]) < 0x80) ++i;
  return i;
}

// The lower case of the well-formed character at p (len bytes, code point
// c) in place of it when it takes as many bytes; false when it does not.
bool PutLowerInPlace(char* p, int len, char32_t c, bool write) {
  char lower[8];
  const qsizetype got = PutLower(c, lower) - lower;
  if (got != len) return false;
  if (write) std::memcpy(p, lower, size_t(len));
  return true;
}

}  // namespace

bool LowerUtf8InPlace(char* p, qsizetype n) {
  // Checked whole before the first byte changes, so that a block handed on
  // to the transcoder is as it was read.
  for (const bool write : {false, true}) {
    for (qsizetype i = NextHighByte(p, 0, n); i < n; i = NextHighByte(p, i, n)) {
      char32_t c = 0;
      const int len = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(p + i), n - i, c);
      if (len <= 0 || !PutLowerInPlace(p + i, len, c, write)) return false;
      i += len;
    }
  }
  LowerAsciiLetters(p, n);
  return true;
}

// Decodes a block of the legacy decoding (UTF-8, other bytes through
// alone), or with utf8 false every byte through alone (a file read in a
// single-byte code page), folds it and writes it as UTF-8. The block ends
// between characters. At most 3 output bytes per input byte.
char* TranscodeLegacyBytes(const char* chars, qsizetype n, FoldKind fold, const AloneTables& aloneTables, bool utf8,
                           char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  const bool lower = fold == FoldKind::Lower;
  const AloneBytes& alone = aloneTables[size_t(fold)];
  qsizetype i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      // A run of ASCII is copied a vector at a time, unless it is short
      // (binary bytes): then byte by byte.
      uint64_t w = 0x8080808080808080ull;
      if (i + 8 <= n) std::memcpy(&w, p + i, 8);
      if (!(w & 0x8080808080808080ull)) {
        const qsizetype run = CopyAsciiRun(chars + i, n - i, out, lower);
        i += run;
        out += run;
      } else if (std::endian::native == std::endian::little && i + 8 <= n) {
        const qsizetype run = CopyAsciiStart(w, lower, out);
        i += run;
        out += run;
      } else {
        *out++ = lower ? AsciiLower(char(b)) : char(b);
        ++i;
      }
      continue;
    }
    if (lower && utf8 && b <= 0xDF && b >= 0xC2 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      // A character of two bytes, the most common outside ASCII.
      const LowerForm& f = kLowerTwoBytes[((char32_t(b & 0x1F) << 6) | (p[i + 1] & 0x3F)) - 0x80];
      std::memcpy(out, f.bytes, 4);
      out += f.length;
      i += 2;
      continue;
    }
    char32_t c = 0;
    const int len = utf8 && b >= 0xC2 && b <= 0xF4 ? Utf8SequenceLength(p + i, n - i, c) : 0;
    if (len > 0) {
      if (fold == FoldKind::Exact || (fold == FoldKind::Specials && c != 0x0130 && c != 0x212A)) {
        std::memcpy(out, p + i, size_t(len));  // already its own canonical form
        out += len;
      } else {
        out = lower ? PutLower(c, out) : PutFolded(c, fold, out);
      }
      i += len;
    } else {
      std::memcpy(out, alone.bytes[b], 4);
      out += alone.length[b];
      ++i;
    }
  }
  return out;
}

// Folds UTF-16 text and writes it as WTF-8 (unpaired surrogates in their
// three-byte form). At most 3 output bytes per unit.
char* TranscodeUnitsWtf8(const char16_t* s, qsizetype n, FoldKind fold, char* out) {
  const bool lower = fold == FoldKind::Lower;
  for (qsizetype i = 0; i < n; ++i) {
    char32_t c = s[i];
    if (c < 0x80) {
      *out++ = lower ? AsciiLower(char(c)) : char(c);
      continue;
    }
    if (IsHigh(char16_t(c)) && i + 1 < n && IsLow(s[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out = PutFolded(c, fold, out);
  }
  return out;
}

// Folds UTF-16 bytes (whole units; a pair cut by the end is left for the
// caller to keep back) and writes them as WTF-8. An odd last byte, when
// final, is U+FFFD, as the decoder has it.
char* TranscodeUtf16Bytes(const char* chars, qsizetype n, bool bigEndian, FoldKind fold, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  const qsizetype units = n / 2;
  auto unit = [&](qsizetype i) -> char32_t {
    return bigEndian ? (char32_t(p[2 * i]) << 8) | p[2 * i + 1] : (char32_t(p[2 * i + 1]) << 8) | p[2 * i];
  };
  const bool lower = fold == FoldKind::Lower;
  for (qsizetype i = 0; i < units;) {
    // Short runs of ASCII are copied here, long ones the vector way: in a
    // binary file read as UTF-16, most runs are a unit or two.
    if (unit(i) < 0x80) {
      const qsizetype end = std::min(units, i + 8);
      for (; i < end && unit(i) < 0x80; ++i) *out++ = lower ? AsciiLower(char(unit(i))) : char(unit(i));
      if (i == end && i < units) {
        const qsizetype run = CopyAsciiUnits(chars + 2 * i, units - i, bigEndian, out, lower);
        out += run;
        i += run;
      }
      if (i >= units) break;
    }
    char32_t c = unit(i++);
    if (IsHigh(char16_t(c)) && i < units && IsLow(char16_t(unit(i)))) c = 0x10000 + ((c - 0xD800) << 10) + (unit(i++) - 0xDC00);
    out = lower ? PutLower(c, out) : PutFolded(c, fold, out);
  }
  if (n % 2) out = PutFolded(0xFFFD, fold, out);
  return out;
}

QByteArray Wtf8(QStringView text) {
  QByteArray out(text.size() * 3, Qt::Uninitialized);
  out.truncate(TranscodeUnitsWtf8(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), FoldKind::Exact,
                                  out.data()) -
               out.data());
  return out;
}

}  // namespace fast
}  // namespace tessaly
