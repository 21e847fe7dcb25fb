#pragma once
#include <vector>

#include "search/ResultModel.h"

namespace tessaly::test {

// Fills a result list laid out with or without the "Line" column.
inline void FillResults(ResultModel& model, bool lineColumn, const std::vector<ResultRow>& rows) {
  model.RebuildColumns(lineColumn);
  model.AppendRows(rows);
}

}  // namespace tessaly::test
