// The rows of a file, collected as matches come (AddRow) and given in the
// order the window shows them: phrase by phrase in the box's order, lines
// ascending, one row a phrase and line. Phrases equal in their canonical
// bytes are searched once and share their rows.
#include <algorithm>

#include "search/FastEngine.h"

namespace tessaly {

namespace {

// A big file's rows are handed on with its outcome; the vectors that held
// them here give their memory back rather than keep it for the next file.
void ForgetLines(std::vector<qint64>& lines) {
  constexpr size_t kKept = 64 * 1024;
  if (lines.capacity() > kKept) std::vector<qint64>().swap(lines);
  else lines.clear();
}

}  // namespace

void FileSearcher::State::ForgetRows() {
  if (phraseSet) {
    // Only the phrases that hit in the last file have rows to forget.
    for (const int j : touched) {
      ForgetLines(hits[size_t(j)]);
      lastHit[size_t(j)] = 0;
    }
    touched.clear();
  } else {
    for (std::vector<qint64>& h : hits) ForgetLines(h);
    lastHit.assign(phrases.size(), 0);
  }
  emptyHits.Clear();
}

namespace {

// The lines of one phrase: its own, or the runs of the empty phrase.
struct LinesOfPhrase {
  const std::vector<qint64>* lines = nullptr;
  const LineRuns* runs = nullptr;
  size_t size() const { return lines ? lines->size() : runs->size(); }
  void AppendTo(std::vector<qint64>& out) const {
    if (lines) out.insert(out.end(), lines->begin(), lines->end());
    else runs->AppendTo(out);
  }
};

// The rows of the phrases in order, in a vector of their exact size; a
// file with no row allocates nothing.
// phraseAt(k) is the k-th phrase of count in order.
template <typename PhraseAt, typename LinesOf>
FileHits Collect(size_t count, PhraseAt&& phraseAt, LinesOf&& linesOf) {
  size_t total = 0, groups = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t n = linesOf(phraseAt(k)).size();
    total += n;
    groups += n == 0 ? 0 : 1;
  }
  FileHits all;
  if (total == 0) return all;
  all.lines.reserve(total);
  all.groups.reserve(groups);
  for (size_t k = 0; k < count; ++k) {
    const LinesOfPhrase of = linesOf(phraseAt(k));
    if (of.size() == 0) continue;
    of.AppendTo(all.lines);
    all.groups.push_back({phraseAt(k), qsizetype(of.size())});
  }
  return all;
}

}  // namespace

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
  return Collect(order.size(), [&](size_t k) { return order[k]; }, [&](int j) {
    if (phrases[size_t(j)].pattern.size() == 0) return LinesOfPhrase{nullptr, &emptyHits};
    return LinesOfPhrase{&hits[size_t(sameAs[size_t(j)])], nullptr};
  });
}

// The rows of a line search, once the file is searched to its end.
FileHits FileSearcher::State::Rows() {
  if (phraseSet) return HitsOfAll();
  return Collect(phrases.size(), [](size_t k) { return int(k); }, [&](int j) {
    if (phrases[size_t(j)].pattern.size() == 0) return LinesOfPhrase{nullptr, &emptyHits};
    return LinesOfPhrase{&hits[size_t(j)], nullptr};
  });
}

}  // namespace tessaly
