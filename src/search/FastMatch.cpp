// Every phrase matched in a piece of the canonical stream, and the line each
// match is on. Few phrases are each found by a scan of their own; a list is
// found by one pass of the phrase set. Line breaks are counted only as far as
// the matches need, or indexed once matches are many, so a piece without a
// match costs no line count here.
#include <algorithm>
#include <cstring>

#include "common/Error.h"
#include "search/FastEngine.h"

namespace tessaly {

using namespace fast;

// One piece of the searched stream: s[0, len), with headroom before it.
// final: the last piece of the file. standIn: raw or narrowed bytes, in
// which phrases outside ASCII can match only across the start.
void FileSearcher::State::SearchPiece(char* s, qsizetype len, bool final, bool standIn) {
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
        AddRow(j, line, phraseSet != nullptr);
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
void FileSearcher::State::SearchPieceForAll(char* s, qsizetype len, qsizetype c, bool standIn, bool& indexed,
                                            qsizetype& counted, qsizetype& breaks, bool& cr) {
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
    AddRow(size_t(e.phrase), line, true);
    return true;
  };
  if (!phraseSet->Scan(s - c, c + len, scratch, onMatch))
    throw TessalyError(QStringLiteral("The phrases could not be searched for (the matcher failed)"));
  if (indexed) counted = 0;
}

}  // namespace tessaly
