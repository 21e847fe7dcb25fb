/*
 * Implements a table view in which every row has the same height, so a row's place is computed as
 * (row minus first visible row) times rowHeight_ and nothing is kept per row. The vertical scroll
 * bar's value is the first visible row, and the horizontal one's value is a pixel offset that is
 * copied into the header the view owns. updateGeometries places the header in a top viewport
 * margin and sets both scroll ranges. Model removals, layout changes, resets, item layouts,
 * viewport resizes and row height changes all lead back to it before a repaint. Painting, hit
 * testing, selection and keyboard moves all take their rows from the same arithmetic.
 */
#include "app/ResultView.h"

#include <QHeaderView>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

namespace tessaly {

// The header is a child of the view, and updateGeometries places it above the viewport. Section
// clicks and highlighting are turned off.
ResultView::ResultView(QWidget* parent)
    : QAbstractItemView(parent), header_(new QHeaderView(Qt::Horizontal, this)), rowHeight_(0) {
  header_->setSectionsClickable(false);
  header_->setHighlightSections(false);
  header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header_->setStretchLastSection(false);
  // The header scrolls with the rows, and any change of its sections moves
  // the cells under it.
  connect(header_, &QHeaderView::sectionResized, this, [this] {
    updateGeometries();
    viewport()->update();
  });
  connect(header_, &QHeaderView::sectionCountChanged, this, [this] { updateGeometries(); });
  // The default row height is the font height plus 4 pixels, so a 16-pixel font gives 20-pixel
  // rows.
  setRowHeight(fontMetrics().height() + 4);
  // Vertical scrolling steps whole rows, which matches the scroll range in rows set by
  // updateGeometries. Horizontal scrolling moves by pixels.
  setVerticalScrollMode(ScrollPerItem);
  setHorizontalScrollMode(ScrollPerPixel);
}

// The header takes the same model, so its sections follow the model's columns.
void ResultView::setModel(QAbstractItemModel* model) {
  QAbstractItemView::setModel(model);
  header_->setModel(model);
  if (model) {
    // rowsInserted is a virtual slot of the base; removals and layout
    // changes only need the scroll range and a repaint.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ResultView::RowsChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ResultView::RowsChanged);
  }
  // This also runs for a null model, where RowCount is 0 and the vertical range collapses to 0.
  updateGeometries();
}

int ResultView::columnWidth(int column) const { return header_->sectionSize(column); }
void ResultView::setColumnWidth(int column, int width) { header_->resizeSection(column, width); }

// The height is clamped to at least 1, because indexAt, setSelection, VisibleRowCount and
// paintEvent all divide by it.
void ResultView::setRowHeight(int height) {
  rowHeight_ = std::max(1, height);
  updateGeometries();
  viewport()->update();
}

int ResultView::RowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }
int ResultView::ColumnCount() const { return model() ? model()->columnCount(rootIndex()) : 0; }
// The vertical scroll bar counts rows, so its value is the row at the viewport's top.
int ResultView::firstVisibleRow() const { return verticalScrollBar()->value(); }
// Only whole rows count: a 105-pixel viewport with 20-pixel rows holds 5. The count never drops
// below 1, so page steps and ranges stay positive.
int ResultView::VisibleRowCount() const { return std::max(1, viewport()->height() / rowHeight_); }
// Rows above the top get a negative y. Row 3 with first row 5 and height 20 sits at -40.
int ResultView::RowTop(int row) const { return (row - firstVisibleRow()) * rowHeight_; }

int ResultView::sizeHintForRow(int) const { return rowHeight_; }

// An index of another model gives an empty rect. x comes from the header's viewport position, so
// it follows horizontal scrolling and moved sections.
QRect ResultView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model()) return {};
  return QRect(header_->sectionViewportPosition(index.column()), RowTop(index.row()),
               header_->sectionSize(index.column()), rowHeight_);
}

QModelIndex ResultView::indexAt(const QPoint& point) const {
  if (!model() || point.y() < 0) return {};
  // Worked example: y 45 with first row 10 and height 20 gives row 12. The sum is taken in 64 bits
  // before it is compared with the row count.
  const qint64 row = qint64(firstVisibleRow()) + point.y() / rowHeight_;
  const int column = header_->logicalIndexAt(point.x());
  if (row >= RowCount() || column < 0) return {};
  return model()->index(int(row), column, rootIndex());
}

void ResultView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model()) return;
  const int row = index.row(), visible = VisibleRowCount(), top = firstVisibleRow();
  switch (hint) {
    // Values out of range are clamped by the scroll bar, so PositionAtTop on the last row stops at
    // the range's end.
    case PositionAtTop: verticalScrollBar()->setValue(row); break;
    // This puts the row on the last whole line: row 50 with 10 visible rows gives a top of 41.
    case PositionAtBottom: verticalScrollBar()->setValue(row - visible + 1); break;
    case PositionAtCenter: verticalScrollBar()->setValue(row - visible / 2); break;
    case EnsureVisible:
      // EnsureVisible scrolls only when the row lies outside [top, top + visible), moving it as
      // little as possible.
      if (row < top) verticalScrollBar()->setValue(row);
      else if (row >= top + visible) verticalScrollBar()->setValue(row - visible + 1);
      break;
  }
  // Columns: bring the cell's left edge into view, and as much of it as fits.
  const int left = header_->sectionPosition(index.column());
  const int right = left + header_->sectionSize(index.column());
  const int offset = horizontalScrollBar()->value(), width = viewport()->width();
  if (left < offset) horizontalScrollBar()->setValue(left);
  else if (right > offset + width) horizontalScrollBar()->setValue(std::min(left, right - width));
}

QModelIndex ResultView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int rows = RowCount(), columns = ColumnCount();
  if (rows == 0 || columns == 0) return {};
  const QModelIndex current = currentIndex();
  int row = current.isValid() ? current.row() : 0;
  int column = current.isValid() ? current.column() : 0;
  // Without a current index, any key lands on the first cell. Otherwise every move is clamped to
  // the table, so MoveUp on row 0 stays on row 0.
  if (!current.isValid()) return model()->index(0, 0, rootIndex());
  // A page is one row less than the visible rows, so one row stays in view across the move: 10
  // visible rows give a step of 9.
  const int page = std::max(1, VisibleRowCount() - 1);
  switch (cursorAction) {
    case MoveUp: row -= 1; break;
    case MoveDown: row += 1; break;
    case MovePageUp: row -= page; break;
    case MovePageDown: row += page; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MoveLeft:
    case MovePrevious: column -= 1; break;
    case MoveRight:
    case MoveNext: column += 1; break;
  }
  row = std::clamp(row, 0, rows - 1);
  column = std::clamp(column, 0, columns - 1);
  return model()->index(row, column, rootIndex());
}

int ResultView::horizontalOffset() const { return horizontalScrollBar()->value(); }
// This is in pixels, derived from the row offset, because the base class works in pixels.
int ResultView::verticalOffset() const { return firstVisibleRow() * rowHeight_; }
bool ResultView::isIndexHidden(const QModelIndex&) const { return false; }

void ResultView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (!model() || !selectionModel()) return;
  // Normalized so that a drag upward or to the left still gives top <= bottom.
  const QRect r = rect.normalized();
  const int rows = RowCount(), columns = ColumnCount();
  if (rows == 0 || columns == 0) return;
  // The rectangle may reach above the viewport (a drag that began on a row
  // scrolled out of sight since).
  auto rowAt = [this, rows](int y) {
    // Negative y is rounded toward minus infinity: y -1 with height 20 gives the row just above
    // the first visible one, not the first visible one itself. The result is then clamped to
    // existing rows.
    const qint64 row = qint64(firstVisibleRow()) + (y >= 0 ? y / rowHeight_ : -((-y + rowHeight_ - 1) / rowHeight_));
    return int(std::clamp<qint64>(row, 0, rows - 1));
  };
  const int top = rowAt(r.top()), bottom = rowAt(r.bottom());
  // An edge beyond all sections gives -1. The left edge then falls back to column 0 and the right
  // edge to the last column.
  int left = header_->logicalIndexAt(r.left()), right = header_->logicalIndexAt(r.right());
  if (left < 0) left = 0;
  if (right < 0) right = columns - 1;
  // With row selection, the block always spans every column whatever x the rectangle has.
  if (selectionBehavior() == SelectRows) {
    left = 0;
    right = columns - 1;
  }
  // min and max order the columns, because logical indices can come out swapped when sections have
  // been moved.
  const QItemSelection selection(model()->index(top, std::min(left, right), rootIndex()),
                                 model()->index(bottom, std::max(left, right), rootIndex()));
  selectionModel()->select(selection, command);
}

QRegion ResultView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  // last is one past the whole rows, so a partly shown bottom row is included. Ranges wholly out
  // of sight add nothing.
  const int first = firstVisibleRow(), last = first + VisibleRowCount();
  for (const QItemSelectionRange& range : selection) {
    const int top = std::max(range.top(), first), bottom = std::min(range.bottom(), last);
    if (top > bottom) continue;
    const int x = header_->sectionViewportPosition(range.left());
    // The rectangle runs from the left column's start to the right column's end, in viewport
    // coordinates.
    const int right = header_->sectionViewportPosition(range.right()) + header_->sectionSize(range.right());
    region += QRect(x, RowTop(top), right - x, (bottom - top + 1) * rowHeight_);
  }
  return region;
}

void ResultView::paintEvent(QPaintEvent* event) {
  if (!model()) return;
  QPainter painter(viewport());
  const QRect exposed = event->rect();
  const int rows = RowCount(), columns = ColumnCount();
  // Only rows crossed by the exposed rectangle are painted, so the cost follows the viewport, not
  // the row count. Exposed y 0 to 99 with first row 1000 and height 20 paints rows 1000 to 1004.
  const int first = firstVisibleRow() + std::max(0, exposed.top()) / rowHeight_;
  // last is clamped to the final row. With zero rows it is -1 and the loop paints nothing.
  const int last = std::min(rows - 1, firstVisibleRow() + exposed.bottom() / rowHeight_);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex current = currentIndex();
  const bool focus = hasFocus() && current.isValid();
  QItemSelectionModel* selection = selectionModel();
  for (int row = first; row <= last; ++row) {
    for (int visual = 0; visual < columns; ++visual) {
      // Columns are walked in visual order and mapped to logical ones, so moved sections paint
      // where they are shown. Hidden sections are skipped.
      const int column = header_->logicalIndex(visual);
      if (column < 0 || header_->isSectionHidden(column)) continue;
      const QModelIndex index = model()->index(row, column, rootIndex());
      QStyleOptionViewItem cell = option;
      cell.rect = visualRect(index);
      if (!cell.rect.intersects(exposed)) continue;
      if (selection && selection->isSelected(index)) cell.state |= QStyle::State_Selected;
      // With row selection the whole current row gets the focus state; otherwise only the current
      // cell gets it.
      if (focus && row == current.row() && (selectionBehavior() == SelectRows || column == current.column()))
        cell.state |= QStyle::State_HasFocus;
      itemDelegateForIndex(index)->paint(&painter, cell, index);
    }
  }
}

void ResultView::scrollContentsBy(int dx, int dy) {
  // A horizontal move shifts the header by the same pixel offset as the cells.
  if (dx != 0) header_->setOffset(horizontalScrollBar()->value());
  // Rows scroll by whole rows: repaint rather than move pixels.
  (void)dy;
  viewport()->update();
}

bool ResultView::viewportEvent(QEvent* event) {
  // A resize changes how many rows fit, so the page step and ranges are recomputed before the base
  // class handles the event.
  if (event->type() == QEvent::Resize) updateGeometries();
  return QAbstractItemView::viewportEvent(event);
}

void ResultView::updateGeometries() {
  // A hidden header gets no margin, so the viewport starts at the top.
  const int headerHeight = header_->isHidden() ? 0 : header_->sizeHint().height();
  setViewportMargins(0, headerHeight, 0, 0);
  const QRect vg = viewport()->geometry();
  header_->setGeometry(vg.left(), vg.top() - headerHeight, vg.width(), headerHeight);
  header_->setOffset(horizontalScrollBar()->value());

  QScrollBar* v = verticalScrollBar();
  const int visible = VisibleRowCount();
  v->setSingleStep(1);
  v->setPageStep(visible);
  // The range in rows ends where the last row sits at the bottom: 100 rows with 10 visible give 0
  // to 90.
  v->setRange(0, std::max(0, RowCount() - visible));
  QScrollBar* h = horizontalScrollBar();
  // The horizontal single step reuses the row height as its pixel count.
  h->setSingleStep(std::max(1, rowHeight_));
  h->setPageStep(viewport()->width());
  // The horizontal range is the header's total width minus what the viewport shows, never below 0.
  h->setRange(0, std::max(0, header_->length() - viewport()->width()));
  QAbstractItemView::updateGeometries();
}

// Shared by removals, layout changes, resets and item layouts.
void ResultView::RowsChanged() {
  updateGeometries();
  viewport()->update();
}

void ResultView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  // Only the scroll range changes, unless the new rows are in sight.
  QScrollBar* v = verticalScrollBar();
  // Only the vertical range is widened here; the header placement and page steps stay as they are.
  v->setRange(0, std::max(0, RowCount() - VisibleRowCount()));
  // A repaint happens only when the new rows start at or above one past the last visible row. Rows
  // appended far below the view cost no paint.
  if (start <= firstVisibleRow() + VisibleRowCount()) viewport()->update();
}

void ResultView::reset() {
  // The base class resets its own state first; then the range and the repaint follow the new or
  // emptied model.
  QAbstractItemView::reset();
  RowsChanged();
}

void ResultView::doItemsLayout() {
  QAbstractItemView::doItemsLayout();
  // The row count may have changed with the layout, so the ranges are recomputed.
  RowsChanged();
}

}  // namespace tessaly
