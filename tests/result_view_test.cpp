// The result list's own view: rows placed by arithmetic, real clicks and keys.
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>

#include "support/FormFixture.h"

using namespace tessaly;
using test::FormTest;

namespace {

// The fixture fills the result list through a real, exposed window.
class ResultViewTest : public FormTest {
 protected:
  // Check1 is set before the rows are added, since changing the columns empties the result list.
  // Every ten rows share a path, and the line numbers run from 1.
  ResultView& ViewWithRows(int n) {
    Form1& f = Form();
    f.Check1->setChecked(true);
    std::vector<ResultRow> rows;
    for (int i = 0; i < n; ++i) rows.push_back({QStringLiteral("/data/file%1.txt").arg(i / 10), i + 1});
    f.Results().AppendRows(rows);
    f.show();
    // The window must be exposed so that visualRect, indexAt and mouse clicks use laid-out
    // geometry.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
    return *f.ListView2;
  }
  // The middle of the check box of row's first cell, in viewport coordinates.
  QPoint CheckBoxOf(ResultView& view, int row) {
    // The view's own style places the check indicator inside the cell's rectangle, so the point
    // follows the style in use rather than a fixed offset.
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = view.visualRect(view.model()->index(row, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view).center();
  }
};

}  // namespace

TEST_F(ResultViewTest, AClickOnARowsCheckBoxTicksThatRowOnly) {
  ResultView& view = ViewWithRows(50);
  // Row 30 is scrolled to the top so the click lands on a row that is visible only after
  // scrolling; row 31 alone must change.
  view.scrollTo(view.model()->index(30, 0), QAbstractItemView::PositionAtTop);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, CheckBoxOf(view, 31));
  for (int r = 0; r < 50; ++r) EXPECT_EQ(form->Results().IsChecked(r), r == 31) << r;
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, CheckBoxOf(view, 31));
  EXPECT_FALSE(form->Results().IsChecked(31));
}

TEST_F(ResultViewTest, EveryPlaceOfALongListIsReachedAndPointsMapBackToRows) {
  const int n = 300'000;
  ResultView& view = ViewWithRows(n);
  QAbstractItemModel* model = view.model();
  // The rows tried are both ends, the middle and an arbitrary inner row. Each one must end up
  // fully inside the viewport, and indexAt of its centre must give back the same index.
  for (const int row : {0, 1, 12'345, n / 2, n - 2, n - 1}) {
    const QModelIndex index = model->index(row, 1);
    view.scrollTo(index);
    const QRect rect = view.visualRect(index);
    EXPECT_TRUE(view.viewport()->rect().contains(rect)) << row;
    EXPECT_EQ(view.indexAt(rect.center()), index) << row;
  }
  // The last row sits at the bottom, nothing below it is a row.
  view.scrollTo(model->index(n - 1, 0));
  // Scrolling to the last row must push the scroll bar to its maximum, and a point one row height
  // below that row's centre must hit no row.
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
  const QRect last = view.visualRect(model->index(n - 1, 0));
  EXPECT_FALSE(view.indexAt(last.center() + QPoint(0, view.rowHeight())).isValid());

  // Keys: Home and End move the current row; a Shift-click selects the rows
  // between, whole rows.
  view.setFocus();
  // Extended selection makes a Shift-click select from the current row to the clicked one.
  view.setSelectionMode(QAbstractItemView::ExtendedSelection);
  QTest::keyClick(&view, Qt::Key_Home);
  EXPECT_EQ(view.currentIndex().row(), 0);
  QTest::keyClick(&view, Qt::Key_End);
  EXPECT_EQ(view.currentIndex().row(), n - 1);
  view.scrollTo(model->index(1000, 0), QAbstractItemView::PositionAtTop);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model->index(1002, 0)).center());
  // Clicking row 1002 and Shift-clicking row 1005 in the other column selects whole rows 1002 to
  // 1005, four in all. The sum checks both ends without depending on the order of the list.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, view.visualRect(model->index(1005, 1)).center());
  const QModelIndexList selected = view.selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 4);
  EXPECT_EQ(selected.front().row() + selected.back().row(), 1002 + 1005);
}
