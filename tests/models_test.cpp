/*
 * Exercises the two list models directly, without a window: ResultModel's columns, rows and check
 * marks, and how FileListModel and ResultModel remove or check scattered rows. Two tests attach
 * QAbstractItemModelTester in fatal mode, so any broken model contract stops the test at once.
 * Signal spies count rowsRemoved and dataChanged emissions to show that a contiguous run of
 * indices costs one model operation, not one per row.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "common/Error.h"
#include "filelist/FileListModel.h"
#include "search/ResultModel.h"

using namespace tessaly;

TEST(ResultModel, ColumnsRowsAndChecks) {
  ResultModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.RebuildColumns(false);
  EXPECT_EQ(model.columnCount(), 1);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Results"));
  // These rows are added under the one-column layout only to show that the rebuild below discards
  // them.
  model.AppendRows({{"/a", 0, false}, {"/b", 0, false}});
  model.RebuildColumns(true);  // rebuilding drops every row
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Line"));
  // A line number fills column 1; without one, as for /b, the row is a whole-file row.
  model.AppendRow(QStringLiteral("/a"), 7);
  model.AppendRow(QStringLiteral("/b"));
  EXPECT_EQ(model.CellText(0, 1), QStringLiteral("7"));
  EXPECT_EQ(model.CellText(1, 1), QString());  // whole-file rows have no line cell
  EXPECT_FALSE(model.Row(0).checked);
  EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
  // Checking through setData with CheckStateRole returns true and sets the same flag that Row()
  // reports.
  EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(model.Row(0).checked);
}

TEST(RemoveRowsAt, OneModelOperationPerRun) {
  FileListModel model;
  QStringList paths;
  for (int i = 0; i < 10; ++i) paths << QString::number(i);
  model.AppendRows(paths);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  // The indices form three runs (1–3, 6, 8–9), so three rowsRemoved signals are expected and rows
  // 0, 4, 5 and 7 survive.
  model.RemoveRowsAt({1, 2, 3, 6, 8, 9});
  EXPECT_EQ(removed.count(), 3);
  EXPECT_EQ(model.Paths(), (QStringList{"0", "4", "5", "7"}));

  ResultModel results;
  results.AppendRows({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
  // The indices refer to the original positions: removing 0, 2 and 3 from a, b, c, d leaves only
  // b.
  results.RemoveRowsAt({0, 2, 3});
  ASSERT_EQ(results.rowCount(), 1);
  EXPECT_EQ(results.Row(0).path, QStringLiteral("b"));
}

TEST(ResultModel, CheckingManyRowsSignalsOncePerRun) {
  ResultModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  std::vector<ResultRow> rows;
  for (int i = 0; i < 10; ++i) rows.push_back({QString::number(i), i + 1, false});
  model.AppendRows(rows);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  auto checked = [&] {
    QString marks;
    for (int i = 0; i < model.rowCount(); ++i) marks += model.Row(i).checked ? u'x' : u'.';
    return marks;
  };

  // These are the same three runs as in the removal test; each dataChanged carries the first and
  // last row of its run, so the first one spans rows 1 to 3.
  model.SetCheckedRows({1, 2, 3, 6, 8, 9}, true);
  EXPECT_EQ(checked(), QStringLiteral(".xxx..x.xx"));
  ASSERT_EQ(changed.count(), 3);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
  model.SetCheckedRows({}, true);
  EXPECT_EQ(changed.count(), 3);
  // Row 10 is out of range for ten rows. Row 4 stays unchecked even though it is valid, so the
  // whole list is checked before any row changes.
  EXPECT_THROW(model.SetCheckedRows({4, 10}, false), TessalyError);
  EXPECT_EQ(checked(), QStringLiteral(".xxx..x.xx"));  // nothing changed by the refused call

  changed.clear();
  // Each call emits a single signal for all ten rows, two for this pair; on an empty model it
  // emits none.
  model.SetAllChecked(true);
  EXPECT_EQ(checked(), QStringLiteral("xxxxxxxxxx"));
  model.SetAllChecked(false);
  EXPECT_EQ(checked(), QStringLiteral(".........."));
  EXPECT_EQ(changed.count(), 2);
  model.Clear();
  model.SetAllChecked(true);  // no rows, no signal
  EXPECT_EQ(changed.count(), 2);
}
