/*
 * Removes rows from the file list or the result list by testing each row's path or phrase, then
 * passes all marked row indexes at once to the model's RemoveRowsAt. Containment lower-cases the
 * needle once and each tested text on every call. It then calls Contains with matchCase set,
 * because both sides are already lower-cased. The result list filters test each distinct path
 * once, and the phrase filters remember for each phrase number whether its text matches.
 */
#include "results/RowFilters.h"

#include "filelist/FileListModel.h"
#include "search/ResultModel.h"
#include "search/Search.h"

namespace tessaly {

namespace {

// Case ignored by the search's one lower-casing, on both sides.
class Containment {
 public:
  explicit Containment(const QString& x) : needle_(LowerCase(x)) {}
  bool operator()(const QString& text) const { return Contains(LowerCase(text), needle_, /*matchCase=*/true); }

 private:
  QString needle_;
};

void Filter(FileListModel& list, const QString& x, bool containing) {
  const Containment contains(x);
  const QStringList& paths = list.Paths();
  std::vector<int> marks;
  for (int i = 0; i < int(paths.size()); ++i)
    if (contains(paths[i]) == containing) marks.push_back(i);
  list.RemoveRowsAt(marks);
}

void Filter(ResultModel& list, const QString& x, bool containing) {
  // Rows share their file's path: each path is tested once.
  const Containment contains(x);
  std::vector<char> pathMarked(size_t(list.PathCount()));
  // Entry p is true when path p is to be removed, so each row only needs a lookup by PathIndexOf.
  for (qsizetype p = 0; p < list.PathCount(); ++p) pathMarked[size_t(p)] = contains(list.PathAt(p)) == containing;
  std::vector<int> marks;
  for (int r = 0; r < list.rowCount(); ++r)
    if (pathMarked[list.PathIndexOf(r)]) marks.push_back(r);
  list.RemoveRowsAt(marks);
}

void FilterByPhrase(ResultModel& list, const QString& phrase, bool keep) {
  // Each phrase number's text is looked up once: 0 unknown, 1 this phrase, 2 another.
  std::vector<unsigned char> known;
  std::vector<int> marks;
  for (int r = 0; r < list.rowCount(); ++r) {
    const int p = list.PhraseOf(r);
    bool same = false;
    // A row that names no phrase has same false: RemoveRowsOfPhrase keeps it and KeepRowsOfPhrase
    // removes it.
    if (p >= 0) {
      if (size_t(p) >= known.size()) known.resize(size_t(p) + 1, 0);
      unsigned char& k = known[size_t(p)];
      if (k == 0) k = list.PhraseText(p) == phrase ? 1 : 2;
      same = k == 1;
    }
    // A row is marked when its match differs from keep: with keep true, the rows of other phrases
    // go; with keep false, the rows of this phrase go.
    if (same != keep) marks.push_back(r);
  }
  list.RemoveRowsAt(marks);
}

}  // namespace

void RemoveRowsOfPhrase(ResultModel& list, const QString& phrase) { FilterByPhrase(list, phrase, false); }
void KeepRowsOfPhrase(ResultModel& list, const QString& phrase) { FilterByPhrase(list, phrase, true); }

void RemoveRowsContaining(FileListModel& list, const QString& x) { Filter(list, x, true); }
void RemoveRowsContaining(ResultModel& list, const QString& x) { Filter(list, x, true); }
void RemoveRowsNotContaining(FileListModel& list, const QString& x) { Filter(list, x, false); }
void RemoveRowsNotContaining(ResultModel& list, const QString& x) { Filter(list, x, false); }

}  // namespace tessaly
