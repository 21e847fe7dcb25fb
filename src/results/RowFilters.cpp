#include "results/RowFilters.h"

#include "filelist/FileListModel.h"
#include "search/ResultModel.h"
#include "search/Search.h"

namespace tessaly {

std::vector<int> MarkRows(int count, const std::function<QString(int)>& textOf, const QString& x,
                          bool containing) {
  // x is lower-cased once; each text is lower-cased by the shared rule, so
  // the test is the search run's case-insensitive one.
  const QString needle = x.toLower();
  std::vector<int> marks;
  for (int i = 0; i < count; ++i) {
    if (Contains(textOf(i).toLower(), needle, /*matchCase=*/true) == containing) marks.push_back(i);
  }
  return marks;
}

namespace {

void Filter(FileListModel& list, const QString& x, bool containing) {
  const QStringList& paths = list.Paths();
  list.RemoveRowsAt(MarkRows(int(paths.size()), [&](int i) { return paths[i]; }, x, containing));
}

void Filter(ResultModel& list, const QString& x, bool containing) {
  const std::vector<ResultRow>& rows = list.Rows();
  list.RemoveRowsAt(MarkRows(int(rows.size()), [&](int i) { return rows[size_t(i)].path; }, x, containing));
}

}  // namespace

void RemoveRowsContaining(FileListModel& list, const QString& x) { Filter(list, x, true); }
void RemoveRowsContaining(ResultModel& list, const QString& x) { Filter(list, x, true); }
void RemoveRowsNotContaining(FileListModel& list, const QString& x) { Filter(list, x, false); }
void RemoveRowsNotContaining(ResultModel& list, const QString& x) { Filter(list, x, false); }

}  // namespace tessaly
