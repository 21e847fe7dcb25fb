// Lines where the matcher does not count them: line breaks made LF for a
// whole-file phrase that spans lines, and the empty phrase, which is in
// every non-empty line and so needs a walk over all of them. The counting of
// lines up to a match is in FastMatch.cpp and CountLinesUpToPiece.
#include "search/FastEngine.h"

namespace tessaly {

// CR LF and lone CR made LF, written after the headroom of norm.
qsizetype FileSearcher::State::NormalizeLineBreaksInto(const char* p, qsizetype n, char*& out) {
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

// The empty phrase is in every non-empty line: rows for the lines that
// end in the block, but the blank ones, and at the end for a last line
// that holds something.
void FileSearcher::State::EmptyPhraseBlock(const char* s, qsizetype len, bool final, LineRuns& out) {
  emptyBlank.clear();
  const qsizetype ended = WalkLines(s, len, emptyWalk, emptyBlank);
  qint64 from = emptyLine;
  for (const qsizetype blank : emptyBlank) {
    out.AddRange(from, emptyLine + blank - 1);
    from = emptyLine + blank + 1;
  }
  out.AddRange(from, emptyLine + ended - 1);
  emptyLine += ended;
  if (final && !emptyWalk.breakBefore) out.Add(emptyLine);
}

}  // namespace tessaly
