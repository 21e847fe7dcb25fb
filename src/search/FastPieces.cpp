// A block cut into pieces: which parts are transcoded to canonical bytes
// (around anchors, around the characters that lower-case to ASCII, or
// all of it) and which are searched as they are (stand-ins). This is where
// the engine decides how little of a block it decodes; the pieces then go to
// SearchPiece (FastMatch.cpp) in order.
//
// A block is searched as a sequence of pieces, each either transcoded
// (its canonical form) or a stand-in: raw bytes of the legacy decoding, or
// UTF-16 narrowed to a byte per unit (NarrowUtf16). A stand-in holds the
// same line breaks and the same runs of ASCII as the canonical form, so
// ASCII phrases find in it what they find there; a phrase outside ASCII
// matches in a stand-in only across its start (the carry), since the
// parts it needs are transcoded (see the notes in FastEngine.h).
#include <algorithm>
#include <cstring>
#include <optional>

#include "common/Error.h"
#include "search/FastEngine.h"
#include "search/FastRead.h"

namespace tessaly {

using namespace fast;

// Spans around every anchor of the phrases outside ASCII, and the first
// and last anchorReach bytes of the block (a match may cross into the
// next or previous block). False when a phrase has no anchor fit for the
// block, or the spans would cover much of it: then it is transcoded whole.
// anchorOf gives kNeedsNoSpans for a phrase that can match nowhere in the
// block.
template <class AnchorOfPhrase>
bool FileSearcher::State::AddAnchorSpans(const char* p, qsizetype n, const AnchorOfPhrase& anchorOf) {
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
bool FileSearcher::State::AddLegacyAnchorSpans(char* p, qsizetype n) {
  if (anchorSet) return AddAnchorSetSpans(p, n);
  if (!anchorsEverywhere) return false;
  std::optional<bool> valid;
  return AddAnchorSpans(p, n, [&](const Phrase& phrase) -> const Anchor* {
    const Anchor& any = phrase.anchorAny();
    if (any.size() >= 3) return &any;
    if (!valid) valid = IsValidUtf8Block(p, n);
    if (*valid || any.size() == 0) return *valid ? &phrase.anchorUtf8() : nullptr;
    return &any;
  });
}

// Spans around every hit of the anchor set and of the phrases' own
// anchors in a legacy block (see AddAnchorSpans); the block's letters are
// made lower case first when case is ignored, as the anchors are (the
// block is searched so anyway). Sparse or not at all: each piece costs
// the phrase set a scan of its own, so a block with more than a span per
// 4 KiB (a quarter of it) is cheaper transcoded whole.
bool FileSearcher::State::AddAnchorSetSpans(char* p, qsizetype n) {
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
    const Anchor& anchor = phrases[size_t(j)].anchorAny();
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

// A block of a file read in a single-byte page: the page's anchor, one
// byte a character. A phrase with a character the page lacks matches
// nowhere in such a file.
bool FileSearcher::State::AddPageAnchorSpans(const char* p, qsizetype n) {
  return AddAnchorSpans(p, n, [&](const Phrase& phrase) -> const Anchor* {
    const size_t j = size_t(&phrase - phrases.data());
    return page->absent[j] ? &kNeedsNoSpans : &page->anchors[j];
  });
}

bool FileSearcher::State::AddUtf16AnchorSpans(const char* p, qsizetype n, bool bigEndian) {
  if (!utf16Anchors) return false;
  return AddAnchorSpans(p, n, [&](const Phrase& phrase) { return &phrase.anchorUtf16(bigEndian); });
}

// Spans over every character that lower-cases to ASCII, which ASCII
// phrases holding its letter need folded.
void FileSearcher::State::AddFoldSpans(const std::vector<BytePattern>& forms, const char* p, qsizetype n) {
  for (const BytePattern& f : forms)
    for (qsizetype at = f.Find(p, n, 0); at >= 0; at = f.Find(p, n, at + f.size()))
      spans.push_back({at, at + f.size()});
}

void FileSearcher::State::AddUtf16FoldSpans(const char* p, qsizetype n, bool bigEndian) {
  const qsizetype units = n / 2;
  for (size_t u = 0; u < foldUnits.size(); u += 2) {
    const char16_t a = foldUnits[u], b = foldUnits[std::min(u + 1, foldUnits.size() - 1)];
    for (qsizetype i = 0, k; i < units && (k = FindUnit(p + 2 * i, units - i, bigEndian, a, b)) >= 0; i += k + 1)
      spans.push_back({2 * (i + k), 2 * (i + k + 1)});
  }
}

// Sorts and merges the spans, widens them to characters of the legacy
// decoding, and searches the block piece by piece.
void FileSearcher::State::SearchLegacyPieces(char* p, qsizetype n, FoldKind fold, bool final) {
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
void FileSearcher::State::MakeStandInsInert(char* p, qsizetype n) const {
  qsizetype from = 0;
  for (const auto& [a, b] : spans) {
    CopyWithHighBytesInert(p + from, p + from, a - from);
    from = b;
  }
  CopyWithHighBytesInert(p + from, p + from, n - from);
}

// The last carryMax bytes of the stream, with s[0, len) added to it.
void FileSearcher::State::KeepAsCarry(const char* s, qsizetype len) {
  const qsizetype keep = std::min(carryMax, carryLen + len);
  const qsizetype fromOld = keep - std::min(keep, len);
  std::memmove(carry.data(), carry.data() + carryLen - fromOld, size_t(fromOld));
  std::memcpy(carry.data() + fromOld, s + len - (keep - fromOld), size_t(keep - fromOld));
  carryLen = keep;
}

// The same for UTF-16: spans widened to whole units, never cutting a
// surrogate pair; the rest narrowed. An odd last byte (only a final block
// has one) is U+FFFD, as the decoder has it.
void FileSearcher::State::SearchUtf16Pieces(const char* p, qsizetype n, bool bigEndian, FoldKind fold, bool final) {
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
void FileSearcher::State::SearchLegacyBlock(char* p, qsizetype n, bool final) {
  if (!(anyNonAscii || anyFoldSensitive)) return SearchPiece(p, n, final, true);
  if (IsAllAscii(p, n)) return SearchPiece(p, n, final, true);
  spans.clear();
  FoldKind fold = FoldKind::Exact;
  if (query.matchCase) {
    // With anchors that hold for any bytes, the sparse transcoding is
    // cheaper than finding out whether the block is valid UTF-8.
    if (strongAnchors && AddLegacyAnchorSpans(p, n)) return SearchLegacyPieces(p, n, fold, final);
    if (IsValidUtf8Block(p, n)) return SearchPiece(p, n, final, false);
    spans.clear();
    if (AddLegacyAnchorSpans(p, n)) return SearchLegacyPieces(p, n, fold, final);
  } else if (!anyNonAscii) {  // ASCII phrases, some with 'i' or 'k'
    AddFoldSpans(foldToAscii, p, n);
    return SearchLegacyPieces(p, n, FoldKind::Specials, final);
  } else {
    // Well-formed UTF-8 is its own canonical form once lowered. Done in
    // place, that costs less than a scan of the anchor set or transcoding
    // the block whole; the phrases' own anchors (a few phrases outside
    // ASCII) are cheaper still where the text is dense with such characters.
    if ((anchorSet || !anchorsEverywhere) && !IsSingleBytePage() && LowerUtf8InPlace(p, n))
      return SearchPiece(p, n, final, false);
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
void FileSearcher::State::SearchPageBlock(char* p, qsizetype n, bool final) {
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

char* FileSearcher::State::TranscodeBytes(const char* p, qsizetype n, FoldKind fold, char* out) const {
  return IsSingleBytePage() ? TranscodeLegacyBytes(p, n, fold, page->alone, false, out)
                            : TranscodeLegacyBytes(p, n, fold, legacyAlone, true, out);
}

// A UTF-16 block: narrowed, and transcoded near what needs it, else
// transcoded whole.
void FileSearcher::State::SearchUtf16Block(const char* p, qsizetype n, bool final) {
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
qsizetype FileSearcher::State::TranscodeUnicode(const char* p, qsizetype n, bool final, char*& out) {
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

}  // namespace tessaly
