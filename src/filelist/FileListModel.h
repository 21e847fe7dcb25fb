#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

namespace tessaly {

// The file list: one column of paths, kept in the order they were appended.
// Rows are neither checked nor normalised here; the sources do that.
class FileListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Appends one row holding path, unchanged.
  void AddFileRow(const QString& path);
  // Appends many rows in one model operation.
  void AppendRows(const QStringList& paths);
  void RemoveRow(int row);
  // Removes the given 0-based rows (ascending): one model operation per run
  // of consecutive rows, from the last run to the first, or one reset to the
  // kept rows when that would move too many rows (see RemoveRunByRun).
  void RemoveRowsAt(const std::vector<int>& ascending);
  void Clear();

  // Text of row (0-based). Throws TessalyError for a row that does not exist.
  const QString& Text(int row) const;
  void SetText(int row, const QString& text);
  const QStringList& Paths() const { return paths_; }

  QString HeaderTitle() const { return title_; }
  void SetHeaderTitle(const QString& title);

 private:
  QStringList paths_;
  QString title_ = QStringLiteral("File(s)");
};

}  // namespace tessaly
