#pragma once
#include <vector>

namespace tessaly {

// The number of runs of consecutive row numbers in ascending.
inline size_t CountRuns(const std::vector<int>& ascending) {
  size_t runs = 0;
  for (size_t k = 0; k < ascending.size(); ++k)
    if (k == 0 || ascending[k - 1] + 1 != ascending[k]) ++runs;
  return runs;
}

// Removing a run of rows moves every row behind it, in the model and in its
// view. True when the runs of ascending move few enough rows in a list of
// rows rows to be removed one model operation each (the view keeps its
// place); otherwise the kept rows are better laid out anew in one reset.
inline bool RemoveRunByRun(const std::vector<int>& ascending, size_t rows) {
  return double(CountRuns(ascending)) * double(rows) <= 2e7;
}

// Calls removeRun(first, last) for every run of consecutive row numbers in
// ascending, from the last run to the first, so that the numbers still to
// come stay valid while rows are removed.
template <class RemoveRun>
void ForEachRunFromLast(const std::vector<int>& ascending, RemoveRun&& removeRun) {
  size_t end = ascending.size();
  while (end > 0) {
    size_t begin = end - 1;
    while (begin > 0 && ascending[begin - 1] + 1 == ascending[begin]) --begin;
    removeRun(ascending[begin], ascending[end - 1]);
    end = begin;
  }
}

}  // namespace tessaly
