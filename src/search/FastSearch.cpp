#include "search/FastSearch.h"

#include <QtGlobal>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "common/Error.h"
#include "search/Rftsfso.h"
#include "search/Search.h"
#include "search/TextDecoder.h"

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
// Most blocks are never transcoded: the raw bytes of a file without a mark
// or with the UTF-8 mark already are the canonical stream, or differ from it
// only where no phrase can match:
// - a block of pure ASCII is its own canonical form, up to the case of
//   letters, which the byte comparison folds when case is ignored;
// - an ASCII phrase matches the same runs of ASCII bytes in the raw block as
//   in the canonical one, since every ASCII byte decodes to itself and every
//   other byte to a non-ASCII character, unless case is ignored and the block
//   holds a character that lower-cases to ASCII (see CharactersFoldingToAscii)
//   and the phrase holds that letter;
// - with case kept, a block of valid UTF-8 is its own canonical form.
// Every other block is decoded, lower-cased as QString::toLower does (it
// works character by character, so lower-casing a block equals lower-casing
// its lines) and encoded again; for phrases outside ASCII only the parts
// near an anchor of the phrase are (see TranscodeSparse). Blocks are cut
// only between characters so that raw and transcoded blocks join seamlessly.
namespace tessaly {

const std::vector<FoldToAscii>& CharactersFoldingToAscii() {
  static const std::vector<FoldToAscii> list = {
      {u'\u0130', 'i', "\xC4\xB0"},      // LATIN CAPITAL LETTER I WITH DOT ABOVE -> "i\u0307"
      {u'\u212A', 'k', "\xE2\x84\xAA"},  // KELVIN SIGN -> "k"
  };
  return list;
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
    if (fold == FoldKind::Lower) c = QChar::toLower(c);
  }
  return PutCodePoint(c, out);
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Decodes a block of the legacy decoding (UTF-8, other bytes as their
// character in table), or with utf8 false every byte through table (a file
// read in a single-byte code page), folds it and writes it as UTF-8. The
// block ends between characters. At most 3 output bytes per input byte.
char* TranscodeLegacyBytes(const char* chars, qsizetype n, FoldKind fold, const char16_t* table, bool utf8,
                           char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  const bool lower = fold == FoldKind::Lower;
  qsizetype i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      const qsizetype run = CopyAsciiRun(chars + i, n - i, out, lower);
      i += run;
      out += run;
      continue;
    }
    const int len = utf8 ? Utf8SequenceAt(chars + i, n - i) : 0;
    if (len > 0) {
      char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (int k = 1; k < len; ++k) c = (c << 6) | (p[i + k] & 0x3F);
      if (fold == FoldKind::Exact || (fold == FoldKind::Specials && c != 0x0130 && c != 0x212A)) {
        std::memcpy(out, p + i, size_t(len));  // already its own canonical form
        out += len;
      } else {
        out = PutFolded(c, fold, out);
      }
      i += len;
    } else {
      out = PutFolded(table[b], fold, out);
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
    out = PutFolded(c, fold, out);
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
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const char32_t lower = QChar::toLower(c);
      if (lower != c) t[lower].push_back(c);
    }
    return t;
  }();
  return table;
}

// An anchor: a stretch of a phrase turned into a byte-class pattern that
// matches every raw form the stretch can have in a file of the legacy
// decoding: each character of the stretch in every case that lower-cases to
// it (when case is ignored), as UTF-8 when utf8Forms and as its byte in the
// code page of byteTable when given (Windows-1252 for the legacy decoding,
// the page of a file read wholly in a single-byte page; ASCII characters
// are their own byte either way). Only characters whose forms all have one
// length qualify, so the stretch has one length in bytes. A file text
// holding the phrase holds the anchor in its raw bytes nearby; the converse
// need not hold.
BytePattern MakeAnchor(const QString& phrase, bool ignoreCase, bool utf8Forms, const char16_t* byteTable) {
  struct Piece {
    QByteArray bytes, masks;
  };
  std::vector<std::optional<Piece>> pieces;  // per character; nullopt: does not qualify
  const QList<uint> codes = phrase.toUcs4();
  for (const uint code : codes) {
    const char32_t c = code;
    std::vector<char32_t> forms = {c};
    if (c == U'\n') {  // a line break of the phrase stands for CR LF, LF or CR
      pieces.emplace_back();
      continue;
    }
    if (ignoreCase) {
      // 'i' and U+0307 also come from U+0130 as a pair: no single form.
      if (c == U'i' || c == 0x0307) {
        pieces.emplace_back();
        continue;
      }
      const auto& others = OtherCaseForms();
      if (auto it = others.find(c); it != others.end()) forms.insert(forms.end(), it->second.begin(), it->second.end());
    }
    std::vector<QByteArray> encodings;
    for (const char32_t f : forms) {
      char buffer[4];
      if (f < 0x80 || utf8Forms) encodings.emplace_back(buffer, PutCodePoint(f, buffer) - buffer);
      if (byteTable && f >= 0x80)
        for (int b = 0x80; b < 0x100; ++b)
          if (byteTable[b] == f) encodings.emplace_back(1, char(b));
    }
    bool sameLength = !encodings.empty() && (c < 0xD800 || c > 0xDFFF);
    for (const QByteArray& e : encodings) sameLength &= e.size() == encodings.front().size();
    if (!sameLength) {
      pieces.emplace_back();
      continue;
    }
    Piece piece{encodings.front(), QByteArray(encodings.front().size(), '\0')};
    for (const QByteArray& e : encodings)
      for (qsizetype j = 0; j < e.size(); ++j) piece.masks[j] = char(piece.masks[j] | (e[j] ^ encodings.front()[j]));
    for (qsizetype j = 0; j < piece.bytes.size(); ++j) piece.bytes[j] = char(piece.bytes[j] | piece.masks[j]);
    pieces.emplace_back(std::move(piece));
  }
  // The longest stretch of qualifying characters, in bytes.
  QByteArray best, bestMasks, run, runMasks;
  for (const auto& piece : pieces) {
    if (piece) {
      run += piece->bytes;
      runMasks += piece->masks;
      if (run.size() > best.size()) {
        best = run;
        bestMasks = runMasks;
      }
    } else {
      run.clear();
      runMasks.clear();
    }
  }
  return BytePattern(best, bestMasks);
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

#ifdef Q_OS_WIN
class FileSource : public ByteSource {
 public:
  explicit FileSource(const QString& path) : path_(path) {
    OpenRegularFile(path, file_);
    size_ = file_.size();
  }
  qsizetype Read(char* dst, qsizetype max) override {
    qsizetype got = 0;
    while (got < max && done_ < size_) {
      const qint64 r = file_.read(dst + got, max - got);
      if (r < 0) throw TessalyError(QStringLiteral("Read error (") + file_.errorString() + QStringLiteral("): ") + path_);
      if (r == 0) break;
      got += r;
      done_ += r;
    }
    if (got < max) eof_ = true;
    return got;
  }
  bool AtEnd() const override { return eof_ || done_ >= size_; }
  qint64 Size() const override { return size_; }

 private:
  QString path_;
  QFile file_;
  qint64 size_ = 0, done_ = 0;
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
      if (done_ >= size_) break;  // the whole file as it stood when opened
    }
    return got;
  }
  bool AtEnd() const override { return eof_ || done_ >= size_; }
  qint64 Size() const override { return size_; }

 private:
  QString path_;
  int fd_ = -1;
  qint64 size_ = 0, done_ = 0;
  bool eof_ = false;
};
#endif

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
  const int codePage = ResolveCodePage(query.codePage);
  if (query.lineMode) return LineModeHits(ReadFileLines(path, codePage), query);
  return WholeFileHit(
      SearchWholeText(ReadFilePieces(path, codePage).join(QString()), query.searchText, query.matchCase));
}

struct FileSearcher::State {
  struct Phrase {
    BytePattern pattern;    // canonical bytes of the phrase
    bool ascii = true;
    bool foldSensitive = false;  // case ignored and holds a letter some non-ASCII character lowers to
    // Phrases outside ASCII: anchors for blocks that may hold Windows-1252
    // bytes and for blocks of valid UTF-8 (see TranscodeSparse); for blocks
    // of a file read in a single-byte page, whose text may also lack one of
    // the phrase's characters altogether (absentFromPage).
    BytePattern anchorAny, anchorUtf8, anchorPage;
    bool absentFromPage = false;
  };

  // The query, compiled.
  SearchQuery query;
  int codePage = kWindows1252;  // resolved: a known page
  bool multibytePage = false;
  const char16_t* legacyTable = nullptr;  // Windows-1252: stray bytes of the legacy decoding
  const char16_t* pageTable = nullptr;    // every byte of a file read in a single-byte page
  qsizetype readSize = 0, viewSize = 0;
  std::vector<Phrase> phrases;
  bool anyNonAscii = false, anyFoldSensitive = false, anyEmpty = false;
  bool normalizeBreaks = false;   // whole-file phrase holding a line break
  bool useReference = false;      // phrase that could match half a surrogate pair
  qsizetype carryMax = 0;         // longest phrase minus one
  qsizetype headroom = 0;         // room before every searched block for the carry
  qsizetype anchorReach = 0;      // raw bytes a phrase match can span around its anchor
  bool anchorsEverywhere = false; // every phrase outside ASCII has an anchor
  bool strongAnchors = false;     // ... and one of 3 bytes or more that holds for any bytes
  std::vector<BytePattern> foldToAscii;      // UTF-8 of CharactersFoldingToAscii
  std::vector<BytePattern> foldToAsciiPage;  // ... and their bytes in a single-byte page

  // Buffers, kept from file to file.
  std::vector<char> raw, canon, norm;
  std::vector<std::pair<qsizetype, qsizetype>> spans;  // TranscodeSparse's parts
  QByteArray carry;  // the last carryMax bytes searched, placed before the next block

  // The current file.
  TextEncoding encoding = TextEncoding::Legacy;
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
  qint64 lastSize = 0;

  void Compile(const SearchQuery& q) {
    query = q;
    codePage = query.codePage = ResolveCodePage(q.codePage);
    multibytePage = IsMultibyteCodePage(codePage);
    legacyTable = SingleByteCharacters(kWindows1252).data();
    pageTable = SingleByteCharacters(codePage).data();
    QStringList texts;
    if (q.lineMode) texts = SplitPhrases(q.searchText);
    else texts = {NormalizeLineBreaks(q.searchText)};
    for (const FoldToAscii& f : CharactersFoldingToAscii()) {
      foldToAscii.emplace_back(QByteArray(f.utf8), false);
      for (int b = 0x80; b < 0x100; ++b)
        if (pageTable[b] == f.character) foldToAsciiPage.emplace_back(QByteArray(1, char(b)), false);
    }
    for (QString text : texts) {
      if (!q.matchCase) text = LowerCase(text);
      if (!text.isEmpty() && (IsLow(text.front().unicode()) || IsHigh(text.back().unicode()))) useReference = true;
      Phrase p;
      p.pattern = BytePattern(Wtf8(text), !q.matchCase);
      const QByteArray& bytes = p.pattern.needle();
      p.ascii = IsAllAscii(bytes.constData(), bytes.size());
      if (!q.matchCase && p.ascii)
        for (const FoldToAscii& f : CharactersFoldingToAscii()) p.foldSensitive |= bytes.contains(f.ascii);
      anyNonAscii |= !p.ascii;
      anyEmpty |= bytes.isEmpty();
      anyFoldSensitive |= p.foldSensitive;
      normalizeBreaks |= !q.lineMode && bytes.contains('\n');
      carryMax = std::max(carryMax, bytes.size() - 1);
      if (!p.ascii) {
        p.anchorAny = MakeAnchor(text, !q.matchCase, true, legacyTable);
        p.anchorUtf8 = MakeAnchor(text, !q.matchCase, true, nullptr);
        p.anchorPage = MakeAnchor(text, !q.matchCase, false, pageTable);
        p.absentFromPage = !InPageText(text, !q.matchCase);
        // Each character of the canonical text comes from at most 4 raw bytes.
        anchorReach = std::max(anchorReach, 4 * text.size() + 4);
      }
      phrases.push_back(std::move(p));
    }
    headroom = carryMax + 8;
    anchorsEverywhere = true;
    strongAnchors = true;
    for (const Phrase& p : phrases) {
      anchorsEverywhere &= p.ascii || p.anchorUtf8.size() > 0;
      strongAnchors &= p.ascii || p.anchorAny.size() >= 3;
    }
  }

  // True when every character of the (folded) phrase can come from a byte
  // of the single-byte page.
  bool InPageText(const QString& phrase, bool ignoreCase) const {
    QString chars;
    for (int b = 0; b < 0x100; ++b) {
      const QString c(QChar(pageTable[b]));
      chars += ignoreCase ? LowerCase(c) : c;
    }
    for (const QChar c : phrase)
      if (!chars.contains(c)) return false;
    return true;
  }

  void StartFile() {
    if (encoding == TextEncoding::Utf32LE || encoding == TextEncoding::Utf32BE ||
        (encoding == TextEncoding::CodePage && multibytePage))
      decoder = std::make_unique<TextDecoder>(encoding, codePage);
    heldHigh.clear();
    carry.clear();
    lineAtBlock = 1;
    crBefore = normCr = false;
    hits.assign(phrases.size(), {});
    lastHit.assign(phrases.size(), 0);
    emptyLine = 1;
    emptyHasContent = emptySkipLf = false;
    emptyHits.clear();
    found = false;
  }

  // A file read wholly in a single-byte page: searched byte by byte as the
  // legacy decoding is, but no byte is UTF-8.
  bool IsSingleBytePage() const { return encoding == TextEncoding::CodePage && !multibytePage; }
  bool IsUnicodeEncoding() const {
    return encoding != TextEncoding::Legacy && encoding != TextEncoding::Utf8 && !IsSingleBytePage();
  }

  // How a block of a file without a mark (or after the UTF-8 mark) is
  // searched: as it is (Raw), or transcoded with the fold its phrases need.
  // See the notes at the top.
  // nullopt: as it is.
  std::optional<FoldKind> LegacyPlan(const char* p, qsizetype n) const {
    const bool mayDiffer = anyNonAscii || (!query.matchCase && anyFoldSensitive);
    if (!mayDiffer || IsAllAscii(p, n)) return std::nullopt;
    if (query.matchCase) {
      if (!anyNonAscii) return std::nullopt;
      // With anchors that hold for any bytes, the sparse transcoding is
      // cheaper than finding out whether the block is valid UTF-8.
      if (strongAnchors && n >= 4 * anchorReach) return FoldKind::Exact;
      if (IsValidUtf8(p, n)) return std::nullopt;
      return FoldKind::Exact;
    }
    if (anyNonAscii) return FoldKind::Lower;
    for (const BytePattern& f : foldToAscii)
      if (f.Find(p, n, 0) >= 0) return FoldKind::Specials;
    return std::nullopt;
  }
  // The same for a block of a file read in a single-byte page: ASCII bytes
  // are themselves, every other byte a character outside ASCII, and no byte
  // is UTF-8.
  std::optional<FoldKind> PagePlan(const char* p, qsizetype n) const {
    const bool mayDiffer = anyNonAscii || (!query.matchCase && anyFoldSensitive);
    if (!mayDiffer || IsAllAscii(p, n)) return std::nullopt;
    if (anyNonAscii) return query.matchCase ? FoldKind::Exact : FoldKind::Lower;
    for (const BytePattern& f : foldToAsciiPage)
      if (f.Find(p, n, 0) >= 0) return FoldKind::Specials;
    return std::nullopt;
  }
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

  // The canonical form of a legacy block, written after the headroom of canon.
  qsizetype TranscodeLegacy(const char* p, qsizetype n, FoldKind fold, char*& out) {
    out = CanonRoom(n);
    return TranscodeBytes(p, n, fold, out) - out;
  }
  char* TranscodeBytes(const char* p, qsizetype n, FoldKind fold, char* out) const {
    return IsSingleBytePage() ? TranscodeLegacyBytes(p, n, fold, pageTable, false, out)
                              : TranscodeLegacyBytes(p, n, fold, legacyTable, true, out);
  }

  // The canonical form of a UTF-16 or UTF-32 block. The decoder keeps a cut
  // unit for the next block; a high surrogate at the end waits for its partner.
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

  // One block of the searched stream: s[0, len), with headroom before it.
  void SearchBlock(char* s, qsizetype len, bool final) {
    const qsizetype c = carry.size();
    std::memcpy(s - c, carry.constData(), size_t(c));
    const char* region = s - c;
    const qsizetype total = c + len;
    if (!query.lineMode) {
      const BytePattern& pattern = phrases.front().pattern;
      if (pattern.Find(region, total, std::max<qsizetype>(0, c - (pattern.size() - 1))) >= 0) found = true;
    } else {
      for (size_t j = 0; j < phrases.size(); ++j) {
        const BytePattern& pattern = phrases[j].pattern;
        if (pattern.size() == 0) continue;  // walked once below
        const qsizetype plen = pattern.size();
        qsizetype from = std::max<qsizetype>(0, c - (plen - 1));
        qsizetype counted = 0, breaks = 0;
        bool cr = crBefore;
        qsizetype q;
        while ((q = pattern.Find(region, total, from)) >= 0) {
          const qsizetype end = q + plen - c;  // the match ends inside this block
          breaks += CountLineBreaks(s + counted, end - counted, cr);
          counted = end;
          const qint64 line = lineAtBlock + breaks;
          if (line != lastHit[j]) {
            hits[j].push_back(line);
            lastHit[j] = line;
          }
          const qsizetype br = FindLineBreak(s + end, len - end);
          if (br < 0) break;
          from = c + end + br + 1;
        }
      }
      if (anyEmpty) EmptyPhraseBlock(s, len, final, emptyHits);
      if (!final) lineAtBlock += CountLineBreaks(s, len, crBefore);
    }
    if (!final) {
      const qsizetype keep = std::min(carryMax, total);
      carry = QByteArray(region + total - keep, keep);
    }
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

  // Transcodes only the parts of a legacy block near an anchor of a phrase
  // outside ASCII, and its first and last anchorReach bytes (a match may
  // cross into the next or previous block); the rest is copied as it is.
  // Exact: a match in the canonical stream lies within reach of an anchor,
  // so wholly inside a transcoded part, and bytes left as they are hold no
  // anchor, so neither any phrase outside ASCII nor, joined to a transcoded
  // part, a piece of one; ASCII phrases find the same ASCII runs either way
  // (Specials, for ASCII phrases with 'i' or 'k', never comes here). In a
  // file read in a single-byte page every byte is one character of the
  // page, so the page's anchor holds (a phrase with a character the page
  // lacks is not looked for), and bytes left as they are get every byte
  // above ASCII made 0x80: the page's text can look like UTF-8 ("СЂ" is the
  // UTF-8 of "р"), 0x80 starts no character. False when the whole block is
  // better transcoded.
  bool TranscodeSparse(const char* p, qsizetype n, FoldKind fold, char*& out, qsizetype& len) {
    if (!anchorsEverywhere || n < 4 * anchorReach) return false;
    if (fold == FoldKind::Lower && anyFoldSensitive)
      for (const BytePattern& f : IsSingleBytePage() ? foldToAsciiPage : foldToAscii)
        if (f.Find(p, n, 0) >= 0) return false;  // bytes left as they are must not hold these
    std::optional<bool> valid;
    spans.clear();
    spans.push_back({0, anchorReach});
    for (const Phrase& phrase : phrases) {
      if (phrase.ascii) continue;
      const BytePattern* anchor = &phrase.anchorAny;
      if (IsSingleBytePage()) {
        if (phrase.absentFromPage) continue;  // only across the block's edges, which are transcoded
        anchor = &phrase.anchorPage;
        if (anchor->size() == 0) return false;
      } else if (anchor->size() < 3) {
        if (!valid) valid = IsValidUtf8(p, n);
        if (*valid || anchor->size() == 0) anchor = &phrase.anchorUtf8;
        if (!*valid && anchor == &phrase.anchorUtf8) return false;
      }
      qsizetype marked = 0;
      for (qsizetype at = anchor->Find(p, n, 0); at >= 0; at = anchor->Find(p, n, at + 1)) {
        spans.push_back({at - anchorReach, at + anchor->size() + anchorReach});
        marked += anchor->size() + 2 * anchorReach;
        if (marked > n / 2) return false;  // dense: cheaper to transcode it all
      }
    }
    spans.push_back({n - anchorReach, n});
    std::sort(spans.begin(), spans.end());
    out = CanonRoom(n);
    char* w = out;
    qsizetype copied = 0;  // raw bytes before this are written
    for (size_t k = 0; k < spans.size();) {
      // Merge what overlaps, then widen to character boundaries.
      qsizetype a = std::max<qsizetype>(0, spans[k].first), b = std::min(n, spans[k].second);
      for (++k; k < spans.size() && spans[k].first <= b; ++k) b = std::max(b, std::min(n, spans[k].second));
      a = std::max(copied, BoundaryAtOrBefore(p, a));
      b = BoundaryAtOrAfter(p, n, b);
      CopyUntranscoded(w, p + copied, a - copied);
      w += a - copied;
      w = TranscodeBytes(p + a, b - a, fold, w);
      copied = b;
    }
    CopyUntranscoded(w, p + copied, n - copied);
    w += n - copied;
    len = w - out;
    return true;
  }
  void CopyUntranscoded(char* dst, const char* src, qsizetype n) const {
    if (IsSingleBytePage()) CopyWithHighBytesInert(dst, src, n);
    else std::memcpy(dst, src, size_t(n));
  }

  // One block of the file's bytes after the mark, cut between characters.
  // final: no bytes follow; the decoder gives out what it holds.
  void ProcessBlock(char* p, qsizetype n, bool final) {
    char* s = p;
    qsizetype len = n;
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
      s = CanonRoom(n);
      len = TranscodeUtf16Bytes(p, n, encoding == TextEncoding::Utf16BE, UnicodeFold(), s) - s;
    } else if (IsUnicodeEncoding()) {
      len = TranscodeUnicode(p, n, final, s);
    } else {
      if (const std::optional<FoldKind> fold = IsSingleBytePage() ? PagePlan(p, n) : LegacyPlan(p, n)) {
        if (*fold == FoldKind::Specials || !TranscodeSparse(p, n, *fold, s, len)) len = TranscodeLegacy(p, n, *fold, s);
      }
    }
    if (normalizeBreaks) len = NormalizeLineBreaksInto(s, len, s);
    SearchBlock(s, len, final);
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
    const qsizetype firstRead = ReadsWholeFiles(codePage) ? std::max(std::min(readSize, kFirstRead), kUtf8TestHead)
                                                          : std::min(readSize, kFirstRead);
    const qsizetype bufferSize = std::max(readSize, firstRead);
    if (raw.size() < size_t(room + bufferSize)) raw.resize(size_t(room + bufferSize));
    char* const data = raw.data() + room;
    char heldBytes[4];
    qsizetype held = 0;  // bytes of a character cut by the previous chunk's end
    bool first = true, finalDone = false;
    qsizetype chunk = firstRead;
    for (;;) {
      // Reads start small and grow: whole-file mode often stops at a hit
      // early in a file, and most files fit in the first read anyway.
      const qsizetype want = chunk;
      chunk = std::min(readSize, chunk * 2);
      const qsizetype n = source.Read(data, want);
      const bool last = source.AtEnd() || n < want;
      std::memcpy(data - held, heldBytes, size_t(held));
      char* begin = data - held;
      qsizetype total = held + n;
      held = 0;
      if (first) {
        first = false;
        const DetectedEncoding detected =
            DetectEncoding(QByteArrayView(begin, std::min(total, DetectBytes(codePage))), source.Size(), codePage);
        encoding = detected.encoding;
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
    FileHits all;
    for (size_t j = 0; j < phrases.size(); ++j) all.AddGroup(int(j), phrases[j].pattern.size() == 0 ? emptyHits : hits[j]);
    return all;
  }
};

FileSearcher::FileSearcher(const SearchQuery& query, qsizetype readSize, qsizetype viewSize)
    : s_(std::make_unique<State>()) {
  s_->readSize = std::max<qsizetype>(readSize, kDetectBytes);
  s_->viewSize = viewSize > 0 ? std::min(viewSize, s_->readSize) : s_->readSize;
  s_->Compile(query);
}

FileSearcher::~FileSearcher() = default;

FileHits FileSearcher::Search(ByteSource& source, const std::function<bool()>& keepGoing) {
  s_->lastSize = source.Size();
  return s_->Run(source, keepGoing);
}

qint64 FileSearcher::LastSize() const { return s_->lastSize; }

FileHits FileSearcher::SearchFile(const QString& path, const std::function<bool()>& keepGoing) {
  FileSource source(path);
  return Search(source, keepGoing);
}

FileHits FileSearcher::SearchBytes(QByteArrayView bytes) {
  MemorySource source(bytes);
  return Search(source);
}

}  // namespace tessaly
