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

// The empty phrase is in every non-empty line.
void FileSearcher::State::EmptyPhraseBlock(const char* s, qsizetype len, bool final, LineRuns& out) {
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
    if (emptyHasContent) out.Add(emptyLine);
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
  if (final && emptyHasContent) out.Add(emptyLine);
}

}  // namespace tessaly
