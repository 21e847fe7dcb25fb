// The rows of a file, collected as matches come (AddRow) and given in the
// order the window shows them: phrase by phrase in the box's order, lines
// ascending, one row a phrase and line. Phrases equal in their canonical
// bytes are searched once and share their rows.
#include <algorithm>

#include "search/FastEngine.h"

namespace tessaly {

void FileSearcher::State::ForgetRows() {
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
}

// The rows of a line search with the phrase set: the phrases with rows in
// the box's order, each searched phrase's lines ascending (they are found
// mostly in order) and once, for itself and every phrase equal to it.
FileHits FileSearcher::State::HitsOfAll() {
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

// The rows of a line search, once the file is searched to its end.
FileHits FileSearcher::State::Rows() {
  if (phraseSet) return HitsOfAll();
  FileHits all;
  for (size_t j = 0; j < phrases.size(); ++j)
    all.AddGroup(int(j), phrases[j].pattern.size() == 0 ? emptyHits : hits[j]);
  return all;
}

}  // namespace tessaly
