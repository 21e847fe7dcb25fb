#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace tessaly {

// One hit. The path is implicitly shared with the file list, so many rows for
// one file cost one string.
struct ResultRow {
  QString path;
  qint64 line = 0;       // 1-based line number; 0 = no "Line" cell (whole-file mode)
  bool checked = false;  // set only by the user, through the row's check box
};

// The result list: "Results", or "Results" and "Line" when line numbers are on.
class ResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Drops every row and lays out the columns anew.
  void RebuildColumns(bool withLineColumn);
  bool HasLineColumn() const { return lineColumn_; }

  void AppendRows(std::vector<ResultRow> rows);
  void AppendRow(const QString& path, qint64 line = 0);
  void Clear();
  // Removes the given 0-based rows (ascending), one model operation per run
  // of consecutive rows, from the last run to the first.
  void RemoveRowsAt(const std::vector<int>& ascending);

  const ResultRow& Row(int i) const { return rows_.at(size_t(i)); }
  const std::vector<ResultRow>& Rows() const { return rows_; }
  QString ColumnTitle(int column) const;
  // Text of cell (row, column): the path, or the line number ("" when unset).
  QString CellText(int row, int column) const;
  void SetChecked(int row, bool checked);

 private:
  std::vector<ResultRow> rows_;
  bool lineColumn_ = false;

 public:
  // Sets the checked flag of every row, or of the given 0-based rows
  // (ascending), with one change signal per run of consecutive rows.
  void SetAllChecked(bool checked);
  void SetCheckedRows(const std::vector<int>& ascendingRows, bool checked);
};

}  // namespace tessaly
