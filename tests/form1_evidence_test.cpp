// Evidence in the window: the hit pane, the summary per phrase, the files
// without hits, the progress bar's counts, the menu entries and shortcuts.
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QTextDocument>
#include <QTreeView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <memory>
#include <QTextBlock>

#include "app/HitLinesPane.h"
#include "app/RunReportDialogs.h"
#include "support/FormFixture.h"

using namespace tessaly;
using test::FormTest;

namespace {

class EvidenceTest : public FormTest {
 protected:
  // Opens the pane on row (0-based) and waits for its answer.
  HitLinesPane& ShowRow(int row) {
    Form1& f = *form;
    if (!f.HitPane()) f.ShowHitLines();
    HitLinesPane& pane = *f.HitPane();
    QSignalSpy shown(&pane, &HitLinesPane::Shown);
    f.ListView2->setCurrentIndex(f.Results().index(row, 0));
    if (shown.isEmpty()) {
      EXPECT_TRUE(shown.wait(60000));
    }
    return pane;
  }
  // Re-reads the current row (the pane reads again on every selection).
  void Reselect(int row) {
    HitLinesPane& pane = *form->HitPane();
    form->ListView2->setCurrentIndex(QModelIndex());
    QSignalSpy shown(&pane, &HitLinesPane::Shown);
    form->ListView2->setCurrentIndex(form->Results().index(row, 0));
    if (shown.isEmpty()) {
      ASSERT_TRUE(shown.wait(60000));
    }
  }
  // The texts marked in the pane with the given colour of background.
  static QStringList Marked(const HitLinesPane& pane, const QColor& colour) {
    QStringList out;
    for (const QTextEdit::ExtraSelection& s : pane.Text()->extraSelections())
      if (s.format.background().color() == colour && s.cursor.hasSelection()) out << s.cursor.selectedText();
    return out;
  }
  static const QColor& RowHit() {
    static const QColor c(255, 213, 79);
    return c;
  }
};

}  // namespace

TEST_F(EvidenceTest, HitPaneShowsTheRowsLinesWithEveryPhraseMarkedAndFollowsTheSelection) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  const QString a = File("a.txt", "one\r\ntwo abc\nthree\rfour XYZ abc\nfive\nsix\nseven");
  f.FileList().AddFileRow(a);
  f.Text1->setPlainText(QStringLiteral("abc\nxyz"));
  RunSearch();
  ASSERT_EQ(f.Results().rowCount(), 3);  // abc: 2, 4; xyz: 4

  HitLinesPane& pane = ShowRow(0);
  EXPECT_TRUE(pane.isVisible());
  EXPECT_EQ(pane.Text()->toPlainText(), QStringLiteral("one\ntwo abc\nthree\nfour XYZ abc"));
  EXPECT_EQ(pane.Text()->LineNumbers(), (std::vector<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(Marked(pane, RowHit()), QStringList{"abc"});
  EXPECT_EQ(pane.Answer().lines[1].marks, (std::vector<HitMark>{{4, 3, 0, true}}));
  EXPECT_EQ(pane.Answer().lines[3].marks, (std::vector<HitMark>{{5, 3, 1, false}, {9, 3, 0, false}}));
  EXPECT_EQ(pane.StatusLabel()->text(), a + QStringLiteral(", line 2\nRead as UTF-8/Windows-1252."));
  EXPECT_EQ(pane.StatusLabel()->textFormat(), Qt::PlainText);

  ShowRow(2);  // the row of "xyz" on line 4
  EXPECT_EQ(pane.Text()->toPlainText(), QStringLiteral("two abc\nthree\nfour XYZ abc\nfive\nsix"));
  EXPECT_EQ(Marked(pane, RowHit()), QStringList{"XYZ"});
  EXPECT_EQ(pane.Text()->LineNumbers().front(), 2);

  // Fewer lines around the hit: stored under a key of the pane's own.
  QSignalSpy shown(&pane, &HitLinesPane::Shown);
  pane.ContextBox()->setValue(0);
  ASSERT_TRUE(shown.wait(60000));
  EXPECT_EQ(pane.Text()->toPlainText(), QStringLiteral("four XYZ abc"));
  EXPECT_EQ(QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).value("HitContextLines").toString(),
            QStringLiteral("0"));

  // No row: a plain word, no lines.
  f.PushButton6->click();  // "Clear Results"
  EXPECT_EQ(pane.StatusLabel()->text(), QStringLiteral("Select a result row to see its hit."));
  EXPECT_TRUE(pane.Text()->toPlainText().isEmpty());
}

TEST_F(EvidenceTest, HitPaneSaysWhenTheFileChangedOrVanished) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  const QString a = File("a.txt", "x\nthe abc line\ny");
  const QString w = File("w.txt", "start ABC\nxyz end");
  f.FileList().AppendRows({a, w});
  f.Text1->setPlainText(QStringLiteral("abc"));
  RunSearch();
  HitLinesPane& pane = ShowRow(0);
  EXPECT_EQ(pane.Answer().status, HitStatus::Fine);

  File("a.txt", "x\nthe line\ny");  // line 2 no longer holds the phrase
  Reselect(0);
  EXPECT_EQ(pane.Answer().status, HitStatus::Changed);
  EXPECT_EQ(pane.StatusLabel()->text(),
            a + QStringLiteral(", line 2\nLine 2 no longer holds \"abc\": the file has changed since the search."));
  EXPECT_EQ(pane.Text()->toPlainText(), QStringLiteral("x\nthe line\ny"));  // what is there now

  QFile::remove(a);
  Reselect(0);
  EXPECT_EQ(pane.StatusLabel()->text(),
            a + QStringLiteral(", line 2\nThe file is gone or cannot be read: File not found: ") + a);
  EXPECT_TRUE(pane.Text()->toPlainText().isEmpty());

  // Whole-file mode: the first hit, shown whole across its lines.
  f.Check1->setChecked(false);
  f.Text1->setPlainText(QStringLiteral("abc\nXYZ"));
  RunSearch();
  ASSERT_EQ(f.Results().rowCount(), 1);
  ShowRow(0);
  EXPECT_EQ(pane.StatusLabel()->text(), w + QStringLiteral(", first hit\nRead as UTF-8/Windows-1252."));
  EXPECT_EQ(pane.Text()->toPlainText(), QStringLiteral("start ABC\nxyz end"));
  EXPECT_EQ(Marked(pane, RowHit()), (QStringList{"ABC", "xyz"}));
}

TEST_F(EvidenceTest, HitPaneReadsAHugeOneLineFileOffTheWindowThread) {
  Form1& f = Form();
  // 200 MB on one line (sparse: zero bytes), the phrase near its end.
  const QString path = dir.path() + QStringLiteral("/huge.bin");
  const qint64 size = qint64(200) << 20;
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    ASSERT_TRUE(file.seek(size - 1000));
    ASSERT_EQ(file.write("needle"), 6);
  }
  const int first = f.Results().AddPhrases({{QStringLiteral("NEEDLE")}, true, false});
  const FileHits hits{1};
  f.Results().RebuildColumns(true);
  f.Results().AppendFileHits({{path, &hits}}, first);

  f.ShowHitLines();
  HitLinesPane& pane = *f.HitPane();
  QSignalSpy shown(&pane, &HitLinesPane::Shown);
  f.ListView2->setCurrentIndex(f.Results().index(0, 0));
  // The selection has returned before the file is read: the window is free.
  EXPECT_TRUE(pane.Reading());
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_TRUE(pane.StatusLabel()->text().endsWith(QStringLiteral("Reading...")));
  ASSERT_TRUE(shown.wait(120000));
  ASSERT_EQ(pane.Answer().status, HitStatus::Fine);
  ASSERT_EQ(pane.Answer().lines.size(), 1u);
  const HitLine& line = pane.Answer().lines[0];
  EXPECT_EQ(line.cutBefore, size - 1000 - kHitLead);
  EXPECT_EQ(line.cutBefore + line.text.size() + line.cutAfter, size);
  // Cut marks around the shown part; zero bytes as their picture.
  EXPECT_EQ(line.cutAfter, 0);  // the shown part runs to the end of the file
  const QString shownText = pane.Text()->toPlainText();
  EXPECT_TRUE(shownText.startsWith(QStringLiteral("[209,713,900 characters cut] \u2400\u2400")))
      << shownText.left(60).toStdString();
  EXPECT_TRUE(shownText.endsWith(QStringLiteral("\u2400")));
  EXPECT_EQ(Marked(pane, RowHit()), QStringList{"needle"});
}

TEST_F(EvidenceTest, PhraseSummaryCountsPhrasesFoundNowhereFirstCopiesAndSaves) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  f.FileList().AppendRows({File("a.txt", "abc\nabc xyz"), File("b.txt", "xyz"), File("c.txt", "nothing")});
  f.Text1->setPlainText(QStringLiteral("abc\nmissing\nxyz\n"));
  seams.questionAnswers = {true};  // the empty phrase is searched too
  RunSearch();
  ASSERT_EQ(seams.questions.size(), 1u);
  seams.questions.clear();
  f.ShowPhraseSummary();
  PhraseSummaryDialog* dialog = f.PhraseSummary();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->Headline()->text(),
            QStringLiteral("The run searched all 3 files of its list.\n1 of 4 phrases found nowhere: listed first."));
  const QAbstractItemModel* table = dialog->Table()->model();
  ASSERT_EQ(table->rowCount(), 4);
  const QStringList column0 = {"missing", "abc", "xyz", "(empty phrase)"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(table->index(r, 0).data().toString(), column0[r]) << r;
  EXPECT_TRUE(table->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(table->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(table->index(1, 1).data().toString(), QStringLiteral("1"));
  EXPECT_EQ(table->index(1, 2).data().toString(), QStringLiteral("2"));
  // Each phrase opens to its files, with their rows' lines.
  const QModelIndex abc = table->index(1, 0), xyz = table->index(2, 0);
  ASSERT_EQ(table->rowCount(abc), 1);
  EXPECT_EQ(table->index(0, 0, abc).data().toString(), dir.filePath("a.txt"));
  EXPECT_EQ(table->index(0, 2, abc).data().toString(), QStringLiteral("2"));
  EXPECT_EQ(table->index(0, 3, abc).data().toString(), QStringLiteral("1, 2"));
  ASSERT_EQ(table->rowCount(xyz), 2);
  EXPECT_EQ(table->index(1, 0, xyz).data().toString(), dir.filePath("b.txt"));
  EXPECT_EQ(table->rowCount(table->index(0, 0)), 0);  // found nowhere
  EXPECT_EQ(table->rowCount(table->index(0, 0, abc)), 0);

  const QString expected = QStringLiteral(
      "Phrase\tFiles with a hit\tRows\r\nmissing\t0\t0\r\nabc\t1\t2\r\nxyz\t2\t2\r\n\t3\t4\r\n");
  QTest::mouseClick(dialog->CopyButton(), Qt::LeftButton);
  EXPECT_EQ(seams.clipboard, expected);

  const QString saved = dir.path() + QStringLiteral("/summary.txt");
  seams.saveAnswers = {saved};
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), expected.toUtf8());
  file.close();
  EXPECT_EQ(seams.MessageTexts().last(), QStringLiteral("Done."));
  EXPECT_TRUE(seams.questions.empty());
  // An existing file is replaced only after Yes.
  File("summary.txt", "keep");
  seams.saveAnswers = {saved};
  seams.questionAnswers = {false};
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  ASSERT_EQ(seams.questions.size(), 1u);
  // The file named as the platform writes paths.
  EXPECT_EQ(seams.questions[0].text,
            QStringLiteral("Are you sure you wish to overwrite ") + QDir::toNativeSeparators(saved) + " ?");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("keep"));
  file.close();
  // Cancel in the dialog writes nothing.
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  EXPECT_EQ(seams.questions.size(), 1u);
}

TEST_F(EvidenceTest, FilesWithoutHitsAfterAFullRunAndAfterStop) {
  Form1& f = Form();
  const QString a = File("a.txt", "hit"), b = File("b.txt", "none"), d = File("d.txt", "none either");
  const QString missing = dir.path() + QStringLiteral("/missing.txt");
  f.FileList().AppendRows({a, b, missing, d});
  f.Text1->setPlainText(QStringLiteral("hit"));
  RunSearch();
  f.ShowFilesWithoutHits();
  FilesWithoutHitsDialog* dialog = f.FilesWithoutHits();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Paths(), (QStringList{b, d}));
  EXPECT_EQ(dialog->List()->model()->rowCount(), 2);
  EXPECT_EQ(dialog->List()->model()->index(1, 0).data().toString(), d);
  ASSERT_EQ(dialog->Unreadable()->rowCount(), 1);  // apart, with the reason
  EXPECT_EQ(dialog->Unreadable()->item(0, 0)->text(), missing);
  EXPECT_EQ(dialog->Unreadable()->item(0, 1)->text(), QStringLiteral("File not found: ") + missing);
  EXPECT_EQ(dialog->Headline()->text(),
            QStringLiteral("The run searched all 4 files of its list.\n2 files of the 4 searched gave no row; 1 could "
                           "not be read."));
  QTest::mouseClick(dialog->CopyButton(), Qt::LeftButton);
  EXPECT_EQ(seams.clipboard, b + "\r\n" + d + "\r\n");

  // "Use As File List": asks first, and does nothing while the window is busy.
  seams.questionAnswers = {false};
  QTest::mouseClick(dialog->UseButton(), Qt::LeftButton);
  ASSERT_EQ(seams.questions.size(), 1u);
  EXPECT_EQ(seams.questions[0].text, QStringLiteral("Replace the file list with the 2 files without hits?"));
  EXPECT_EQ(seams.questions[0].title, QStringLiteral("Tessaly"));
  EXPECT_EQ(f.FileList().rowCount(), 4);
  f.SetBusy(true);
  QTest::mouseClick(dialog->UseButton(), Qt::LeftButton);
  EXPECT_EQ(seams.questions.size(), 1u);
  f.SetBusy(false);
  seams.questionAnswers = {true};
  QTest::mouseClick(dialog->UseButton(), Qt::LeftButton);
  EXPECT_EQ(f.FileList().Paths(), (QStringList{b, d}));

  // Stopped after the first file: only what was searched is listed.
  f.FileList().Clear();
  f.FileList().AppendRows({b, a, d});
  test::SearchGate gate(f);
  QSignalSpy finished(&f, &Form1::SearchRunFinished);
  f.PushButton1->click();
  gate.WaitForWorkers(2);
  QTest::mouseClick(f.PushButton1, Qt::LeftButton);  // "Stop" while b.txt is read
  gate.Open();
  ASSERT_TRUE(finished.wait(60000));
  f.ShowFilesWithoutHits();
  EXPECT_EQ(dialog->Paths(), QStringList{b});
  EXPECT_EQ(dialog->Headline()->text(),
            QStringLiteral("The run was stopped after file 1 of 3: ") + b +
                QStringLiteral("\n1 file of the 1 searched gave no row; 0 could not be read."));
  EXPECT_FALSE(dialog->Unreadable()->isVisibleTo(dialog));
  f.ShowPhraseSummary();
  EXPECT_TRUE(f.PhraseSummary()->Headline()->text().startsWith(
      QStringLiteral("The run was stopped after file 1 of 3: ") + b + QLatin1Char('\n')));
}

TEST_F(EvidenceTest, ProgressBarToolTipCountsTheRun) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  f.FileList().AppendRows({File("a.txt", "abc\nabc"), File("b.txt", "none"), dir.path() + QStringLiteral("/gone")});
  f.Text1->setPlainText(QStringLiteral("abc"));
  EXPECT_TRUE(f.ProgressBar1->toolTip().isEmpty());
  RunSearch();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^2 rows in 1 of 3 files; 1 unreadable; \\d+\\.\\d\\d s$"))
                  .match(f.ProgressBar1->toolTip())
                  .hasMatch())
      << f.ProgressBar1->toolTip().toStdString();
  EXPECT_EQ(f.ProgressBar1->text(), QStringLiteral("Progress Bar"));  // the bar's own text stays
}

TEST_F(EvidenceTest, MenuEntriesShortcutsAndNoNewKeyUntilAsked) {
  Form1& f = Form();
  const QStringList keysAtStart = QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).allKeys();
  QMenu menu;
  f.AddRunReportActions(&menu);
  QStringList texts;
  for (QAction* a : menu.actions()) texts << a->text() + QLatin1Char('|') + a->shortcut().toString();
  EXPECT_EQ(texts, (QStringList{"Show Hit Lines|F3", "Phrase Summary...|Ctrl+R", "Files Without Hits...|"}));
  const std::unique_ptr<QMenu> listMenu(f.ResultListMenu(-1));
  EXPECT_EQ(listMenu->actions().mid(listMenu->actions().size() - 3), menu.actions());  // the result list's menu ends with them
  EXPECT_EQ(f.HitPane(), nullptr);  // nothing is made before it is asked for

  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  QTest::keyClick(f.ListView2, Qt::Key_F3);
  ASSERT_NE(f.HitPane(), nullptr);
  EXPECT_TRUE(f.HitPane()->isVisible());
  EXPECT_EQ(f.HitPane()->StatusLabel()->text(), QStringLiteral("Select a result row to see its hit."));
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  QTest::keyClick(f.Text1, Qt::Key_R, Qt::ControlModifier);
  ASSERT_NE(f.PhraseSummary(), nullptr);
  EXPECT_EQ(f.PhraseSummary()->Headline()->text(), QStringLiteral("No search has been run yet."));
  EXPECT_FALSE(f.PhraseSummary()->CopyButton()->isEnabled());
  menu.actions()[2]->trigger();
  ASSERT_NE(f.FilesWithoutHits(), nullptr);
  EXPECT_FALSE(f.FilesWithoutHits()->UseButton()->isEnabled());
  // The main window is as it was; no key was written.
  EXPECT_EQ(f.width(), f.Twips(15960));
  EXPECT_EQ(QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).allKeys(), keysAtStart);
}

// The review's case: the reports are filled anew when a run starts and when
// it ends, so "Use As File List" takes the files of the run on display.
TEST_F(EvidenceTest, ReportsFollowEveryRunAndUseAsFileListTakesTheShownRun) {
  Form1& f = Form();
  const QString a = File("a.txt", "hit"), b = File("b.txt", "none"), c = File("c.txt", "none");
  f.FileList().AppendRows({a, b, c});
  f.Text1->setPlainText(QStringLiteral("hit"));
  RunSearch();
  f.ShowFilesWithoutHits();
  FilesWithoutHitsDialog* without = f.FilesWithoutHits();
  EXPECT_EQ(without->Paths(), (QStringList{b, c}));

  // A second run, held at its first file: both reports say it is running,
  // the summary opened only now as well.
  f.Text1->setPlainText(QStringLiteral("nothing"));
  {
    test::SearchGate gate(f);
    QSignalSpy finished(&f, &Form1::SearchRunFinished);
    f.PushButton1->click();
    gate.WaitForWorkers(1);
    f.ShowPhraseSummary();
    const QString running = QStringLiteral("The search is still running: 0 of 3 files searched so far.");
    EXPECT_TRUE(without->Headline()->text().startsWith(running)) << without->Headline()->text().toStdString();
    EXPECT_TRUE(without->Paths().isEmpty());
    EXPECT_TRUE(f.PhraseSummary()->Headline()->text().startsWith(running));
    // Refused while the run goes on, with a word why (the button is greyed
    // out; the handler is called as a shortcut would).
    f.FilesWithoutHits_UseAsFileList();
    EXPECT_EQ(seams.MessageTexts().last(),
              QStringLiteral("The search is still running: its files without hits are known once it has ended."));
    EXPECT_TRUE(seams.questions.empty());
    gate.Open();
    ASSERT_TRUE(finished.wait(60000));
  }
  // Final before "Done.": the new run's files, in list order.
  EXPECT_EQ(seams.MessageTexts().last(), QStringLiteral("Done."));
  EXPECT_EQ(without->Paths(), (QStringList{a, b, c}));
  EXPECT_TRUE(without->Headline()->text().startsWith(QStringLiteral("The run searched all 3 files of its list.")));
  EXPECT_EQ(f.PhraseSummary()->Headline()->text(),
            QStringLiteral("The run searched all 3 files of its list.\n1 of 1 phrase found nowhere: listed first."));
  seams.questionAnswers = {true};
  QTest::mouseClick(without->UseButton(), Qt::LeftButton);
  EXPECT_EQ(f.FileList().Paths(), (QStringList{a, b, c}));
}

TEST_F(EvidenceTest, AReopenedSummaryStartsAtItsTop) {
  Form1& f = Form();
  f.Check1->setChecked(true);  // one phrase a line
  f.FileList().AppendRows({File("a.txt", "p10 p11 p12")});
  QStringList phrases;
  for (int i = 0; i < 120; ++i) phrases << QStringLiteral("p%1").arg(i + 10);
  f.Text1->setPlainText(phrases.join(QLatin1Char('\n')));
  RunSearch();
  f.ShowPhraseSummary();
  PhraseSummaryDialog* dialog = f.PhraseSummary();
  QAbstractItemView* view = dialog->Table();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  QCoreApplication::processEvents();
  view->scrollToBottom();
  view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 1, 0));
  ASSERT_GT(view->verticalScrollBar()->value(), 0)
      << view->model()->rowCount() << " rows, viewport " << view->viewport()->height() << ", maximum "
      << view->verticalScrollBar()->maximum() << ", visible " << view->isVisible();
  dialog->close();
  f.ShowPhraseSummary();
  QCoreApplication::processEvents();
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  EXPECT_EQ(view->currentIndex().row(), 0);
  EXPECT_EQ(view->currentIndex().data().toString(), QStringLiteral("p13"));  // found nowhere: first
}

namespace {

// The details as the result list gives them: for each phrase, in the
// summary's order, its rows in list order (one line with no file for a
// phrase without rows).
QString DetailsFromRows(Form1& f) {
  const ResultModel& rows = f.Results();
  QString text = QStringLiteral("Phrase\tFile\tLine\r\n");
  for (const PhraseSummaryLine& line : PhraseSummaryLines(f.LastRun())) {
    bool any = false;
    for (int r = 0; r < rows.rowCount(); ++r) {
      if (rows.PhraseOf(r) < 0 || rows.PlaceInSearch(rows.PhraseOf(r)) != line.phrase) continue;
      any = true;
      text += TabSeparatedCell(line.text) + QLatin1Char('\t') + TabSeparatedCell(rows.PathOf(r)) + QLatin1Char('\t') +
              (rows.HasLineColumn() ? QString::number(rows.LineOf(r)) : QString()) + QStringLiteral("\r\n");
    }
    if (!any) text += TabSeparatedCell(line.text) + QStringLiteral("\t\t\r\n");
  }
  return text;
}

}  // namespace

// Both modes through the real window: "Copy Details", "Save Details As..."
// and "Save Details As Workbook..." give what the result rows say.
TEST_F(EvidenceTest, DetailsOfTheSummaryEqualTheResultRowsInBothModes) {
  Form1& f = Form();
  f.FileList().AppendRows({File("a.txt", "abc\nxyz ABC\nabc"), File("b.txt", "none"), File("c\tz.txt", "xyz")});
  for (const bool lineMode : {true, false}) {
    SCOPED_TRACE(lineMode);
    f.PushButton6->click();  // "Clear Results": the list holds this run alone
    f.Check1->setChecked(lineMode);
    f.Text1->setPlainText(lineMode ? QStringLiteral("abc\nnowhere\nxyz") : QStringLiteral("xyz"));
    RunSearch();
    f.ShowPhraseSummary();
    PhraseSummaryDialog* dialog = f.PhraseSummary();
    const QString reference = DetailsFromRows(f);
    ASSERT_GT(reference.count(QStringLiteral("\r\n")), 2);
    QTest::mouseClick(dialog->CopyDetailsButton(), Qt::LeftButton);
    EXPECT_EQ(seams.clipboard, reference);
    const QString saved = dir.path() + (lineMode ? QStringLiteral("/details-l.txt") : QStringLiteral("/details-w.txt"));
    seams.saveAnswers = {saved};
    QTest::mouseClick(dialog->SaveDetailsButton(), Qt::LeftButton);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), reference.toUtf8());
    EXPECT_EQ(seams.MessageTexts().last(), QStringLiteral("Done."));
    // The workbook: a real .xlsx where asked, with the filter offered.
    const QString book = dir.path() + QStringLiteral("/details.xlsx");
    seams.saveAnswers = {book};
    seams.questionAnswers = {true};  // replaces the first run's
    QTest::mouseClick(dialog->SaveWorkbookButton(), Qt::LeftButton);
    EXPECT_EQ(seams.dialogFilters.back(), QStringLiteral("Excel Workbook (*.xlsx)"));
    QFile workbook(book);
    ASSERT_TRUE(workbook.open(QIODevice::ReadOnly));
    EXPECT_TRUE(workbook.read(2) == "PK");
    EXPECT_TRUE(seams.errors.empty()) << ErrorTexts().join('\n').toStdString();
  }
}

TEST_F(EvidenceTest, F3InTheSummaryOpensTheHitPaneOnThePhraseOrFile) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  const QString a = File("a.txt", "one\nxyz\nthree"), b = File("b.txt", "1\n2\n3\n4 xyz");
  f.FileList().AppendRows({a, b});
  f.Text1->setPlainText(QStringLiteral("nowhere\nxyz"));
  RunSearch();
  f.show();
  f.ShowPhraseSummary();
  PhraseSummaryDialog* dialog = f.PhraseSummary();
  QTreeView* tree = dialog->Table();
  const QModelIndex xyz = tree->model()->index(1, 0);
  // The summary's own F3, through the keyboard the first time; after that
  // through its action, since the pane, once shown, may hold the activation.
  QAction* f3 = nullptr;
  for (QAction* a : dialog->actions())
    if (a->shortcut() == QKeySequence(Qt::Key_F3)) f3 = a;
  ASSERT_NE(f3, nullptr);
  auto pressF3 = [&](const QModelIndex& at) {
    tree->setCurrentIndex(at);
    std::unique_ptr<QSignalSpy> shown;
    if (f.HitPane()) {
      shown = std::make_unique<QSignalSpy>(f.HitPane(), &HitLinesPane::Shown);
      f3->trigger();
    } else {
      dialog->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
      QTest::keyClick(tree, Qt::Key_F3);
      ASSERT_NE(f.HitPane(), nullptr);
      shown = std::make_unique<QSignalSpy>(f.HitPane(), &HitLinesPane::Shown);
    }
    if (shown->isEmpty() && f.HitPane()->Reading()) {
      ASSERT_TRUE(shown->wait(60000));
    }
  };
  pressF3(tree->model()->index(1, 0, xyz));  // the second file: b.txt, line 4
  EXPECT_TRUE(f.HitPane()->isVisible());
  EXPECT_EQ(f.HitPane()->StatusLabel()->text(), b + QStringLiteral(", line 4\nRead as UTF-8/Windows-1252."));
  EXPECT_EQ(Marked(*f.HitPane(), RowHit()), QStringList{"xyz"});
  pressF3(xyz);  // the phrase: its first file
  EXPECT_TRUE(f.HitPane()->StatusLabel()->text().startsWith(a + QStringLiteral(", line 2\n")));
  pressF3(tree->model()->index(0, 0));  // found nowhere: said so
  EXPECT_EQ(f.HitPane()->StatusLabel()->text(), QStringLiteral("The phrase was found in no file of the run: nowhere"));
}

// Text from the user is never taken as markup: a phrase's tool tip shows it
// as typed.
TEST_F(EvidenceTest, PhraseToolTipsShowThePhraseAsTyped) {
  Form1& f = Form();
  const QString phrase = QStringLiteral("<b>bold</b> & <img src=x>");
  f.FileList().AppendRows({File("<i>a</i>.txt", "x <b>bold</b> & <img src=x> y")});
  f.Check1->setChecked(true);
  f.Text1->setPlainText(phrase + QStringLiteral("\n<h1>nowhere"));
  RunSearch();
  f.ShowPhraseSummary();
  const QAbstractItemModel* model = f.PhraseSummary()->Table()->model();
  auto rendered = [](const QVariant& tip) {
    QTextDocument document;
    document.setHtml(tip.toString());
    return document.toPlainText();
  };
  EXPECT_EQ(rendered(model->index(1, 0).data(Qt::ToolTipRole)), phrase);
  EXPECT_EQ(rendered(model->index(0, 0).data(Qt::ToolTipRole)), QStringLiteral("<h1>nowhere\nFound nowhere"));
  EXPECT_EQ(rendered(model->index(0, 0, model->index(1, 0)).data(Qt::ToolTipRole)), dir.filePath("<i>a</i>.txt"));
}

// The hourglass marks the main window only: the hit pane and the reports
// keep their own pointers while it is busy.
TEST_F(EvidenceTest, TheHourglassStaysOnTheMainWindow) {
  Form1& f = Form();
  f.ShowHitLines();
  QWidget* text = f.HitPane()->Text()->viewport();
  const Qt::CursorShape own = text->cursor().shape();
  ASSERT_NE(own, Qt::WaitCursor);
  f.SetBusy(true);
  EXPECT_EQ(text->cursor().shape(), own);
  EXPECT_EQ(f.Text1->viewport()->cursor().shape(), Qt::WaitCursor);  // the search box has a pointer of its own
  f.SetBusy(false);
  EXPECT_EQ(text->cursor().shape(), own);
}

TEST_F(EvidenceTest, KeepAndRemoveRowsFromTheSummarysMenu) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  f.FileList().AppendRows({File("a.txt", "abc\nxyz")});
  f.Text1->setPlainText(QStringLiteral("abc\nxyz"));
  RunSearch();
  f.ShowPhraseSummary();
  PhraseSummaryDialog* dialog = f.PhraseSummary();
  dialog->Table()->setCurrentIndex(dialog->Table()->model()->index(1, 0));  // xyz
  std::unique_ptr<QMenu> menu(dialog->ContextMenu());
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(texts, (QStringList{"Show Hit Lines", "-", "Keep Rows of This Phrase", "Remove Rows of This Phrase"}));
  menu->actions()[3]->trigger();  // "Remove Rows of This Phrase"
  ASSERT_EQ(f.Results().rowCount(), 1);
  EXPECT_EQ(f.Results().LineOf(0), 1);
  menu->actions()[2]->trigger();  // "Keep Rows of This Phrase": none of xyz left
  EXPECT_EQ(f.Results().rowCount(), 0);
  EXPECT_FALSE(f.IsBusy());
}
