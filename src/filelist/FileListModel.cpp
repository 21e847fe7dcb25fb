/*
 * Holds the file list as one QStringList. Every change is wrapped in Qt's begin/end calls or emits
 * dataChanged or headerDataChanged, so attached views stay in step. Text throws for a missing row,
 * while the other row methods ignore it.
 */
#include "filelist/FileListModel.h"

#include "common/Error.h"
#include "common/RowRuns.h"

namespace tessaly {

int FileListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent has no rows.
  return parent.isValid() ? 0 : int(paths_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  // The row check also covers an index that outlived a removal.
  if (!index.isValid() || index.row() >= paths_.size()) return {};
  // No tool tip of its own: the list's hint shows over the rows too.
  if (role == Qt::DisplayRole) return paths_[index.row()];
  return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0) return title_;
  return QAbstractTableModel::headerData(section, orientation, role);
}

void FileListModel::AddFileRow(const QString& path) { AppendRows(QStringList{path}); }

void FileListModel::AppendRows(const QStringList& paths) {
  if (paths.isEmpty()) return;
  const int first = int(paths_.size());
  // The new rows are first to first+n-1: with 5 rows, appending 3 inserts rows 5 to 7.
  beginInsertRows({}, first, first + int(paths.size()) - 1);
  paths_.append(paths);
  endInsertRows();
}

void FileListModel::RemoveRow(int row) {
  if (row < 0 || row >= paths_.size()) return;
  beginRemoveRows({}, row, row);
  paths_.removeAt(row);
  endRemoveRows();
}

void FileListModel::RemoveRowsAt(const std::vector<int>& ascending) {
  if (ascending.empty()) return;
  // Runs go from the last to the first, so the row numbers of earlier runs stay valid while later
  // ones are removed.
  if (RemoveRunByRun(ascending, size_t(paths_.size()))) {
    ForEachRunFromLast(ascending, [this](int first, int last) {
      beginRemoveRows({}, first, last);
      paths_.remove(first, last - first + 1);
      endRemoveRows();
    });
    return;
  }
  // One pass walks paths_ and ascending together, so ascending must be sorted.
  QStringList kept;
  kept.reserve(paths_.size() - qsizetype(ascending.size()));
  size_t next = 0;
  for (qsizetype i = 0; i < paths_.size(); ++i) {
    if (next < ascending.size() && ascending[next] == i) ++next;
    else kept.append(paths_[i]);
  }
  beginResetModel();
  paths_ = std::move(kept);
  endResetModel();
}

void FileListModel::Clear() {
  // An empty list is not reset, so views see no needless reset.
  if (paths_.isEmpty()) return;
  beginResetModel();
  paths_.clear();
  endResetModel();
}

const QString& FileListModel::Text(int row) const {
  if (row < 0 || row >= paths_.size())
    throw TessalyError(QStringLiteral("Invalid row number %1 in the file list").arg(row + 1));
  return paths_[row];
}

void FileListModel::SetText(int row, const QString& text) {
  if (row < 0 || row >= paths_.size()) return;
  paths_[row] = text;
  const QModelIndex at = index(row, 0);
  emit dataChanged(at, at);
}

void FileListModel::SetHeaderTitle(const QString& title) {
  // An unchanged title emits no signal.
  if (title == title_) return;
  title_ = title;
  emit headerDataChanged(Qt::Horizontal, 0, 0);
}

}  // namespace tessaly
