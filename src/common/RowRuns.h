#pragma once
#include <vector>

namespace tessaly {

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
