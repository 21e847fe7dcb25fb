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

// Each removal moves every row behind it and makes the view lay out its rows
// anew, so a list cut into very many runs (every other row) would take
// seconds; past this many runs the kept rows are put back in one go instead.
constexpr size_t kMaxRuns = 1000;

size_t CountRuns(const std::vector<int>& ascending) {
  size_t runs = 0;
  for (size_t k = 0; k < ascending.size(); ++k)
    if (k == 0 || ascending[k - 1] + 1 != ascending[k]) ++runs;
  return runs;
}

// The items of all whose index is not in ascending, in order.
template <class Items>
Items Kept(const Items& all, const std::vector<int>& ascending) {
  Items kept;
  kept.reserve(all.size() - ascending.size());
  size_t next = 0;
  for (qsizetype i = 0; i < qsizetype(all.size()); ++i) {
    if (next < ascending.size() && ascending[next] == i) ++next;
    else kept.push_back(all[i]);
  }
  return kept;
}

void Filter(FileListModel& list, const QString& x, bool containing) {
  const QStringList& paths = list.Paths();
  const std::vector<int> marks = MarkRows(int(paths.size()), [&](int i) { return paths[i]; }, x, containing);
  if (CountRuns(marks) <= kMaxRuns) return list.RemoveRowsAt(marks);
  const QStringList kept = Kept(paths, marks);
  list.Clear();
  list.AppendRows(kept);
}

void Filter(ResultModel& list, const QString& x, bool containing) {
  const std::vector<ResultRow>& rows = list.Rows();
  const std::vector<int> marks =
      MarkRows(int(rows.size()), [&](int i) { return rows[size_t(i)].path; }, x, containing);
  if (CountRuns(marks) <= kMaxRuns) return list.RemoveRowsAt(marks);
  std::vector<ResultRow> kept = Kept(rows, marks);
  list.Clear();
  list.AppendRows(std::move(kept));
}

}  // namespace

void RemoveRowsContaining(FileListModel& list, const QString& x) { Filter(list, x, true); }
void RemoveRowsContaining(ResultModel& list, const QString& x) { Filter(list, x, true); }
void RemoveRowsNotContaining(FileListModel& list, const QString& x) { Filter(list, x, false); }
void RemoveRowsNotContaining(ResultModel& list, const QString& x) { Filter(list, x, false); }

}  // namespace tessaly
