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
  for (qsizetype p = 0; p < list.PathCount(); ++p) pathMarked[size_t(p)] = contains(list.PathAt(p)) == containing;
  std::vector<int> marks;
  for (int r = 0; r < list.rowCount(); ++r)
    if (pathMarked[list.PathIndexOf(r)]) marks.push_back(r);
  list.RemoveRowsAt(marks);
}

}  // namespace

void RemoveRowsContaining(FileListModel& list, const QString& x) { Filter(list, x, true); }
void RemoveRowsContaining(ResultModel& list, const QString& x) { Filter(list, x, true); }
void RemoveRowsNotContaining(FileListModel& list, const QString& x) { Filter(list, x, false); }
void RemoveRowsNotContaining(ResultModel& list, const QString& x) { Filter(list, x, false); }

}  // namespace tessaly
