/*
 * Tests for removing rows from the file list in the main window. The Delete key, with or without
 * Shift, and a double-click on a row each remove only the selected row. Nothing is removed when no
 * row is selected, when the window is marked busy, or while a search run is held open by a gate.
 * Select sets the list view's current index so that later keys and buttons act on that row.
 */
#include <QTest>

#include "support/FormFixture.h"

using namespace tessaly;
using test::FormTest;

namespace {
void Select(Form1& f, int row) {
  f.ListView1->setCurrentIndex(f.FileList().index(row, 0));
}
}  // namespace

TEST_F(FormTest, DeleteKeyAndDoubleClickRemoveTheSelectedRow) {
  Form1& f = Form();
  f.show();
  // "/b" is listed twice, so a removal must take the selected row alone and not every row with the
  // same path.
  f.FileList().AppendRows({"/a", "/b", "/c", "/b"});
  QTest::keyClick(f.ListView1, Qt::Key_Delete);  // nothing selected: nothing happens
  EXPECT_EQ(f.FileList().rowCount(), 4);
  Select(f, 1);
  // Row 1 is the first "/b"; the later duplicate stays, giving "/a", "/c", "/b".
  QTest::keyClick(f.ListView1, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/a", "/c", "/b"}));
  const QRect third = f.ListView1->visualRect(f.FileList().index(2, 0));
  // The single click first makes row 2 current, so the double-click removes that row ("/b") and no
  // other.
  QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {}, third.center());
  QTest::mouseDClick(f.ListView1->viewport(), Qt::LeftButton, {}, third.center());
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/a", "/c"}));
}

TEST_F(FormTest, RemovalsDoNothingWhileBusy) {
  Form1& f = Form();
  f.FileList().AppendRows({"/a", "/b"});
  Select(f, 0);
  f.SetBusy(true);
  QTest::keyClick(f.ListView1, Qt::Key_Delete);
  f.PushButton7->click();
  EXPECT_EQ(f.FileList().rowCount(), 2);
  f.SetBusy(false);
  f.PushButton7->click();  // "Clear List"
  EXPECT_EQ(f.FileList().rowCount(), 0);
  f.PushButton7->click();  // on an empty list: nothing, no message
  QTest::keyClick(f.ListView1, Qt::Key_Delete);
  EXPECT_TRUE(seams.messages.empty());
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(FormTest, RemovalsAreBlockedDuringASearchRun) {
  Form1& f = Form();
  const QString a = File("a.txt", "x"), b = File("b.txt", "x");
  f.FileList().AppendRows({a, b});
  f.Text1->setPlainText(QStringLiteral("x"));
  // The gate holds the workers, so the Delete key and "Clear List" below both arrive while the run
  // is still going.
  test::SearchGate gate(f);
  QSignalSpy finished(&f, &Form1::SearchRunFinished);
  f.PushButton1->click();
  Select(f, 0);
  QTest::keyClick(f.ListView1, Qt::Key_Delete);
  f.PushButton7->click();
  gate.Open();
  ASSERT_TRUE(finished.wait(60000));
  // Both files stay listed and both were searched, so each of them gave one result row.
  EXPECT_EQ(f.FileList().rowCount(), 2);
  EXPECT_EQ(f.Results().rowCount(), 2);
}
