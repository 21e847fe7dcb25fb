#include "results/ClipboardTable.h"

#include <vector>

#include "search/ResultModel.h"

namespace tessaly {

QString ClipboardTableText(const ResultModel& list) {
  const int columns = list.columnCount();
  const int rows = list.rowCount();
  if (columns == 0) return {};
  // The first cell is the path, shared by every row of its file: its width
  // and its padded form are worked out once per path.
  // The width is the longest path of any row, checked or not (the table
  // may still name paths whose rows a filter removed).
  std::vector<char> used(size_t(list.PathCount()), 0);
  for (int r = 0; r < rows; ++r) used[list.PathIndexOf(r)] = 1;
  qsizetype pathWidth = 0;
  for (qsizetype p = 0; p < list.PathCount(); ++p)
    if (used[size_t(p)]) pathWidth = std::max(pathWidth, list.PathAt(p).size());

  // The last cell gets neither padding nor tab: trailing padding would only
  // be trimmed again, and trimming would also eat spaces that end the cell's
  // own text (a path may end in a space).
  std::vector<QString> firstCell(size_t(list.PathCount()));
  auto cellOf = [&](quint32 p) -> const QString& {
    QString& cell = firstCell[p];
    if (cell.isNull()) {
      cell = list.PathAt(p);
      if (columns > 1) cell += QString(pathWidth - cell.size(), u' ') + u'\t';
      if (cell.isNull()) cell = QStringLiteral("");  // an empty path, remembered as done
    }
    return cell;
  };
  QString text;
  for (int r = 0; r < rows; ++r) {
    if (!list.IsChecked(r)) continue;
    text += cellOf(list.PathIndexOf(r));
    if (columns > 1) text += list.CellText(r, 1);
    text += QStringLiteral("\r\n");
  }
  return text;
}

}  // namespace tessaly
