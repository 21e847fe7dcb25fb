#pragma once
// The fast engine's state for one query, shared by the files that each take
// one role in searching a block (see docs/DESIGN.md, "The fast engine"):
//   FastSearch.cpp  the driver: reads the file in blocks and sends each on;
//   FastCompile.cpp the query made into byte patterns, anchors, phrase sets;
//   FastPieces.cpp  a block cut into pieces, transcoded or searched as they are;
//   FastMatch.cpp   every phrase matched in a piece, and the lines it is on;
//   FastLines.cpp   line breaks made LF, and the empty phrase's lines;
//   FastRows.cpp    the rows of a file in the order they are given.
// Helpers without state: FastRead.h (sources, cutting blocks), FastFold.h
// (canonical bytes), FastAnchors.h (where a phrase outside ASCII can be).
// What runs for every match or piece is inline here.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "search/ByteSearch.h"
#include "search/DocumentText.h"
#include "search/FastAnchors.h"
#include "search/FastFold.h"
#include "search/FastSearch.h"
#include "search/PhraseSet.h"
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

// Lines ascending, kept as runs of consecutive lines: the empty phrase is in
// nearly every line of a file, and a run costs what one line did.
class LineRuns {
 public:
  void Add(qint64 line) { AddRange(line, line); }
  // Lines first to last (none when last < first).
  void AddRange(qint64 first, qint64 last) {
    if (last < first) return;
    if (!runs_.empty() && runs_.back().last + 1 == first) runs_.back().last = last;
    else runs_.push_back({first, last});
    count_ += size_t(last - first + 1);
  }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void AppendTo(std::vector<qint64>& lines) const {
    for (const Run& r : runs_)
      for (qint64 line = r.first; line <= r.last; ++line) lines.push_back(line);
  }
  void Clear() {
    if (runs_.capacity() > 4096) std::vector<Run>().swap(runs_);
    else runs_.clear();
    count_ = 0;
  }

 private:
  struct Run {
    qint64 first, last;
  };
  std::vector<Run> runs_;
  size_t count_ = 0;
};

struct FileSearcher::State {
  using Anchor = fast::Anchor;
  using AloneTables = fast::AloneTables;
  using FoldKind = fast::FoldKind;

  // A phrase outside ASCII: its anchors for blocks that may hold stray
  // bytes, for blocks of valid UTF-8, and for UTF-16 (little- and
  // big-endian) blocks (see AddLegacyAnchorSpans, AddUtf16AnchorSpans).
  // Those of a page that a file is read in wholly: see PageForms.
  struct PhraseAnchors {
    Anchor any, utf8;
    Anchor utf16[2];
  };
  struct Phrase {
    BytePattern pattern;    // canonical bytes of the phrase
    bool ascii = true;
    bool foldSensitive = false;  // case ignored, and a character outside ASCII lowers to a letter it takes in
    // Held apart: most phrases of a long list have none, and each worker
    // holds every phrase.
    std::unique_ptr<PhraseAnchors> anchors;

    const Anchor& anchorAny() const { return anchors ? anchors->any : kNoAnchor; }
    const Anchor& anchorUtf8() const { return anchors ? anchors->utf8 : kNoAnchor; }
    const Anchor& anchorUtf16(bool bigEndian) const { return anchors ? anchors->utf16[bigEndian] : kNoAnchor; }
    PhraseAnchors& OwnAnchors() {
      if (!anchors) anchors = std::make_unique<PhraseAnchors>();
      return *anchors;
    }
    static inline const Anchor kNoAnchor{};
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

  // --- The query, compiled (FastCompile.cpp).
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

  // --- Matching: many phrases at once, or one at a time (FastMatch.cpp).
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

  // --- Pieces (FastPieces.cpp): buffers kept from file to file.
  std::vector<char> raw, canon, norm;
  std::vector<std::pair<qsizetype, qsizetype>> spans;  // raw parts of a block to transcode exactly
  std::vector<char> carry;     // the last carryMax bytes searched, placed before the next block
  qsizetype carryLen = 0;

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
  // The most literals a pattern of a phrase's legacy anchor may become in
  // the set (with case ignored, each letter outside ASCII is two
  // spellings). Measured on the 10,000-phrase list: 8 compiled slower and
  // peaked higher than 4, for no faster search.
  static constexpr size_t kMaxSetLiterals = 4;

  // --- Lines of the current file (FastMatch.cpp, FastLines.cpp).
  qint64 lineAtBlock = 1;      // line number at the first byte of the block
  bool crBefore = false;       // last searched byte was CR
  bool normCr = false;         // normalisation: last byte seen was CR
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
  qint64 emptyLine = 1;        // the empty phrase's own walk over the lines
  LineWalk emptyWalk;
  std::vector<qsizetype> emptyBlank;  // the blank lines of a block

  // --- Rows of the current file (FastRows.cpp).
  std::vector<std::vector<qint64>> hits;     // by phrase searched: its lines
  std::vector<qint64> lastHit;
  LineRuns emptyHits;  // rows of every empty phrase

  // --- The current file (FastSearch.cpp).
  TextEncoding encoding = TextEncoding::Legacy;
  int filePage = kWindows1252;        // the page its bytes are read in (DetectedEncoding::codePage)
  const PageForms* page = nullptr;    // read wholly in a page: that page's
  std::unique_ptr<TextDecoder> decoder;  // UTF-32 files, files read in a multibyte page
  QString heldHigh;            // a high surrogate whose partner is in the next block
  // Bytes of the first read that the encoding test found well-formed UTF-8;
  // empty once the buffer holds later bytes.
  const char* validFrom = nullptr;
  const char* validTo = nullptr;
  bool found = false;
  qint64 readBytes = 0;        // bytes read of the file so far
  qint64 lastSize = 0;
  bool documents = false;
  SourceInfo lastInfo;

  // --- Compiling the query (FastCompile.cpp).
  void Compile(const SearchQuery& q);
  void MakePhraseSet(const QStringList* anchorTexts);
  static qsizetype SmallestPeriod(const QByteArray& bytes);
  void MakeAnchorSet(const QStringList& texts);
  static bool SetLiteralsOf(const Anchor& anchor, std::vector<std::pair<QByteArray, SetAnchor>>& out);
  const PageForms& FormsOfPage(int number);

  // --- The driver (FastSearch.cpp).
  void StartFile();
  void ProcessBlock(char* p, qsizetype n, bool final);
  FileHits Run(ByteSource& source, const std::function<bool()>& keepGoing);

  // A file read wholly in a single-byte page: searched byte by byte as the
  // legacy decoding is, but no byte is UTF-8.
  bool IsSingleBytePage() const { return encoding == TextEncoding::CodePage && !page->multibyte; }
  bool IsUnicodeEncoding() const {
    return encoding != TextEncoding::Legacy && encoding != TextEncoding::Utf8 && !IsSingleBytePage();
  }
  bool IsUtf16() const { return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE; }
  // A block cut between characters: what the encoding test found
  // well-formed is not checked again (it ends between characters too).
  bool IsValidUtf8Block(const char* p, qsizetype n) const {
    if (p < validFrom || p >= validTo) return IsValidUtf8(p, n);
    return p + n <= validTo || IsValidUtf8(validTo, p + n - validTo);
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

  // --- Which parts of a block are transcoded exactly, and the pieces
  // searched (FastPieces.cpp).
  // What an anchor lookup gives for a phrase that can match nowhere in the block.
  static inline const Anchor kNeedsNoSpans{};
  template <class AnchorOfPhrase>
  bool AddAnchorSpans(const char* p, qsizetype n, const AnchorOfPhrase& anchorOf);
  bool AddLegacyAnchorSpans(char* p, qsizetype n);
  bool AddAnchorSetSpans(char* p, qsizetype n);
  bool AddPageAnchorSpans(const char* p, qsizetype n);
  bool AddUtf16AnchorSpans(const char* p, qsizetype n, bool bigEndian);
  void AddFoldSpans(const std::vector<BytePattern>& forms, const char* p, qsizetype n);
  void AddUtf16FoldSpans(const char* p, qsizetype n, bool bigEndian);
  void SearchLegacyPieces(char* p, qsizetype n, FoldKind fold, bool final);
  void MakeStandInsInert(char* p, qsizetype n) const;
  void KeepAsCarry(const char* s, qsizetype len);
  void SearchUtf16Pieces(const char* p, qsizetype n, bool bigEndian, FoldKind fold, bool final);
  void SearchLegacyBlock(char* p, qsizetype n, bool final);
  void SearchPageBlock(char* p, qsizetype n, bool final);
  char* TranscodeBytes(const char* p, qsizetype n, FoldKind fold, char* out) const;
  void SearchUtf16Block(const char* p, qsizetype n, bool final);
  qsizetype TranscodeUnicode(const char* p, qsizetype n, bool final, char*& out);

  // --- Matching (FastMatch.cpp).
  void SearchPiece(char* s, qsizetype len, bool final, bool standIn);
  void SearchPieceForAll(char* s, qsizetype len, qsizetype c, bool standIn, bool& indexed, qsizetype& counted,
                         qsizetype& breaks, bool& cr);

  // --- Lines (FastLines.cpp).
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
  qsizetype NormalizeLineBreaksInto(const char* p, qsizetype n, char*& out);
  void EmptyPhraseBlock(const char* s, qsizetype len, bool final, LineRuns& out);

  // --- Rows (FastRows.cpp).
  // A row of phrase j on line, once a line; noteTouched (with the phrase
  // set) notes the phrases with rows: only theirs are forgotten at the next
  // file.
  void AddRow(size_t j, qint64 line, bool noteTouched) {
    if (line != lastHit[j]) {
      if (noteTouched && hits[j].empty()) touched.push_back(int(j));
      hits[j].push_back(line);
      lastHit[j] = line;
    }
  }
  void ForgetRows();
  FileHits Rows();
  FileHits HitsOfAll();
};

}  // namespace tessaly
