#pragma once
#include <QAbstractItemView>

class QHeaderView;

namespace tessaly {

// A flat table view for very long lists: every row has the same height, so
// a row's place is its number times that height and the view keeps nothing
// per row. (Qt's own table view keeps a section per row in its row header
// and walks all of them after every insertion; with ten million rows that
// costs as much as the search.) Columns have a header of their own; the
// vertical scroll bar counts rows, the horizontal one pixels.
//
// Offers the parts of QTableView's interface the window uses:
// horizontalHeader(), columnWidth(), setColumnWidth(), rowHeight().
class ResultView : public QAbstractItemView {
  Q_OBJECT
 public:
  explicit ResultView(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;
  QHeaderView* horizontalHeader() const { return header_; }
  int columnWidth(int column) const;
  void setColumnWidth(int column, int width);
  // The height of every row, in pixels.
  int rowHeight() const { return rowHeight_; }
  void setRowHeight(int height);
  // The first row shown at the top of the viewport.
  int firstVisibleRow() const;

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  int sizeHintForRow(int row) const override;

 public slots:
  void reset() override;
  void doItemsLayout() override;

 protected slots:
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void updateGeometries() override;

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  // Rows that fit wholly in the viewport (at least 1).
  int VisibleRowCount() const;
  int RowCount() const;
  int ColumnCount() const;
  // The viewport's y of the top of row.
  int RowTop(int row) const;
  void RowsChanged();

  QHeaderView* header_;
  int rowHeight_;
};

}  // namespace tessaly
