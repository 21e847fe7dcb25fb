#include "search/ResultModel.h"

#include "common/Error.h"
#include "common/RowRuns.h"

namespace tessaly {

int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : (lineColumn_ ? 2 : 1);
}

QString ResultModel::CellText(int row, int column) const {
  if (row < 0 || size_t(row) >= rows_.size())
    throw TessalyError(QStringLiteral("Invalid row number %1 in the result list").arg(row + 1));
  const ResultRow& r = rows_[size_t(row)];
  if (column == 0) return r.path;
  return r.line > 0 ? QString::number(r.line) : QString();
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return CellText(index.row(), index.column());
  if (role == Qt::CheckStateRole && index.column() == 0)
    return rows_[size_t(index.row())].checked ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool ResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0) return false;
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

void ResultModel::SetChecked(int row, bool checked) {
  rows_.at(size_t(row)).checked = checked;
  const QModelIndex at = index(row, 0);
  emit dataChanged(at, at, {Qt::CheckStateRole});
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QString ResultModel::ColumnTitle(int column) const {
  return column == 0 ? QStringLiteral("Results") : QStringLiteral("Line");
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < columnCount())
    return ColumnTitle(section);
  return QAbstractTableModel::headerData(section, orientation, role);
}

void ResultModel::RebuildColumns(bool withLineColumn) {
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  lineColumn_ = withLineColumn;
  endResetModel();
}

void ResultModel::AppendRows(std::vector<ResultRow> rows) {
  if (rows.empty()) return;
  const int first = int(rows_.size());
  beginInsertRows({}, first, first + int(rows.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  endInsertRows();
}

void ResultModel::AppendRow(const QString& path, qint64 line) { AppendRows({ResultRow{path, line, false}}); }

void ResultModel::Clear() {
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  endResetModel();
}

void ResultModel::RemoveRowsAt(const std::vector<int>& ascending) {
  ForEachRunFromLast(ascending, [this](int first, int last) {
    beginRemoveRows({}, first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
  });
}

}  // namespace tessaly

namespace tessaly {

void ResultModel::SetAllChecked(bool checked) {
  if (rows_.empty()) return;
  for (ResultRow& r : rows_) r.checked = checked;
  emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, 0), {Qt::CheckStateRole});
}

void ResultModel::SetCheckedRows(const std::vector<int>& ascendingRows, bool checked) {
  if (!ascendingRows.empty() && (ascendingRows.front() < 0 || size_t(ascendingRows.back()) >= rows_.size()))
    throw TessalyError(QStringLiteral("Invalid row number in the result list"));
  size_t begin = 0;
  while (begin < ascendingRows.size()) {
    size_t end = begin + 1;
    while (end < ascendingRows.size() && ascendingRows[end] == ascendingRows[end - 1] + 1) ++end;
    const int first = ascendingRows[begin], last = ascendingRows[end - 1];
    for (int row = first; row <= last; ++row) rows_[size_t(row)].checked = checked;
    emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole});
    begin = end;
  }
}

}  // namespace tessaly
