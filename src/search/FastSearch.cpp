#include "search/FastSearch.h"

#include <QHash>
#include <QtGlobal>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "common/Error.h"
#include "search/DocumentText.h"
#include "search/PhraseSet.h"
#include "search/Rftsfso.h"
#include "search/Search.h"
#include "search/TextDecoder.h"
#include "search/Utf8.h"

// How the fast engine stays exact.
//
// Conceptually it searches the "canonical stream" of a file: the UTF-8 form
// of its decoded text (lower-cased when case is ignored; with every line
// break made LF in whole-file mode when the phrase holds one), for the UTF-8
// form of each phrase treated the same way. Because UTF-8 is a one-to-one,
// self-synchronising code and CR and LF keep their bytes, a phrase occurs in
// a line of the decoded text exactly when its bytes occur in that line of the
// canonical stream. Unpaired surrogates (only UTF-16 files can hold them) get
// the three-byte form of their code (WTF-8), which keeps the code one-to-one;
// a phrase that begins with a low or ends with a high surrogate could match
// half of a pair, so it alone goes to the reference engine.
//
// Most bytes are never transcoded. A block is searched as a sequence of
// pieces, each either transcoded (its canonical form) or a stand-in: the raw
// bytes of a file without a mark or with the UTF-8 mark, or UTF-16 narrowed
// to one byte per unit (NarrowUtf16). A stand-in differs from the canonical
// form only where no phrase can match in it:
// - a block of pure ASCII is its own canonical form, up to the case of
//   letters, which the byte comparison folds when case is ignored;
// - an ASCII phrase matches the same runs of ASCII bytes in a stand-in as in
//   the canonical form, since every ASCII byte (unit) stands for itself and
//   every other byte (unit) for a non-ASCII character, except the characters
//   that lower-case to ASCII (see CharactersFoldingToAscii), which are
//   transcoded where they concern a phrase;
// - a phrase outside ASCII matches only near a hit of one of its anchors
//   (see AnchorOf), and the bytes around every hit are transcoded; it is
//   never searched inside a stand-in, only across the start of one;
// - with case kept, a block of valid UTF-8 is its own canonical form.
// Transcoding decodes, lower-cases as QString::toLower does (it works
// character by character, so lower-casing a piece equals lower-casing the
// lines that hold it) and encodes again. Blocks and pieces are cut only
// between characters so that they join seamlessly; line breaks keep their
// place in every form, so the lines of a stand-in can be counted on it.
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

namespace {

FileHits WholeFileHit(bool found) { return found ? FileHits{0} : FileHits{}; }

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }


// The lower case of one character as QString::toLower gives it: the simple
// mapping of QChar::toLower, except for the one character whose full mapping
// is longer (U+0130 -> "i\u0307"). Tests hold this against QString::toLower
// for every code point.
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

// The folded UTF-8 of every byte read through a table of a byte's
// character: in the legacy decoding the bytes that stand alone (start no
// valid UTF-8 sequence) as the page has them, in a file read in a single-byte
// page every byte above ASCII. One table per fold, made once per query.
struct AloneBytes {
  char bytes[256][4];
  uint8_t length[256];
};
using AloneTables = std::array<AloneBytes, 3>;  // indexed by FoldKind
AloneTables MakeAloneTables(const char16_t* characters) {
  AloneTables t{};
  for (const FoldKind f : {FoldKind::Exact, FoldKind::Specials, FoldKind::Lower})
    for (int b = 0; b < 256; ++b)
      t[size_t(f)].length[b] =
          uint8_t(PutFolded(characters[b], f, t[size_t(f)].bytes[b]) - t[size_t(f)].bytes[b]);
  return t;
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
    const qsizetype run = CopyAsciiUnits(chars + 2 * i, units - i, bigEndian, out, lower);
    out += run;
    i += run;
    if (i >= units) break;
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

// For every character, the other characters whose simple lower case it is
// (U+0130 included under 'i', though its full lower case is longer).
const std::unordered_map<char32_t, std::vector<char32_t>>& OtherCaseForms() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::vector<char32_t>> t;
    for (const auto& [first, last] : RangesWithLowerCase())
      for (char32_t c = first; c <= last; ++c) {
        const char32_t lower = QChar::toLower(c);
        if (lower != c) t[lower].push_back(c);
      }
    return t;
  }();
  return table;
}

// An anchor: a stretch of a phrase turned into byte-class patterns that
// match every raw form the stretch can have in a file: each character of
// the stretch in every case that lower-cases to it (when case is ignored),
// in each raw encoding that rawForms gives for it. A character whose forms
// have one length gives one class per byte; one whose forms have two
// lengths (UTF-8 and a byte of the page) gives two, so the stretch has a
// pattern for each choice (a "variant"; at most kMaxVariants). A line break,
// a lone surrogate, and with case ignored 'i' and U+0307 (which U+0130
// gives as a pair) never qualify. A file text holding the phrase holds one
// of the patterns in its raw bytes nearby: at most before bytes before it
// and after bytes after it; the converse need not hold.
struct Anchor {
  std::vector<BytePattern> patterns;
  qsizetype before = 0, after = 0;
  // The shortest pattern's length; 0 when there is none.
  qsizetype size() const {
    qsizetype shortest = patterns.empty() ? 0 : patterns.front().size();
    for (const BytePattern& p : patterns) shortest = std::min(shortest, p.size());
    return shortest;
  }
};

constexpr size_t kMaxVariants = 4;

template <class RawForms>
Anchor AnchorOf(const QString& phrase, bool ignoreCase, const RawForms& rawForms) {
  struct Piece {
    QByteArray bytes, masks;
  };
  std::vector<std::vector<Piece>> pieces;  // per character, per length of its forms; none: does not qualify
  std::vector<qsizetype> rawBytes;         // per character: the most raw bytes it can come from
  for (qsizetype i = 0; i < phrase.size(); ++i) {
    char32_t c = phrase[i].unicode();
    // A line break stands for CR LF, LF or CR; 'i' and U+0307 also come
    // from U+0130 as a pair (no single form). Four bytes hold any of these.
    rawBytes.push_back(4);
    pieces.emplace_back();
    if (IsHigh(char16_t(c)) && i + 1 < phrase.size() && IsLow(phrase[i + 1].unicode())) {
      c = 0x10000 + ((c - 0xD800) << 10) + (phrase[i + 1].unicode() - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    if (c == U'\n' || (ignoreCase && (c == U'i' || c == 0x0307))) continue;
    std::vector<char32_t> forms = {c};
    if (ignoreCase) {
      const auto& others = OtherCaseForms();
      if (auto it = others.find(c); it != others.end()) forms.insert(forms.end(), it->second.begin(), it->second.end());
    }
    std::vector<QByteArray> encodings;
    for (const char32_t f : forms) rawForms(f, encodings);
    qsizetype longest = 0;
    for (const QByteArray& e : encodings) longest = std::max(longest, e.size());
    rawBytes.back() = longest;
    // One class piece per length the forms come in.
    std::vector<Piece> byLength;
    for (const QByteArray& e : encodings) {
      auto it = std::find_if(byLength.begin(), byLength.end(), [&](const Piece& q) { return q.bytes.size() == e.size(); });
      if (it == byLength.end()) {
        byLength.push_back({e, QByteArray(e.size(), '\0')});
        continue;
      }
      for (qsizetype j = 0; j < e.size(); ++j) it->masks[j] = char(it->masks[j] | (e[j] ^ it->bytes[j]));
    }
    if (byLength.size() > 2) continue;
    for (Piece& q : byLength)
      for (qsizetype j = 0; j < q.bytes.size(); ++j) q.bytes[j] = char(q.bytes[j] | q.masks[j]);
    pieces.back() = std::move(byLength);
  }
  // The stretch whose shortest variant is longest, preferring one variant:
  // a stretch of one variant and three bytes or more is taken before any
  // of several (each variant is a scan of its own).
  size_t bestFirst = 0, bestEnd = 0;
  qsizetype bestBytes = 0;
  bool bestSingle = false;
  for (size_t first = 0; first < pieces.size(); ++first) {
    size_t variants = 1;
    qsizetype bytes = 0;
    for (size_t end = first; end < pieces.size() && !pieces[end].empty(); ++end) {
      variants *= pieces[end].size();
      if (variants > kMaxVariants) break;
      qsizetype shortest = pieces[end].front().bytes.size();
      for (const Piece& q : pieces[end]) shortest = std::min(shortest, q.bytes.size());
      bytes += shortest;
      const bool single = variants == 1;
      const bool strongSingle = single && bytes >= 3, bestStrongSingle = bestSingle && bestBytes >= 3;
      if (strongSingle != bestStrongSingle ? strongSingle : bytes > bestBytes) {
        bestFirst = first;
        bestEnd = end + 1;
        bestBytes = bytes;
        bestSingle = single;
      }
    }
  }
  Anchor anchor;
  if (bestEnd > bestFirst) {
    std::vector<Piece> variants = {Piece{}};
    for (size_t k = bestFirst; k < bestEnd; ++k) {
      std::vector<Piece> next;
      for (const Piece& v : variants)
        for (const Piece& q : pieces[k]) next.push_back({v.bytes + q.bytes, v.masks + q.masks});
      variants = std::move(next);
    }
    for (Piece& v : variants) anchor.patterns.emplace_back(v.bytes, v.masks);
  }
  for (size_t k = 0; k < bestFirst; ++k) anchor.before += rawBytes[k];
  for (size_t k = bestEnd; k < rawBytes.size(); ++k) anchor.after += rawBytes[k];
  return anchor;
}

// The anchor for files read byte by byte: each character as UTF-8 when
// utf8Forms, and as its byte in the page of byteTable when given
// (stray bytes of the legacy decoding, or every byte of a file read wholly in
// a single-byte page). ASCII characters are their own byte either way; a
// character the page lacks, without UTF-8 forms, has no form and never
// qualifies.
Anchor MakeAnchor(const QString& phrase, bool ignoreCase, bool utf8Forms, const char16_t* byteTable) {
  return AnchorOf(phrase, ignoreCase, [utf8Forms, byteTable](char32_t f, std::vector<QByteArray>& out) {
    char buffer[4];
    if (f < 0x80 || utf8Forms) out.emplace_back(buffer, PutCodePoint(f, buffer) - buffer);
    if (byteTable && f >= 0x80)
      for (int b = 0x80; b < 0x100; ++b)
        if (byteTable[b] == f) out.emplace_back(1, char(b));
  });
}

// The anchor for UTF-16 files: each character as one unit or a pair.
Anchor MakeUtf16Anchor(const QString& phrase, bool ignoreCase, bool bigEndian) {
  return AnchorOf(phrase, ignoreCase, [bigEndian](char32_t f, std::vector<QByteArray>& out) {
    char16_t units[2];
    const int n = f < 0x10000 ? 1 : 2;
    if (n == 1) {
      units[0] = char16_t(f);
    } else {
      units[0] = char16_t(0xD800 + ((f - 0x10000) >> 10));
      units[1] = char16_t(0xDC00 + ((f - 0x10000) & 0x3FF));
    }
    QByteArray bytes;
    for (int k = 0; k < n; ++k) {
      const char hi = char(units[k] >> 8), lo = char(units[k] & 0xFF);
      bytes += bigEndian ? hi : lo;
      bytes += bigEndian ? lo : hi;
    }
    out.push_back(bytes);
  });
}

// A position where a character of the legacy decoding starts, at or before
// (after) at: any byte that is not a continuation byte starts one, and so
// does a continuation byte with no lead byte among the three before it.
bool IsContinuation(char c) { return (uchar(c) & 0xC0) == 0x80; }
qsizetype BoundaryAtOrBefore(const char* p, qsizetype at) {
  for (qsizetype k = 0; k <= 3; ++k) {
    if (at - k <= 0) return 0;
    if (!IsContinuation(p[at - k])) return at - k;
  }
  return at;
}
qsizetype BoundaryAtOrAfter(const char* p, qsizetype n, qsizetype at) {
  for (qsizetype k = 0; k <= 3; ++k) {
    if (at + k >= n) return n;
    if (!IsContinuation(p[at + k])) return at + k;
  }
  return at + 3;
}

// Where UTF-16 bytes p[0, avail) may be cut at or before end: on a unit
// boundary and never inside a surrogate pair (a high surrogate whose
// partner is not yet known waits too). Blocks start on unit boundaries.
qsizetype Utf16CutBefore(const char* p, qsizetype end, qsizetype avail, bool bigEndian) {
  auto unit = [&](qsizetype at) {
    const uchar a = uchar(p[at]), b = uchar(p[at + 1]);
    return char16_t(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  qsizetype cut = end & ~qsizetype(1);
  if (cut >= 2 && IsHigh(unit(cut - 2)) && (cut + 2 > avail || IsLow(unit(cut)))) cut -= 2;
  return cut;
}
// Bytes of the unit or pair at p: 2 or 4, or -1 when cut off by avail.
qsizetype Utf16SequenceAt(const char* p, qsizetype avail, bool bigEndian) {
  if (avail < 2) return -1;
  const char16_t u = char16_t(bigEndian ? (uchar(p[0]) << 8) | uchar(p[1]) : (uchar(p[1]) << 8) | uchar(p[0]));
  if (!IsHigh(u)) return 2;
  if (avail < 4) return -1;
  const char16_t v = char16_t(bigEndian ? (uchar(p[2]) << 8) | uchar(p[3]) : (uchar(p[3]) << 8) | uchar(p[2]));
  return IsLow(v) ? 4 : 2;
}

constexpr qsizetype kFirstRead = 64 * 1024;
constexpr qsizetype kWholeFileView = 32 * 1024;
// Whole-file mode stops at a file's first hit, which is often in its first
// few kilobytes: its reads start at 16 KiB and double, so a file with an
// early hit is not copied much further than the hit.
constexpr qsizetype kWholeFileFirstRead = 16 * 1024;

#ifdef Q_OS_WIN
class FileSource : public ByteSource {
 public:
  explicit FileSource(const QString& path) : path_(path) {
    OpenRegularFile(path, file_);
    size_ = file_.size();
  }
  qsizetype Read(char* dst, qsizetype max) override {
    qsizetype got = 0;
    while (got < max) {
      const qint64 r = file_.read(dst + got, max - got);
      if (r < 0) throw TessalyError(QStringLiteral("Read error (") + file_.errorString() + QStringLiteral("): ") + path_);
      if (r == 0) {
        eof_ = true;
        break;
      }
      got += r;
    }
    return got;
  }
  bool AtEnd() const override { return eof_; }
  qint64 Size() const override { return size_; }

 private:
  QString path_;
  QFile file_;
  qint64 size_ = 0;
  bool eof_ = false;
};
#else
class FileSource : public ByteSource {
 public:
  explicit FileSource(const QString& path) : path_(path) { fd_ = OpenRegularFileDescriptor(path, size_); }
  ~FileSource() override { ::close(fd_); }
  qsizetype Read(char* dst, qsizetype max) override {
    qsizetype got = 0;
    while (got < max) {
      const ssize_t r = ::read(fd_, dst + got, size_t(max - got));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw TessalyError(QStringLiteral("Read error (") + QString::fromLocal8Bit(std::strerror(errno)) +
                           QStringLiteral("): ") + path_);
      }
      if (r == 0) {
        eof_ = true;
        break;
      }
      got += r;
      done_ += r;
      // A regular file gives less than asked only at its end; a short read
      // that has reached the size stat gave is taken as the end, which
      // spares a read that finds nothing. Short of that size (or when stat
      // said 0, as for /proc files) the file is read until a read gives
      // nothing. A file that grows is read as long as it has grown when
      // read.
      if (got < max && size_ > 0 && done_ >= size_) {
        eof_ = true;
        break;
      }
    }
    return got;
  }
  bool AtEnd() const override { return eof_; }
  qint64 Size() const override { return size_; }

 private:
  QString path_;
  int fd_ = -1;
  qint64 size_ = 0, done_ = 0;
  bool eof_ = false;
};
#endif

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const QString& path) { return std::make_unique<FileSource>(path); }

namespace {

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(QByteArrayView bytes) : bytes_(bytes) {}
  qsizetype Read(char* dst, qsizetype max) override {
    const qsizetype n = std::min(max, bytes_.size() - at_);
    if (n > 0) std::memcpy(dst, bytes_.data() + at_, size_t(n));
    at_ += n;
    return n;
  }
  bool AtEnd() const override { return at_ >= bytes_.size(); }
  qint64 Size() const override { return bytes_.size(); }

 private:
  QByteArrayView bytes_;
  qsizetype at_ = 0;
};

}  // namespace

namespace {

FileHits LineModeHits(const QStringList& lines, const SearchQuery& query) {
  std::vector<qsizetype> sizes;
  FileHits hits;
  hits.lines = SearchLines(lines, SplitPhrases(query.searchText), query.matchCase, &sizes);
  for (size_t j = 0; j < sizes.size(); ++j)
    if (sizes[j] > 0) hits.groups.push_back({int(j), sizes[j]});
  return hits;
}

}  // namespace

FileHits ReferenceSearchBytes(QByteArrayView bytes, const SearchQuery& query) {
  const int codePage = ResolveCodePage(query.codePage);
  if (query.lineMode) return LineModeHits(LinesFromBytes(bytes, codePage), query);
  return WholeFileHit(
      SearchWholeText(PiecesFromBytes(bytes, codePage).join(QString()), query.searchText, query.matchCase));
}

FileHits ReferenceSearchFile(const QString& path, const SearchQuery& query) {
  if (query.insideDocuments) {
    // The source gives a document's text and any other file's bytes: one
    // reading serves both.
    try {
      return ReferenceSearchBytes(ExtractDocumentText(path), query);
    } catch (const DocumentError&) {
      return {};
    }
  }
  const int codePage = ResolveCodePage(query.codePage);
  if (query.lineMode) return LineModeHits(ReadFileLines(path, codePage), query);
  return WholeFileHit(
      SearchWholeText(ReadFilePieces(path, codePage).join(QString()), query.searchText, query.matchCase));
}

struct FileSearcher::State {
  struct Phrase {
    BytePattern pattern;    // canonical bytes of the phrase
    bool ascii = true;
    bool foldSensitive = false;  // case ignored, and a character outside ASCII lowers to a letter it takes in
    // Phrases outside ASCII: anchors for blocks that may hold stray
    // bytes, for blocks of valid UTF-8, and for UTF-16 (little- and
    // big-endian) blocks (see AddLegacyAnchorSpans, AddUtf16AnchorSpans).
    // Those of a page that a file is read in wholly: see PageForms.
    Anchor anchorAny, anchorUtf8;
    Anchor anchorUtf16[2];
  };

  // What a file read wholly in a page needs, made for each page the first
  // time a file is read in it (a per-file run meets several). For a
  // single-byte page: its characters, per phrase outside ASCII an anchor of
  // its bytes in the page and whether the page lacks one of its characters
  // (then it matches nowhere in such a file), and the page's bytes of the
  // characters that lower-case to ASCII.
  struct PageForms {
    int page = 0;
    bool multibyte = false;
    AloneTables alone{};
    std::vector<Anchor> anchors;  // by phrase
    std::vector<char> absent;     // by phrase
    std::vector<BytePattern> foldToAscii;
  };

  // The query, compiled.
  SearchQuery query;
  int codePage = kWindows1252;  // resolved: a known page, or per file (negative)
  const char16_t* legacyTable = nullptr;  // stray bytes of the legacy decoding
  std::vector<QString> phraseTexts;       // canonical, before the byte form
  std::vector<std::unique_ptr<PageForms>> pageForms;
  qsizetype readSize = 0, viewSize = 0;
  std::vector<Phrase> phrases;
  bool anyNonAscii = false, anyAscii = false, anyFoldSensitive = false, anyEmpty = false;
  bool normalizeBreaks = false;   // whole-file phrase holding a line break
  bool useReference = false;      // phrase that could match half a surrogate pair
  qsizetype carryMax = 0;         // longest phrase minus one
  qsizetype headroom = 0;         // room before every searched block for the carry
  qsizetype anchorReach = 0;      // raw bytes a phrase match can span
  bool anchorsEverywhere = false; // every phrase outside ASCII has an anchor
  bool strongAnchors = false;     // ... and one of 3 bytes or more that holds for any bytes
  bool utf16Anchors = false;      // every phrase outside ASCII has a UTF-16 anchor
  // The characters of CharactersFoldingToAscii that concern a phrase: their
  // raw forms in the legacy decoding (UTF-8, a stray byte), their UTF-16
  // units, and their bytes in a single-byte page.
  std::vector<BytePattern> foldToAscii;
  std::vector<char16_t> foldUnits;
  // Every byte's folded UTF-8 where it stands alone: a stray byte of the
  // legacy decoding, a byte of a file read wholly in a single-byte page.
  AloneTables legacyAlone{};

  // Buffers, kept from file to file.
  std::vector<char> raw, canon, norm;
  std::vector<std::pair<qsizetype, qsizetype>> spans;  // raw parts of a block to transcode exactly
  std::vector<char> carry;     // the last carryMax bytes searched, placed before the next block
  qsizetype carryLen = 0;
  LineIndex lineIndex;  // the line breaks of the piece being searched
  // A block whose line breaks are counted on its raw bytes on demand:
  // lineAtBlock and crBefore stand at raw[counted]; the piece being searched
  // starts at raw[at].
  struct {
    const char* raw = nullptr;
    qsizetype counted = 0, at = 0;
    bool utf16 = false, bigEndian = false;  // raw is UTF-16 (counted and at are even)
  } lazyLines;
  // Matches in a piece after which its line breaks are indexed.
  static constexpr qsizetype kMatchesBeforeIndex = 8;

  // Many phrases: one pass of a PhraseSet over each piece finds them all.
  // Phrases with equal canonical bytes are searched once, as the first of
  // them (sameAs), and give the same rows.
  // From 5 distinct phrases on the set's one pass is quicker than a scan per
  // phrase (measured: bench/README.md).
  static constexpr size_t kPhraseSetFrom = 5;
  // With a list of phrases, above this many outside ASCII their anchors are
  // not made: a scan per anchor, and the many small pieces around their
  // hits, would cost more than transcoding the block (measured: 2 anchored
  // gain, 4 lose).
  static constexpr qsizetype kMaxAnchoredPhrases = 2;
  struct SetEntry {
    int phrase;       // the phrase the set's id stands for
    qsizetype size;   // its canonical bytes
    bool ascii;
  };
  std::shared_ptr<const PhraseSet> phraseSet;
  PhraseSet::Scratch scratch;
  std::vector<SetEntry> setEntries;         // by id
  std::vector<int> sameAs;                  // by phrase
  std::vector<std::vector<int>> copies;     // of a phrase searched: itself and the phrases equal to it
  std::vector<int> touched;                 // phrases searched with rows in this file
  // The phrases searched one at a time, each with its own scan (all the
  // non-empty ones when there is no phrase set).
  std::vector<int> oneByOne;
  // Phrases that overlap themselves densely ("-----", "abab") are among
  // them: the set would report such a phrase at every byte of a line of
  // dashes, where a scan of its own skips to the line's end.
  static constexpr size_t kMaxOneByOne = 8;
  int emptyPhrase = -1;                     // the first empty phrase

  // The current file.
  TextEncoding encoding = TextEncoding::Legacy;
  int filePage = kWindows1252;        // the page its bytes are read in (DetectedEncoding::codePage)
  const PageForms* page = nullptr;    // read wholly in a page: that page's
  std::unique_ptr<TextDecoder> decoder;  // UTF-32 files, files read in a multibyte page
  QString heldHigh;            // a high surrogate whose partner is in the next block
  qint64 lineAtBlock = 1;      // line number at the first byte of the block
  bool crBefore = false;       // last searched byte was CR
  bool normCr = false;         // normalisation: last byte seen was CR
  std::vector<std::vector<qint64>> hits;
  std::vector<qint64> lastHit;
  qint64 emptyLine = 1;        // the empty phrase's own walk over the lines
  bool emptyHasContent = false, emptySkipLf = false;
  std::vector<qint64> emptyHits;  // rows of every empty phrase
  bool found = false;
  qint64 readBytes = 0;        // bytes read of the file so far
  qint64 lastSize = 0;
  bool documents = false;
  SourceInfo lastInfo;

  void Compile(const SearchQuery& q) {
    query = q;
    codePage = query.codePage = ResolveCodePage(q.codePage);
    // Stray bytes of the legacy decoding are the page's (Windows-1252's
    // under a multibyte page, which SingleByteCharacters gives for one).
    legacyTable = SingleByteCharacters(FallbackCodePage(codePage)).data();
    legacyAlone = MakeAloneTables(legacyTable);
    QStringList texts;
    if (q.lineMode) texts = SplitPhrases(q.searchText);
    else texts = {NormalizeLineBreaks(q.searchText)};
    qsizetype outsideAscii = 0;
    for (QString& text : texts) {
      if (!q.matchCase) text = LowerCase(text);
      outsideAscii += std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x80; });
    }
    const bool anchored = outsideAscii <= kMaxAnchoredPhrases || texts.size() < qsizetype(kPhraseSetFrom);
    for (const QString& text : texts) {
      if (!text.isEmpty() && (IsLow(text.front().unicode()) || IsHigh(text.back().unicode()))) useReference = true;
      Phrase p;
      p.pattern = BytePattern(Wtf8(text), !q.matchCase);
      const QByteArray& bytes = p.pattern.needle();
      p.ascii = IsAllAscii(bytes.constData(), bytes.size());
      if (!q.matchCase && p.ascii)
        for (const FoldToAscii& f : CharactersFoldingToAscii()) {
          if (!f.Concerns(bytes)) continue;
          p.foldSensitive = true;
          if (std::none_of(foldToAscii.begin(), foldToAscii.end(),
                           [&](const BytePattern& b) { return b.needle() == f.utf8; })) {
            foldToAscii.emplace_back(QByteArray(f.utf8), false);
            foldUnits.push_back(f.character);
            for (int b = 0x80; b < 0x100; ++b)
              if (legacyTable[b] == f.character) foldToAscii.emplace_back(QByteArray(1, char(b)), false);
          }
        }
      anyNonAscii |= !p.ascii;
      anyAscii |= p.ascii && !bytes.isEmpty();
      anyEmpty |= bytes.isEmpty();
      anyFoldSensitive |= p.foldSensitive;
      normalizeBreaks |= !q.lineMode && bytes.contains('\n');
      carryMax = std::max(carryMax, bytes.size() - 1);
      if (!p.ascii && anchored) {
        p.anchorAny = MakeAnchor(text, !q.matchCase, true, legacyTable);
        p.anchorUtf8 = MakeAnchor(text, !q.matchCase, true, nullptr);
        p.anchorUtf16[0] = MakeUtf16Anchor(text, !q.matchCase, false);
        p.anchorUtf16[1] = MakeUtf16Anchor(text, !q.matchCase, true);
        // Each character of the canonical text comes from at most 4 raw bytes.
        anchorReach = std::max(anchorReach, 4 * text.size() + 4);
      }
      phrases.push_back(std::move(p));
      phraseTexts.push_back(text);
    }
    headroom = carryMax + 8;
    carry.resize(size_t(carryMax) + 1);  // never empty: copying nothing from a null pointer is undefined
    anchorsEverywhere = strongAnchors = utf16Anchors = true;
    for (const Phrase& p : phrases) {
      anchorsEverywhere &= p.ascii || p.anchorUtf8.size() > 0;
      strongAnchors &= p.ascii || p.anchorAny.size() >= 3;
      utf16Anchors &= p.ascii || p.anchorUtf16[0].size() > 0;
    }
    if (q.lineMode) MakePhraseSet();
    if (phraseSet && !anchored) MakeAnchorSet(texts);
    if (!phraseSet)
      for (size_t j = 0; j < phrases.size(); ++j)
        if (phrases[j].pattern.size() > 0) oneByOne.push_back(int(j));
    hits.resize(phrases.size());
    lastHit.assign(phrases.size(), 0);
  }

  // Legacy blocks with a list of many phrases outside ASCII: their anchors
  // in one more set. A phrase's anchor there is its longest stretch of ASCII
  // characters that only ASCII bytes give (not 'i' or 'k' with case
  // ignored: U+0130 and U+212A lower to them), at least 3 long, with room
  // for 4 raw bytes a unit of the phrase on either side; the few phrases
  // without one are looked for by their own anchors. When some phrase has
  // neither, there is no anchor set and such blocks are transcoded whole.
  struct SetAnchor {
    qsizetype size, before, after;
  };
  std::shared_ptr<const PhraseSet> anchorSet;
  PhraseSet::Scratch anchorScratch;
  std::vector<SetAnchor> setAnchors;  // by id
  std::vector<int> ownAnchors;        // phrases outside ASCII with anchors of their own
  static constexpr size_t kMaxOwnAnchors = 8;

  void MakeAnchorSet(const QStringList& texts) {
    QHash<QByteArray, int> ids;
    std::vector<QByteArray> needles;
    for (const SetEntry& e : setEntries) {
      if (e.ascii) continue;
      const QString& text = texts[e.phrase];
      qsizetype best = 0, bestAt = 0;
      for (qsizetype k = 0, run = 0; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        const bool fits = c < 0x80 && c != u'\n' && c != u'\r' && (query.matchCase || (c != u'i' && c != u'k'));
        run = fits ? run + 1 : 0;
        if (run > best) {
          best = run;
          bestAt = k + 1 - run;
        }
      }
      auto add = [&](const QByteArray& literal, const SetAnchor& anchor) {
        if (const auto it = ids.constFind(literal); it != ids.cend()) {
          SetAnchor& same = setAnchors[size_t(*it)];
          same.before = std::max(same.before, anchor.before);
          same.after = std::max(same.after, anchor.after);
        } else {
          ids.insert(literal, int(needles.size()));
          needles.push_back(literal);
          setAnchors.push_back(anchor);
        }
      };
      if (best >= 3) {
        add(text.mid(bestAt, best).toLatin1(), {best, 4 * bestAt, 4 * (text.size() - bestAt - best)});
      } else {
        // Its anchor of the legacy decoding: in the set when each of its
        // forms is a plain byte string (as with case kept), else scanned on
        // its own.
        Phrase& phrase = phrases[size_t(e.phrase)];
        phrase.anchorAny = MakeAnchor(text, !query.matchCase, true, legacyTable);
        const Anchor& anchor = phrase.anchorAny;
        if (anchor.size() == 0) return;
        if (std::all_of(anchor.patterns.begin(), anchor.patterns.end(),
                        [](const BytePattern& b) { return b.MatchesOnlyItself(); })) {
          for (const BytePattern& b : anchor.patterns) add(b.needle(), {b.size(), anchor.before, anchor.after});
        } else {
          if (ownAnchors.size() >= kMaxOwnAnchors) return;
          ownAnchors.push_back(e.phrase);
        }
      }
      anchorReach = std::max(anchorReach, 4 * text.size() + 4);
    }
    if (!needles.empty()) anchorSet = PhraseSet::Compile(needles);
    if (anchorSet && !anchorSet->Prepare(anchorScratch)) anchorSet.reset();
    if (!anchorSet) setAnchors.clear(), ownAnchors.clear();
  }

  // Spans around every hit of the anchor set and of the phrases' own
  // anchors in a legacy block (see AddAnchorSpans); the block's letters are
  // made lower case first when case is ignored, as the anchors are (the
  // block is searched so anyway). Sparse or not at all: each piece costs
  // the phrase set a scan of its own, so a block with more than a span per
  // 4 KiB (a quarter of it) is cheaper transcoded whole.
  bool AddAnchorSetSpans(char* p, qsizetype n) {
    if (n < 4 * anchorReach) return false;
    if (!query.matchCase) LowerAsciiLetters(p, n);
    spans.push_back({0, anchorReach});
    spans.push_back({n - anchorReach, n});
    qsizetype marked = 0;
    bool dense = false;
    auto onMatch = [&](unsigned id, qsizetype end) {
      const SetAnchor& a = setAnchors[id];
      spans.push_back({end - a.size - a.before, end + a.after});
      marked += a.before + a.size + a.after;
      dense = marked > n / 4 || qsizetype(spans.size()) > n / 4096 + 2;
      return !dense;
    };
    if (!anchorSet->Scan(p, n, anchorScratch, onMatch))
      throw TessalyError(QStringLiteral("The phrases could not be searched for (the matcher failed)"));
    if (dense) return false;
    for (const int j : ownAnchors) {
      const Anchor& anchor = phrases[size_t(j)].anchorAny;
      for (const BytePattern& pattern : anchor.patterns) {
        for (qsizetype at = pattern.Find(p, n, 0); at >= 0; at = pattern.Find(p, n, at + 1)) {
          spans.push_back({at - anchor.before, at + pattern.size() + anchor.after});
          marked += anchor.before + pattern.size() + anchor.after;
          if (marked > n / 4 || qsizetype(spans.size()) > n / 4096 + 2) return false;
        }
      }
    }
    return true;
  }

  // The smallest p > 0 with bytes[k] == bytes[k + p] for every k.
  static qsizetype SmallestPeriod(const QByteArray& bytes) {
    std::vector<qsizetype> border(size_t(bytes.size()) + 1, 0);  // of each prefix
    for (qsizetype i = 1, k = 0; i < bytes.size(); ++i) {
      while (k > 0 && bytes[i] != bytes[k]) k = border[size_t(k)];
      if (bytes[i] == bytes[k]) ++k;
      border[size_t(i) + 1] = k;
    }
    return bytes.size() - border[size_t(bytes.size())];
  }

  // The phrase set of a line search with enough distinct phrases; none when
  // it cannot be made (the phrases are then searched one by one).
  void MakePhraseSet() {
    std::vector<QByteArray> needles;
    QHash<QByteArray, int> first;
    sameAs.assign(phrases.size(), 0);
    for (size_t j = 0; j < phrases.size(); ++j) {
      const QByteArray& bytes = phrases[j].pattern.needle();
      if (bytes.isEmpty()) {
        if (emptyPhrase < 0) emptyPhrase = int(j);
        sameAs[j] = emptyPhrase;
        continue;
      }
      if (const auto it = first.constFind(bytes); it != first.cend()) {
        sameAs[j] = *it;
        continue;
      }
      first.insert(bytes, int(j));
      sameAs[j] = int(j);
      if (oneByOne.size() < kMaxOneByOne && 2 * SmallestPeriod(bytes) <= bytes.size()) {
        oneByOne.push_back(int(j));
        continue;
      }
      setEntries.push_back({int(j), bytes.size(), phrases[j].ascii});
      needles.push_back(bytes);
    }
    if (needles.size() >= kPhraseSetFrom) phraseSet = PhraseSet::Compile(needles);
    if (phraseSet && !phraseSet->Prepare(scratch)) phraseSet.reset();
    if (!phraseSet) {
      setEntries.clear();
      sameAs.clear();
      oneByOne.clear();
      return;
    }
    copies.assign(phrases.size(), {});
    for (size_t j = 0; j < phrases.size(); ++j) copies[size_t(sameAs[j])].push_back(int(j));
  }

  const PageForms& FormsOfPage(int number) {
    for (const auto& forms : pageForms)
      if (forms->page == number) return *forms;
    auto forms = std::make_unique<PageForms>();
    forms->page = number;
    forms->multibyte = IsMultibyteCodePage(number);
    if (!forms->multibyte) {
      const char16_t* table = SingleByteCharacters(number).data();
      forms->alone = MakeAloneTables(table);
      for (const char16_t c : foldUnits)
        for (int b = 0x80; b < 0x100; ++b)
          if (table[b] == c) forms->foldToAscii.emplace_back(QByteArray(1, char(b)), false);
      // Every character a byte of the page can give (folded when case is
      // ignored).
      QString chars;
      for (int b = 0; b < 0x100; ++b) {
        const QString c{QChar(table[b])};
        chars += query.matchCase ? c : LowerCase(c);
      }
      forms->anchors.resize(phrases.size());
      forms->absent.resize(phrases.size());
      for (size_t j = 0; j < phrases.size(); ++j) {
        if (phrases[j].ascii) continue;
        const QString& text = phraseTexts[j];
        forms->anchors[j] = MakeAnchor(text, !query.matchCase, false, table);
        forms->absent[j] = std::any_of(text.begin(), text.end(), [&](QChar c) { return !chars.contains(c); });
      }
    }
    pageForms.push_back(std::move(forms));
    return *pageForms.back();
  }

  void StartFile() {
    page = encoding == TextEncoding::CodePage ? &FormsOfPage(filePage) : nullptr;
    if (encoding == TextEncoding::Utf32LE || encoding == TextEncoding::Utf32BE ||
        (encoding == TextEncoding::CodePage && page->multibyte))
      decoder = std::make_unique<TextDecoder>(encoding, filePage);
    heldHigh.clear();
    carryLen = 0;
    lineAtBlock = 1;
    crBefore = normCr = false;
    if (phraseSet) {
      // Only the phrases that hit in the last file have rows to forget.
      for (const int j : touched) {
        hits[size_t(j)].clear();
        lastHit[size_t(j)] = 0;
      }
      touched.clear();
    } else {
      for (std::vector<qint64>& h : hits) h.clear();
      lastHit.assign(phrases.size(), 0);
    }
    emptyLine = 1;
    emptyHasContent = emptySkipLf = false;
    emptyHits.clear();
    found = false;
  }

  // A file read wholly in a single-byte page: searched byte by byte as the
  // legacy decoding is, but no byte is UTF-8.
  bool IsSingleBytePage() const { return encoding == TextEncoding::CodePage && !page->multibyte; }
  bool IsUnicodeEncoding() const {
    return encoding != TextEncoding::Legacy && encoding != TextEncoding::Utf8 && !IsSingleBytePage();
  }
  bool IsUtf16() const { return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE; }

  // The fold for UTF-16 and UTF-32 text: full lower case only where a phrase
  // outside ASCII needs it; ASCII phrases need only the characters that
  // lower-case to ASCII (the byte comparison folds ASCII letters itself).
  FoldKind UnicodeFold() const {
    if (query.matchCase) return FoldKind::Exact;
    if (anyNonAscii) return FoldKind::Lower;
    return anyFoldSensitive ? FoldKind::Specials : FoldKind::Exact;
  }

  char* CanonRoom(qsizetype inputUnits) {
    const size_t need = size_t(headroom + inputUnits * 3 + 16);
    if (canon.size() < need) canon.resize(need);
    return canon.data() + headroom;
  }

  // --- Which parts of a block are transcoded exactly (see the notes at the top).

  // Spans around every anchor of the phrases outside ASCII, and the first
  // and last anchorReach bytes of the block (a match may cross into the
  // next or previous block). False when a phrase has no anchor fit for the
  // block, or the spans would cover much of it: then it is transcoded whole.
  // What anchorOf gives for a phrase that can match nowhere in the block.
  static inline const Anchor kNeedsNoSpans{};
  template <class AnchorOfPhrase>
  bool AddAnchorSpans(const char* p, qsizetype n, const AnchorOfPhrase& anchorOf) {
    if (n < 4 * anchorReach) return false;
    spans.push_back({0, anchorReach});
    spans.push_back({n - anchorReach, n});
    qsizetype marked = 0;
    for (const Phrase& phrase : phrases) {
      if (phrase.ascii) continue;
      const Anchor* anchor = anchorOf(phrase);
      if (anchor == &kNeedsNoSpans) continue;
      if (!anchor || anchor->size() == 0) return false;
      for (const BytePattern& pattern : anchor->patterns) {
        for (qsizetype at = pattern.Find(p, n, 0); at >= 0; at = pattern.Find(p, n, at + 1)) {
          spans.push_back({at - anchor->before, at + pattern.size() + anchor->after});
          marked += anchor->before + pattern.size() + anchor->after;
          // Dense (half the block, or a piece every 256 bytes): cheaper to
          // transcode it all.
          if (marked > n / 2 || qsizetype(spans.size()) > n / 256 + 2) return false;
        }
      }
    }
    return true;
  }

  // A legacy block: the anchor that holds for any bytes when it is long
  // enough to be rare, else the one for valid UTF-8 where the block is
  // valid UTF-8.
  bool AddLegacyAnchorSpans(char* p, qsizetype n) {
    if (anchorSet) return AddAnchorSetSpans(p, n);
    if (!anchorsEverywhere) return false;
    std::optional<bool> valid;
    return AddAnchorSpans(p, n, [&](const Phrase& phrase) -> const Anchor* {
      if (phrase.anchorAny.size() >= 3) return &phrase.anchorAny;
      if (!valid) valid = IsValidUtf8(p, n);
      if (*valid || phrase.anchorAny.size() == 0) return *valid ? &phrase.anchorUtf8 : nullptr;
      return &phrase.anchorAny;
    });
  }

  // A block of a file read in a single-byte page: the page's anchor, one
  // byte a character. A phrase with a character the page lacks matches
  // nowhere in such a file.
  bool AddPageAnchorSpans(const char* p, qsizetype n) {
    return AddAnchorSpans(p, n, [&](const Phrase& phrase) -> const Anchor* {
      const size_t j = size_t(&phrase - phrases.data());
      return page->absent[j] ? &kNeedsNoSpans : &page->anchors[j];
    });
  }

  bool AddUtf16AnchorSpans(const char* p, qsizetype n, bool bigEndian) {
    if (!utf16Anchors) return false;
    return AddAnchorSpans(p, n, [&](const Phrase& phrase) { return &phrase.anchorUtf16[bigEndian]; });
  }

  // Spans over every character that lower-cases to ASCII, which ASCII
  // phrases holding its letter need folded.
  void AddFoldSpans(const std::vector<BytePattern>& forms, const char* p, qsizetype n) {
    for (const BytePattern& f : forms)
      for (qsizetype at = f.Find(p, n, 0); at >= 0; at = f.Find(p, n, at + f.size()))
        spans.push_back({at, at + f.size()});
  }
  void AddUtf16FoldSpans(const char* p, qsizetype n, bool bigEndian) {
    const qsizetype units = n / 2;
    for (size_t u = 0; u < foldUnits.size(); u += 2) {
      const char16_t a = foldUnits[u], b = foldUnits[std::min(u + 1, foldUnits.size() - 1)];
      for (qsizetype i = 0, k; i < units && (k = FindUnit(p + 2 * i, units - i, bigEndian, a, b)) >= 0; i += k + 1)
        spans.push_back({2 * (i + k), 2 * (i + k + 1)});
    }
  }

  // --- Searching a block in pieces.
  //
  // A block is searched as a sequence of pieces, each either transcoded
  // (its canonical form) or a stand-in: raw bytes of the legacy decoding, or
  // UTF-16 narrowed to a byte per unit (NarrowUtf16). A stand-in holds the
  // same line breaks and the same runs of ASCII as the canonical form, so
  // ASCII phrases find in it what they find there; a phrase outside ASCII
  // matches in a stand-in only across its start (the carry), since the
  // parts it needs are transcoded (see the notes at the top).

  // Sorts and merges the spans, widens them to characters of the legacy
  // decoding, and searches the block piece by piece.
  void SearchLegacyPieces(char* p, qsizetype n, FoldKind fold, bool final) {
    std::sort(spans.begin(), spans.end());
    size_t merged = 0;
    qsizetype done = 0;
    for (size_t k = 0; k < spans.size();) {
      qsizetype a = std::max<qsizetype>(0, spans[k].first), b = std::min(n, spans[k].second);
      for (++k; k < spans.size() && spans[k].first <= b; ++k) b = std::max(b, std::min(n, spans[k].second));
      a = std::max(done, BoundaryAtOrBefore(p, a));
      b = BoundaryAtOrAfter(p, n, b);
      if (b <= a) continue;
      spans[merged++] = {a, b};
      done = b;
    }
    spans.resize(merged);
    if (IsSingleBytePage()) MakeStandInsInert(p, n);
    // Every boundary is known before the first piece is searched: searching
    // a stand-in in place writes the carry over the bytes before it.
    qsizetype copied = 0;
    if (anyAscii || anyEmpty || normalizeBreaks) {
      for (const auto& [a, b] : spans) {
        if (a > copied) SearchPiece(p + copied, a - copied, false, true);
        char* out = CanonRoom(b - a);
        SearchPiece(out, TranscodeBytes(p + a, b - a, fold, out) - out, final && b == n, false);
        copied = b;
      }
      if (copied < n || (final && spans.empty())) SearchPiece(p + copied, n - copied, final, true);
      return;
    }
    // Only phrases outside ASCII: they match inside the spans alone (the
    // first lies at the block's start, so none comes across from the block
    // before into a stand-in). The stand-ins are not searched, and the
    // block's line breaks are counted on its raw bytes (the transcoding
    // keeps them) as far as a match needs, and to its end.
    lazyLines = {p, 0, 0, false, false};
    for (const auto& [a, b] : spans) {
      if (a > copied) KeepAsCarry(p + copied, a - copied);
      lazyLines.at = a;
      char* out = CanonRoom(b - a);
      SearchPiece(out, TranscodeBytes(p + a, b - a, fold, out) - out, final && b == n, false);
      copied = b;
    }
    if (copied < n) KeepAsCarry(p + copied, n - copied);
    if (query.lineMode && !final) lineAtBlock += CountLineBreaks(p + lazyLines.counted, n - lazyLines.counted, crBefore);
    lazyLines = {};
  }

  // In a file read in a single-byte page the stand-ins get every byte above
  // ASCII made 0x80: the page's text can look like UTF-8 ("СЂ" is the UTF-8
  // of "р"), which a phrase outside ASCII would match across a stand-in's
  // end; 0x80 starts no character.
  void MakeStandInsInert(char* p, qsizetype n) const {
    qsizetype from = 0;
    for (const auto& [a, b] : spans) {
      CopyWithHighBytesInert(p + from, p + from, a - from);
      from = b;
    }
    CopyWithHighBytesInert(p + from, p + from, n - from);
  }

  // The last carryMax bytes of the stream, with s[0, len) added to it.
  void KeepAsCarry(const char* s, qsizetype len) {
    const qsizetype keep = std::min(carryMax, carryLen + len);
    const qsizetype fromOld = keep - std::min(keep, len);
    std::memmove(carry.data(), carry.data() + carryLen - fromOld, size_t(fromOld));
    std::memcpy(carry.data() + fromOld, s + len - (keep - fromOld), size_t(keep - fromOld));
    carryLen = keep;
  }

  // Before a piece's first match: the line breaks of the raw block up to
  // the piece, when they are counted on demand (see SearchLegacyPieces).
  void CountLinesUpToPiece() {
    if (!lazyLines.raw || lazyLines.counted >= lazyLines.at) return;
    const char* from = lazyLines.raw + lazyLines.counted;
    const qsizetype bytes = lazyLines.at - lazyLines.counted;
    lineAtBlock += lazyLines.utf16 ? CountLineBreaksUtf16(from, bytes / 2, lazyLines.bigEndian, crBefore)
                                   : CountLineBreaks(from, bytes, crBefore);
    lazyLines.counted = lazyLines.at;
  }

  // The same for UTF-16: spans widened to whole units, never cutting a
  // surrogate pair; the rest narrowed. An odd last byte (only a final block
  // has one) is U+FFFD, as the decoder has it.
  void SearchUtf16Pieces(const char* p, qsizetype n, bool bigEndian, FoldKind fold, bool final) {
    const qsizetype even = n & ~qsizetype(1);
    auto unit = [&](qsizetype at) {
      return char16_t(bigEndian ? (uchar(p[at]) << 8) | uchar(p[at + 1]) : (uchar(p[at + 1]) << 8) | uchar(p[at]));
    };
    std::sort(spans.begin(), spans.end());
    size_t merged = 0;
    qsizetype done = 0;
    for (size_t k = 0; k < spans.size();) {
      qsizetype a = std::max<qsizetype>(0, spans[k].first), b = std::min(even, spans[k].second);
      for (++k; k < spans.size() && spans[k].first <= b; ++k) b = std::max(b, std::min(even, spans[k].second));
      a = std::max(done, a & ~qsizetype(1));
      b = std::min(even, (b + 1) & ~qsizetype(1));
      if (b <= a) continue;
      if (a > done && IsLow(unit(a)) && IsHigh(unit(a - 2))) a -= 2;
      if (b < even && IsHigh(unit(b - 2)) && IsLow(unit(b))) b += 2;
      spans[merged++] = {a, b};
      done = b;
    }
    spans.resize(merged);
    done = 0;  // raw bytes before this are searched
    // Only phrases outside ASCII: as in SearchLegacyPieces, the stand-ins
    // are not searched (nor narrowed, but for the carry).
    const bool standInsSearched = anyAscii || anyEmpty || normalizeBreaks;
    if (!standInsSearched) lazyLines = {p, 0, 0, true, bigEndian};
    auto narrowed = [&](qsizetype to, bool last) {
      const qsizetype units = (to - done) / 2;
      if (standInsSearched) {
        char* out = CanonRoom(units);
        NarrowUtf16(p + done, units, bigEndian, out);
        SearchPiece(out, units, last, true);
      } else {
        const qsizetype keep = std::min(units, carryMax);
        char* out = CanonRoom(keep);
        NarrowUtf16(p + to - 2 * keep, keep, bigEndian, out);
        KeepAsCarry(out, keep);
      }
    };
    for (const auto& [a, b] : spans) {
      if (a > done) narrowed(a, false);
      lazyLines.at = a;
      char* out = CanonRoom(b - a);
      SearchPiece(out, TranscodeUtf16Bytes(p + a, b - a, bigEndian, fold, out) - out, final && b == n, false);
      done = b;
    }
    if (done < even || (final && done == 0 && n % 2 == 0)) narrowed(even, final && n % 2 == 0);
    if (n % 2) {
      lazyLines.at = even;
      char* out = CanonRoom(1);
      SearchPiece(out, PutFolded(0xFFFD, fold, out) - out, final, false);
    }
    if (!standInsSearched) {
      if (query.lineMode && !final)
        lineAtBlock += CountLineBreaksUtf16(p + lazyLines.counted, (even - lazyLines.counted) / 2, bigEndian, crBefore);
      lazyLines = {};
    }
  }

  // A block of a file without a mark or after the UTF-8 mark: searched as
  // it is wherever that is exact, else transcoded near what needs it, else
  // transcoded whole.
  void SearchLegacyBlock(char* p, qsizetype n, bool final) {
    if (!(anyNonAscii || anyFoldSensitive)) return SearchPiece(p, n, final, true);
    if (IsAllAscii(p, n)) return SearchPiece(p, n, final, true);
    spans.clear();
    FoldKind fold = FoldKind::Exact;
    if (query.matchCase) {
      // With anchors that hold for any bytes, the sparse transcoding is
      // cheaper than finding out whether the block is valid UTF-8.
      if (strongAnchors && AddLegacyAnchorSpans(p, n)) return SearchLegacyPieces(p, n, fold, final);
      if (IsValidUtf8(p, n)) return SearchPiece(p, n, final, false);
      spans.clear();
      if (AddLegacyAnchorSpans(p, n)) return SearchLegacyPieces(p, n, fold, final);
    } else if (!anyNonAscii) {  // ASCII phrases, some with 'i' or 'k'
      AddFoldSpans(foldToAscii, p, n);
      return SearchLegacyPieces(p, n, FoldKind::Specials, final);
    } else {
      fold = FoldKind::Lower;
      if (AddLegacyAnchorSpans(p, n)) {
        if (anyFoldSensitive) AddFoldSpans(foldToAscii, p, n);
        return SearchLegacyPieces(p, n, fold, final);
      }
    }
    char* out = CanonRoom(n);
    SearchPiece(out, TranscodeBytes(p, n, fold, out) - out, final, false);
  }

  // A block of a file read in a single-byte page: as a legacy block, but
  // every byte is one character of the page and none is UTF-8.
  void SearchPageBlock(char* p, qsizetype n, bool final) {
    if (!(anyNonAscii || anyFoldSensitive) || IsAllAscii(p, n)) return SearchPiece(p, n, final, true);
    spans.clear();
    if (!anyNonAscii) {  // ASCII phrases, some with 'i' or 'k'
      AddFoldSpans(page->foldToAscii, p, n);
      return SearchLegacyPieces(p, n, FoldKind::Specials, final);
    }
    const FoldKind fold = query.matchCase ? FoldKind::Exact : FoldKind::Lower;
    if (AddPageAnchorSpans(p, n)) {
      if (anyFoldSensitive) AddFoldSpans(page->foldToAscii, p, n);
      return SearchLegacyPieces(p, n, fold, final);
    }
    char* out = CanonRoom(n);
    SearchPiece(out, TranscodeBytes(p, n, fold, out) - out, final, false);
  }

  char* TranscodeBytes(const char* p, qsizetype n, FoldKind fold, char* out) const {
    return IsSingleBytePage() ? TranscodeLegacyBytes(p, n, fold, page->alone, false, out)
                              : TranscodeLegacyBytes(p, n, fold, legacyAlone, true, out);
  }

  // A UTF-16 block: narrowed, and transcoded near what needs it, else
  // transcoded whole.
  void SearchUtf16Block(const char* p, qsizetype n, bool final) {
    const bool bigEndian = encoding == TextEncoding::Utf16BE;
    const FoldKind fold = UnicodeFold();
    spans.clear();
    if (anyNonAscii && !AddUtf16AnchorSpans(p, n & ~qsizetype(1), bigEndian)) {
      char* out = CanonRoom(n);
      return SearchPiece(out, TranscodeUtf16Bytes(p, n, bigEndian, fold, out) - out, final, false);
    }
    if (anyFoldSensitive) AddUtf16FoldSpans(p, n, bigEndian);
    SearchUtf16Pieces(p, n, bigEndian, fold, final);
  }

  // The canonical form of a UTF-32 block. The decoder keeps a cut unit for
  // the next block; a high surrogate at the end waits for its partner.
  qsizetype TranscodeUnicode(const char* p, qsizetype n, bool final, char*& out) {
    QString text = heldHigh;
    heldHigh.clear();
    decoder->Decode(QByteArrayView(p, n), text, final);
    if (!final && !text.isEmpty() && IsHigh(text.back().unicode())) {
      heldHigh = text.back();
      text.chop(1);
    }
    out = CanonRoom(text.size());
    return TranscodeUnitsWtf8(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), UnicodeFold(), out) - out;
  }

  // CR LF and lone CR made LF, written after the headroom of norm.
  qsizetype NormalizeLineBreaksInto(const char* p, qsizetype n, char*& out) {
    const size_t need = size_t(headroom + n + 8);
    if (norm.size() < need) norm.resize(need);
    out = norm.data() + headroom;
    char* w = out;
    for (qsizetype i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\n' && normCr) {
        normCr = false;
        continue;
      }
      normCr = c == '\r';
      *w++ = normCr ? '\n' : c;
    }
    return w - out;
  }

  // --- Searching the stream.

  // One piece of the searched stream: s[0, len), with headroom before it.
  // final: the last piece of the file. standIn: raw or narrowed bytes, in
  // which phrases outside ASCII can match only across the start.
  void SearchPiece(char* s, qsizetype len, bool final, bool standIn) {
    if (normalizeBreaks) len = NormalizeLineBreaksInto(s, len, s);
    // The phrase set matches exact bytes: with case ignored every piece is
    // searched with its ASCII letters made lower case, as the phrases are
    // (its other characters are lower case where a phrase needs it). The
    // piece is the block's own bytes or a copy, read no more once searched.
    if (phraseSet && !query.matchCase) LowerAsciiLetters(s, len);
    const qsizetype c = carryLen;
    std::memcpy(s - c, carry.data(), size_t(c));
    const char* region = s - c;
    const qsizetype total = c + len;
    // How far a phrase is searched: a match must end inside this piece,
    // and in a stand-in a phrase outside ASCII must start in the carry.
    auto searched = [&](const Phrase& phrase) {
      return standIn && !phrase.ascii ? std::min(total, c + phrase.pattern.size() - 1) : total;
    };
    if (!query.lineMode) {
      const Phrase& phrase = phrases.front();
      const BytePattern& pattern = phrase.pattern;
      if (!found && pattern.Find(region, searched(phrase), std::max<qsizetype>(0, c - (pattern.size() - 1))) >= 0)
        found = true;
    } else {
      // Line breaks are counted from match to match while matches are few;
      // once they are many in the piece, or a second phrase would count
      // again what the first one did, its breaks are indexed. The furthest
      // count goes on to the piece's end.
      bool indexed = false;
      qsizetype matches = 0, farCounted = 0, farBreaks = 0;
      bool farCr = false;
      if (phraseSet) SearchPieceForAll(s, len, c, standIn, indexed, farCounted, farBreaks, farCr);
      for (const int phrase : oneByOne) {
        const size_t j = size_t(phrase);
        const BytePattern& pattern = phrases[j].pattern;
        const qsizetype plen = pattern.size();
        const qsizetype limit = searched(phrases[j]);
        qsizetype from = std::max<qsizetype>(0, c - (plen - 1));
        qsizetype counted = 0, breaks = 0;  // line breaks in s[0, counted)
        bool cr = false, started = false;
        qsizetype q;
        while ((q = pattern.Find(region, limit, from)) >= 0) {
          const qsizetype end = q + plen - c;  // the match ends inside this piece
          if (!started) {
            CountLinesUpToPiece();
            cr = crBefore;
            started = true;
          }
          if (!indexed && (++matches > kMatchesBeforeIndex || (counted == 0 && farCounted >= 4096))) {
            lineIndex.Build(s, len, crBefore);
            indexed = true;
          }
          // The rest of the line holds nothing more for this phrase.
          qsizetype br;
          if (indexed) {
            breaks = lineIndex.BreaksBefore(end);
            br = lineIndex.NextBreak(end);
          } else {
            breaks += CountLineBreaks(s + counted, end - counted, cr);
            counted = end;
            br = FindLineBreak(s + end, len - end);
            if (br >= 0) br += end;
          }
          const qint64 line = lineAtBlock + breaks;
          if (line != lastHit[j]) {
            if (phraseSet && hits[j].empty()) touched.push_back(phrase);
            hits[j].push_back(line);
            lastHit[j] = line;
          }
          if (br < 0) break;
          from = c + br + 1;
        }
        if (!indexed && counted > farCounted) {
          farCounted = counted;
          farBreaks = breaks;
          farCr = cr;
        }
      }
      if (anyEmpty) EmptyPhraseBlock(s, len, final, emptyHits);
      if (!final && !lazyLines.raw) {
        if (indexed) {
          lineAtBlock += lineIndex.Total();
          if (len > 0) crBefore = s[len - 1] == '\r';
        } else if (farCounted > 0) {
          lineAtBlock += farBreaks + CountLineBreaks(s + farCounted, len - farCounted, farCr);
          crBefore = farCr;
        } else {
          lineAtBlock += CountLineBreaks(s, len, crBefore);
        }
      }
    }
    if (!final) {
      const qsizetype keep = std::min(carryMax, total);
      std::memmove(carry.data(), region + total - keep, size_t(keep));
      carryLen = keep;
    }
  }

  // Every phrase at once, in one pass of the phrase set over the piece and
  // its carry: the line breaks are counted as far as the last match (or
  // indexed, as above), which counted, breaks and cr then describe.
  void SearchPieceForAll(char* s, qsizetype len, qsizetype c, bool standIn, bool& indexed, qsizetype& counted,
                         qsizetype& breaks, bool& cr) {
    bool started = false;
    qsizetype matches = 0;
    auto onMatch = [&](unsigned id, qsizetype to) {
      const qsizetype end = to - c;
      if (end <= 0) return true;  // inside the carry: the piece before had it
      const SetEntry& e = setEntries[id];
      // In a stand-in a phrase outside ASCII only across the piece's start.
      if (standIn && !e.ascii && end >= e.size) return true;
      if (!started) {
        CountLinesUpToPiece();
        cr = crBefore;
        started = true;
      }
      // Matches come mostly in order of their ends; an earlier one after a
      // later one has the piece's line breaks indexed too.
      if (!indexed && (++matches > kMatchesBeforeIndex || end < counted)) {
        lineIndex.Build(s, len, crBefore);
        indexed = true;
      }
      qsizetype before;
      if (indexed) {
        before = lineIndex.BreaksBefore(end);
      } else {
        breaks += CountLineBreaks(s + counted, end - counted, cr);
        counted = end;
        before = breaks;
      }
      const qint64 line = lineAtBlock + before;
      const size_t j = size_t(e.phrase);
      if (line != lastHit[j]) {
        if (hits[j].empty()) touched.push_back(int(j));
        hits[j].push_back(line);
        lastHit[j] = line;
      }
      return true;
    };
    if (!phraseSet->Scan(s - c, c + len, scratch, onMatch))
      throw TessalyError(QStringLiteral("The phrases could not be searched for (the matcher failed)"));
    if (indexed) counted = 0;
  }

  // The rows of a line search with the phrase set: the phrases with rows in
  // the box's order, each searched phrase's lines ascending (they are found
  // mostly in order) and once, for itself and every phrase equal to it.
  FileHits HitsOfAll() {
    std::vector<int> order;
    for (const int j : touched) {
      std::vector<qint64>& lines = hits[size_t(j)];
      if (!std::is_sorted(lines.begin(), lines.end())) {
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
      }
      order.insert(order.end(), copies[size_t(j)].begin(), copies[size_t(j)].end());
    }
    if (emptyPhrase >= 0 && !emptyHits.empty())
      order.insert(order.end(), copies[size_t(emptyPhrase)].begin(), copies[size_t(emptyPhrase)].end());
    std::sort(order.begin(), order.end());
    FileHits all;
    for (const int j : order)
      all.AddGroup(j, phrases[size_t(j)].pattern.size() == 0 ? emptyHits : hits[size_t(sameAs[size_t(j)])]);
    return all;
  }

  // The empty phrase is in every non-empty line.
  void EmptyPhraseBlock(const char* s, qsizetype len, bool final, std::vector<qint64>& out) {
    qsizetype i = 0;
    if (emptySkipLf && len > 0) {
      if (s[0] == '\n') i = 1;
      emptySkipLf = false;
    }
    while (i < len) {
      qsizetype b = FindLineBreak(s + i, len - i);
      if (b < 0) {
        emptyHasContent = true;
        break;
      }
      b += i;
      if (b > i) emptyHasContent = true;
      if (emptyHasContent) out.push_back(emptyLine);
      ++emptyLine;
      emptyHasContent = false;
      i = b + 1;
      if (s[b] == '\r') {
        if (i < len) {
          if (s[i] == '\n') ++i;
        } else {
          emptySkipLf = true;
        }
      }
    }
    if (final && emptyHasContent) out.push_back(emptyLine);
  }

  // One block of the file's bytes after the mark, cut between characters.
  // final: no bytes follow; the decoder gives out what it holds.
  void ProcessBlock(char* p, qsizetype n, bool final) {
    if (IsUtf16()) return SearchUtf16Block(p, n, final);
    if (IsSingleBytePage()) return SearchPageBlock(p, n, final);
    if (!IsUnicodeEncoding()) return SearchLegacyBlock(p, n, final);
    char* s = nullptr;
    const qsizetype len = TranscodeUnicode(p, n, final, s);
    SearchPiece(s, len, final, false);
  }

  // The bytes from pos to the end of the chunk wait for the next chunk.
  static void KeepForNextChunk(const char* begin, qsizetype pos, qsizetype& total, qsizetype& end,
                               char* heldBytes, qsizetype& held) {
    held = total - pos;
    std::memcpy(heldBytes, begin + pos, size_t(held));
    total = end = pos;
  }

  FileHits Run(ByteSource& source, const std::function<bool()>& keepGoing) {
    if (useReference) {
      // Rare enough to read whole: see the notes at the top.
      QByteArray all;
      while (!source.AtEnd()) {
        const qsizetype at = all.size();
        all.resize(at + readSize);
        const qsizetype n = source.Read(all.data() + at, readSize);
        all.resize(at + n);
        if (n == 0) break;
      }
      return ReferenceSearchBytes(all, query);
    }
    const qsizetype room = headroom;
    // Under a page that reads whole files the first read holds every byte
    // that decides whether a file without a mark is read as UTF-8.
    const qsizetype startRead = std::min(readSize, query.lineMode ? kFirstRead : kWholeFileFirstRead);
    const qsizetype firstRead = ReadsWholeFiles(codePage) ? std::max(startRead, kUtf8TestHead) : startRead;
    const qsizetype bufferSize = std::max(readSize, firstRead);
    if (raw.size() < size_t(room + bufferSize)) raw.resize(size_t(room + bufferSize));
    char* const data = raw.data() + room;
    char heldBytes[4];
    qsizetype held = 0;  // bytes of a character cut by the previous chunk's end
    bool first = true, finalDone = false;
    // In whole-file mode reads start small and grow: the search often stops
    // at a hit early in a file. Line mode reads whole blocks from the start:
    // a file that fits in one is one final block, whose line breaks are
    // counted only up to its matches.
    qsizetype chunk = query.lineMode ? bufferSize : firstRead;
    for (;;) {
      const qsizetype want = chunk;
      chunk = std::min(readSize, chunk * 2);
      const qsizetype n = source.Read(data, want);
      const bool last = source.AtEnd() || n < want;  // a short read only at the end
      readBytes += n;
      std::memcpy(data - held, heldBytes, size_t(held));
      char* begin = data - held;
      qsizetype total = held + n;
      held = 0;
      if (first) {
        first = false;
        // A file shorter than the first read is all in it, so total stands
        // for its length where the mark test needs one.
        const DetectedEncoding detected =
            DetectEncoding(QByteArrayView(begin, std::min(total, DetectBytes(codePage))), total, codePage);
        encoding = detected.encoding;
        filePage = detected.codePage;
        const qsizetype mark = std::min<qsizetype>(detected.markLength, total);
        begin += mark;
        total -= mark;
        if (!query.lineMode && phrases.front().pattern.size() == 0) {
          // Whole-file mode with an empty text: every file with any text.
          return WholeFileHit(total > 0);
        }
        StartFile();
      }
      // The chunk in blocks of at most viewSize, each cut between characters
      // (UTF-16 and UTF-32 are cut anywhere: their decoder keeps the rest).
      qsizetype pos = 0;
      while (pos < total) {
        qsizetype end = std::min(total, pos + viewSize);
        if (!(last && end == total)) {
          if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
            end = pos + Utf16CutBefore(begin + pos, end - pos, total - pos, encoding == TextEncoding::Utf16BE);
            if (end == pos) {  // one unit or pair longer than the block
              const qsizetype len =
                  Utf16SequenceAt(begin + pos, total - pos, encoding == TextEncoding::Utf16BE);
              if (len > 0) end = pos + len;
              else if (last) end = total;
              else KeepForNextChunk(begin, pos, total, end, heldBytes, held);
            }
          } else if (!IsUnicodeEncoding() && !IsSingleBytePage()) {
            const qsizetype cut = pos + Utf8CutBefore(begin + pos, end - pos, total - pos);
            if (cut > pos) {
              end = cut;
            } else {  // one character longer than the block
              const int len = Utf8SequenceAt(begin + pos, total - pos);
              if (len > 0) end = pos + len;
              else if (last) end = total;  // cut off by the end of the file: decoded byte by byte
              else KeepForNextChunk(begin, pos, total, end, heldBytes, held);  // the rest comes with the next chunk
            }
          }
        }
        const bool finalBlock = last && end == total;
        if (end > pos || finalBlock) {
          ProcessBlock(begin + pos, end - pos, finalBlock);
          finalDone |= finalBlock;
        }
        pos = end;
        if (found) return WholeFileHit(true);
      }
      if (last) break;
      if (keepGoing && !keepGoing()) return {};
    }
    // A text that ends with no bytes left to search: flush the decoder and
    // the line walk.
    if (!finalDone) ProcessBlock(data, 0, true);
    if (!query.lineMode) return WholeFileHit(found);
    if (phraseSet) return HitsOfAll();
    FileHits all;
    for (size_t j = 0; j < phrases.size(); ++j) all.AddGroup(int(j), phrases[j].pattern.size() == 0 ? emptyHits : hits[j]);
    return all;
  }
};

FileSearcher::FileSearcher(const SearchQuery& query, qsizetype readSize, qsizetype viewSize)
    : s_(std::make_unique<State>()) {
  s_->readSize = std::max<qsizetype>(readSize, kDetectBytes);
  s_->viewSize = viewSize > 0 ? std::min(viewSize, s_->readSize) : s_->readSize;
  // Whole-file mode stops at the first hit: blocks of 32 KiB spare the
  // anchor scans and transcoding of most of a chunk that holds one early.
  if (!query.lineMode && viewSize <= 0) s_->viewSize = std::min(s_->viewSize, kWholeFileView);
  s_->documents = query.insideDocuments;
  s_->Compile(query);
}

FileSearcher::~FileSearcher() = default;

FileHits FileSearcher::Search(ByteSource& source, const std::function<bool()>& keepGoing) {
  s_->readBytes = 0;
  FileHits hits = s_->Run(source, keepGoing);
  s_->lastSize = std::max(source.Size(), s_->readBytes);
  return hits;
}

qint64 FileSearcher::LastSize() const { return s_->lastSize; }

const SourceInfo& FileSearcher::LastSourceInfo() const { return s_->lastInfo; }

FileHits FileSearcher::SearchFile(const QString& path, const std::function<bool()>& keepGoing) {
  s_->lastInfo = SourceInfo{};
  if (!s_->documents) {
    FileSource source(path);
    return Search(source, keepGoing);
  }
  const std::unique_ptr<ByteSource> source = OpenSearchSource(path, true, &s_->lastInfo, keepGoing);
  try {
    return Search(*source, keepGoing);
  } catch (const DocumentError& e) {
    // Not searched as bytes either: the run lists it with the reason.
    s_->lastInfo.problem = SourceInfo::Problem::NotExtracted;
    s_->lastInfo.reason = e.description();
    s_->lastSize = source->Size();
    return {};
  }
}

FileHits FileSearcher::SearchBytes(QByteArrayView bytes) {
  MemorySource source(bytes);
  return Search(source);
}

}  // namespace tessaly
