#include "results/ClipboardTable.h"

#include <vector>

#include "search/ResultModel.h"

namespace tessaly {

QString ClipboardTableText(const ResultModel& list) {
  const int columns = list.columnCount();
  const int rows = list.rowCount();
  std::vector<qsizetype> widths(size_t(columns), 0);
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) widths[size_t(c)] = std::max(widths[size_t(c)], list.CellText(r, c).size());

  QString text;
  for (int r = 0; r < rows; ++r) {
    if (!list.Row(r).checked) continue;
    for (int c = 0; c < columns; ++c) {
      const QString cell = list.CellText(r, c);
      text += cell;
      // The last cell gets neither padding nor tab: trailing padding would
      // only be trimmed again, and trimming would also eat spaces that end
      // the cell's own text (a path may end in a space).
      if (c + 1 == columns) break;
      if (widths[size_t(c)] > cell.size()) text += QString(widths[size_t(c)] - cell.size(), u' ');
      text += u'\t';
    }
    text += QStringLiteral("\r\n");
  }
  return text;
}

}  // namespace tessaly
