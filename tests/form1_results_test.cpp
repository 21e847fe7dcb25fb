#include <sys/resource.h>

#include <QDir>
#include <QProcess>
#include <QMenu>
#include <QTest>
#include <csignal>

#include "common/ErrorText.h"
#include "results/Workbook.h"
#include "support/FileSizeLimit.h"
#include "support/FormFixture.h"

using namespace tessaly;
using test::FormTest;

namespace {

const QString kDone = QStringLiteral("Done.");

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class ResultsFormTest : public FormTest {
 protected:
  // Line numbers on; rows given as (path, line); the listed rows checked.
  Form1& WithResults(const std::vector<ResultRow>& rows) {
    Form1& f = Form();
    f.Check1->setChecked(true);
    f.Results().AppendRows(rows);
    return f;
  }
  void Check(Form1& f, int row) {
    // What a click on the row's check box does.
    f.Results().setData(f.Results().index(row, 0), Qt::Checked, Qt::CheckStateRole);
  }
  // Clicks "Save Results As Excel File" and waits until its workbook is
  // written and handed on.
  void Export(Form1& f) {
    QSignalSpy finished(&f, &Form1::WorkbookExportFinished);
    f.PushButton14->click();
    if (f.WorkbookExportRunning()) {
      ASSERT_TRUE(finished.wait(120000));
    }
  }
  QStringList ResultPaths() {
    QStringList out;
    for (const ResultRow& r : form->Results().Rows()) out << r.path;
    return out;
  }
};

}  // namespace

// ---- Row filters ---------------------------------------------------------------

TEST_F(ResultsFormTest, EachFilterButtonAsksAndNarrowsItsOwnList) {
  const QString containing = QStringLiteral("Remove entries containing: ");
  const QString notContaining = QStringLiteral("Remove entries not containing: ");
  struct Case {
    const char* button;
    QString prompt;
    QStringList files, results;  // after filtering by "X"
  } cases[] = {
      {"PushButton9", containing, {"/a", "/c"}, {"/a", "/bx", "/c"}},
      {"PushButton10", notContaining, {"/bx"}, {"/a", "/bx", "/c"}},
      {"PushButton11", notContaining, {"/a", "/bx", "/c"}, {"/bx"}},
      {"PushButton17", containing, {"/a", "/bx", "/c"}, {"/a", "/c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    seams = {};
    form.reset();
    Form1& f = WithResults({{"/a", 1}, {"/bx", 2}, {"/c", 3}});
    f.FileList().AppendRows({"/a", "/bx", "/c"});
    seams.inputAnswers = {QStringLiteral("X")};
    f.findChild<QPushButton*>(c.button)->click();
    ASSERT_EQ(seams.inputs.size(), 1u);
    EXPECT_EQ(seams.inputs[0].text, c.prompt);
    EXPECT_EQ(seams.inputs[0].title, f.AppTitle());
    EXPECT_EQ(seams.inputDefaults[0], QString());
    EXPECT_EQ(f.FileList().Paths(), c.files);
    EXPECT_EQ(ResultPaths(), c.results);
    EXPECT_FALSE(f.IsBusy());
    EXPECT_TRUE(seams.messages.empty());  // nothing is said when done
    EXPECT_TRUE(seams.errors.empty());
  }
}

TEST_F(ResultsFormTest, CancelledFilterChangesNothingAndLeavesThePointer) {
  Form1& f = WithResults({{"/a", 1}});
  f.FileList().AppendRows({"/a"});
  f.SetBusy(true);
  for (auto* button : {f.PushButton9, f.PushButton10, f.PushButton11, f.PushButton17}) button->click();
  EXPECT_EQ(seams.inputs.size(), 4u);
  EXPECT_EQ(f.FileList().rowCount(), 1);
  EXPECT_EQ(f.Results().rowCount(), 1);
  EXPECT_TRUE(f.IsBusy());
  EXPECT_TRUE(seams.messages.empty());
}

// ---- Save results as a text file -------------------------------------------------

TEST_F(ResultsFormTest, SaveWritesEveryRowWithCrLfAndSaysDone) {
  const QString odd = QStringLiteral("/tmp/Grüße/Жук.txt");
  Form1& f = WithResults({{"/d/f.txt", 2}, {"/d/f.txt", 5}, {odd, 9}});
  Check(f, 1);  // the checked flag does not matter here
  const QString name = dir.filePath(QStringLiteral("results"));  // typed without extension
  seams.saveAnswers = {name};
  bool busyDuringWrite = false;
  seams.duringYield = [&](int) { busyDuringWrite = f.IsBusy() && f.cursor().shape() == Qt::WaitCursor; };
  f.PushButton2->click();
  EXPECT_EQ(seams.dialogTitles, std::vector<QString>{"Save"});
  EXPECT_EQ(seams.dialogFilters, std::vector<QString>{"Text Files (*.txt);;All Files (*)"});
  EXPECT_TRUE(seams.questions.empty());  // a new file: no question
  EXPECT_EQ(ReadAll(name), QByteArray("/d/f.txt\r\n/d/f.txt\r\n/tmp/Gr\xC3\xBC\xC3\x9F" "e/\xD0\x96\xD1\x83\xD0\xBA.txt\r\n"));
  EXPECT_EQ(seams.MessageTexts(), QStringList{kDone});
  EXPECT_TRUE(busyDuringWrite);
  EXPECT_FALSE(f.IsBusy());
  EXPECT_EQ(f.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ResultsFormTest, SaveAsksBeforeOverwritingAndNoKeepsTheFile) {
  Form1& f = WithResults({{"/x", 1}});
  const QString name = File("old.txt", "old content");
  seams.saveAnswers = {name, name};
  seams.questionAnswers = {false, true};
  f.PushButton2->click();
  EXPECT_EQ(ReadAll(name), QByteArray("old content"));
  EXPECT_TRUE(seams.messages.empty());
  f.PushButton2->click();
  EXPECT_EQ(ReadAll(name), QByteArray("/x\r\n"));
  ASSERT_EQ(seams.questions.size(), 2u);
  // The dialog answers with "/" on every platform; the question names the file natively.
  EXPECT_EQ(seams.questions[0].text,
            QStringLiteral("Are you sure you wish to overwrite ") + QDir::toNativeSeparators(name) + QStringLiteral(" ?"));
  EXPECT_EQ(seams.questions[0].title, f.AppTitle());
  EXPECT_EQ(seams.MessageTexts(), QStringList{kDone});
}

TEST_F(ResultsFormTest, SaveCancelledOrEmptyList) {
  Form1& f = Form();
  f.PushButton2->click();  // Cancel: nothing at all
  EXPECT_TRUE(seams.messages.empty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  const QString name = dir.filePath(QStringLiteral("empty.txt"));
  seams.saveAnswers = {name};
  f.PushButton2->click();  // an empty list gives an empty file
  EXPECT_TRUE(QFile::exists(name));
  EXPECT_EQ(ReadAll(name), QByteArray());
  EXPECT_EQ(seams.MessageTexts(), QStringList{kDone});
}

TEST_F(ResultsFormTest, FailedSaveShowsOneBoxNoDoneAndKeepsWhatWasThere) {
  Form1& f = WithResults({{"/a", 1}, {"/b", 2}, {"/c", 3}});
  // A folder of that name: the file cannot even be started.
  const QString folder = dir.filePath(QStringLiteral("taken.txt"));
  test::WriteFile(folder, QStringLiteral("inside"), "kept");
  seams.saveAnswers = {folder};
  seams.questionAnswers = {true};
  f.PushButton2->click();
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_EQ(seams.errors[0].title, QStringLiteral("Application Error"));
  EXPECT_EQ(seams.errors[0].text,
            StandardErrorText(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(folder) +
                                  QStringLiteral(": a folder has that name"),
                              QStringLiteral("in Varrow2021/08/31.Form1.PushButton2_Click "), 130));
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/inside")), QByteArray("kept"));

  // A disk that fills up while writing: the old file stays whole.
  const QString old = File("old.txt", "old results\r\n");
  std::vector<ResultRow> many(5000, ResultRow{QStringLiteral("/a/rather/long/path/to/some/file.txt"), 1});
  f.Results().AppendRows(many);
  seams.saveAnswers = {old};
  seams.questionAnswers = {true};
  {
    test::FileSizeLimit limit(4096);
    f.PushButton2->click();
  }
  ASSERT_EQ(seams.errors.size(), 2u);
  EXPECT_EQ(seams.errors[1].text,
            StandardErrorText(QStringLiteral("Cannot write ") + old + QStringLiteral(": File too large"),
                              QStringLiteral("in Varrow2021/08/31.Form1.PushButton2_Click "), 136));
  EXPECT_EQ(ReadAll(old), QByteArray("old results\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.txt"});  // no temporary left behind

  EXPECT_TRUE(seams.messages.empty());  // never "Done." after a failure
  EXPECT_FALSE(f.IsBusy());
}

// ---- Copy results to the clipboard ---------------------------------------------

TEST_F(ResultsFormTest, CopyPutsTheCheckedRowsTableAndShowsTheMessage) {
  const QString message = QStringLiteral(
      "Results have been copied to the clipboard.\r\rClick a text area where you normally type and press Ctrl+V "
      "to paste the clipboard.");
  Form1& f = Form();
  seams.clipboard = QStringLiteral("held before");
  f.PushButton8->click();  // empty list: the clipboard keeps what it held
  EXPECT_EQ(seams.clipboard, QStringLiteral("held before"));
  EXPECT_FALSE(seams.clipboardSet);

  WithResults({{"c:\\a.txt", 7}, {"/unchecked/and/longest", 3}, {"c:\\bb\\c.txt", 12}});
  f.PushButton8->click();  // rows, none checked: the clipboard keeps what it held, and the user is told why
  EXPECT_EQ(seams.clipboard, QStringLiteral("held before"));
  EXPECT_EQ(seams.clipboardAttempts, 0);

  Check(f, 0);
  Check(f, 2);
  f.PushButton8->click();
  EXPECT_EQ(seams.clipboard, QStringLiteral("c:\\a.txt              \t7\r\nc:\\bb\\c.txt           \t12\r\n"));
  const QString noneChecked =
      QStringLiteral("No result rows are checked. Check the rows to copy (right-click, Check All).");
  EXPECT_EQ(seams.MessageTexts(), (QStringList{message, noneChecked, message}));
  EXPECT_EQ(seams.messages[0].title, f.AppTitle());
  EXPECT_EQ(seams.messages[1].title, f.AppTitle());
  EXPECT_TRUE(seams.errors.empty());
}

// A clipboard held by another program: the retries reach it once it is
// free; when it never is, the user hears so and never "copied".
TEST_F(ResultsFormTest, CopyRetriesAndSaysSoWhenTheClipboardStaysHeld) {
  Form1& f = WithResults({{"/a", 1}});
  Check(f, 0);
  seams.clipboardFailures = 999;
  f.PushButton8->click();
  EXPECT_EQ(seams.clipboard, QStringLiteral("/a\t1\r\n"));
  EXPECT_EQ(seams.clipboardAttempts, 1000);
  ASSERT_EQ(seams.messages.size(), 1u);
  EXPECT_TRUE(seams.messages[0].text.startsWith(QStringLiteral("Results have been copied")));

  seams.clipboard = QStringLiteral("held before");
  seams.clipboardFailures = -1;
  seams.clipboardAttempts = 0;
  f.PushButton8->click();
  EXPECT_EQ(seams.clipboardAttempts, 1000);
  ASSERT_EQ(seams.messages.size(), 2u);
  EXPECT_EQ(seams.messages[1].text,
            QStringLiteral("The results could not be put on the clipboard: another program may be holding it.\r\r"
                           "Please try again in a moment."));
  EXPECT_TRUE(seams.errors.empty());
}

// ---- Save results as an Excel workbook -------------------------------------------

TEST_F(ResultsFormTest, WithoutASpreadsheetProgramTwoMessagesThenTheOfferOfAFile) {
  Form1& f = WithResults({{"/a", 1}});
  Check(f, 0);
  seams.spreadsheet = false;
  f.PushButton14->click();  // No to the offer
  EXPECT_EQ(seams.MessageTexts(),
            (QStringList{"Excel is not installed on this computer. You need to have it installed to use this "
                         "software without error.",
                         "Excel is not installed on this computer. You need to have it installed to use this "
                         "feature."}));
  EXPECT_EQ(seams.messages[1].title, f.AppTitle());
  ASSERT_EQ(seams.questions.size(), 1u);
  EXPECT_EQ(seams.questions[0].text, QStringLiteral("Save the results as an Excel workbook file instead?"));
  EXPECT_EQ(seams.questions[0].title, f.AppTitle());
  EXPECT_TRUE(seams.dialogTitles.empty());
  EXPECT_TRUE(seams.spreadsheetsOpened.empty());
  EXPECT_FALSE(f.IsBusy());
  EXPECT_FALSE(f.WorkbookExportRunning());
}

TEST_F(ResultsFormTest, WithoutASpreadsheetProgramYesSavesTheWorkbookWhereTheUserSays) {
  Form1& f = WithResults({{"/a", 1}, {"/b", 2}, {"=c", 3}});
  Check(f, 0);
  Check(f, 2);
  seams.spreadsheet = false;
  const QString name = File("results.xlsx", "old");
  seams.questionAnswers = {true, false, true, true};
  seams.saveAnswers = {name, name};
  Export(f);  // Yes, then No to replacing the file
  ASSERT_EQ(seams.questions.size(), 2u);
  EXPECT_EQ(seams.questions[1].text,
            QStringLiteral("Are you sure you wish to overwrite ") + QDir::toNativeSeparators(name) + QStringLiteral(" ?"));
  EXPECT_EQ(ReadAll(name), QByteArray("old"));
  EXPECT_EQ(seams.dialogTitles, std::vector<QString>{"Save Results As Excel Workbook"});
  EXPECT_EQ(seams.dialogFilters, std::vector<QString>{"Excel Workbook (*.xlsx)"});
  Export(f);  // Yes, Yes
  EXPECT_TRUE(ReadAll(name).startsWith("PK"));
  EXPECT_EQ(seams.MessageTexts().last(), QStringLiteral("Done."));
  EXPECT_TRUE(seams.spreadsheetsOpened.empty());
  EXPECT_TRUE(seams.errors.empty()) << ErrorTexts().join('\n').toStdString();
  EXPECT_FALSE(f.IsBusy());
  // The described cells: checked rows in their own sheet rows, read back.
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, openpyxl\n"
                               "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                               "print(repr([[c.value for c in r] for r in ws.iter_rows(max_col=2)]))"),
                name});
  ASSERT_TRUE(python.waitForFinished(60000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
  EXPECT_EQ(python.readAllStandardOutput().trimmed(),
            QByteArray("[['Results', 'Line'], ['/a', '1'], [None, None], ['=c', '3']]"));
}

TEST_F(ResultsFormTest, ExportOpensAFreshWorkbookAndAnEmptyListOpensNothing) {
  Form1& f = Form();
  Export(f);
  EXPECT_TRUE(seams.spreadsheetsOpened.empty());
  EXPECT_FALSE(f.IsBusy());

  WithResults({{"/a", 1}, {"/b", 2}});
  Check(f, 1);
  Export(f);
  Export(f);
  ASSERT_EQ(seams.spreadsheetsOpened.size(), 2u);
  EXPECT_NE(seams.spreadsheetsOpened[0], seams.spreadsheetsOpened[1]);  // nothing reused
  for (const QString& path : seams.spreadsheetsOpened) {
    EXPECT_TRUE(path.startsWith(QDir::tempPath() + QLatin1Char('/')));
    EXPECT_TRUE(ReadAll(path).startsWith("PK"));  // an .xlsx is a zip archive
    QFile::remove(path);
  }
  EXPECT_FALSE(f.IsBusy());
  EXPECT_TRUE(seams.messages.empty());  // the opened workbook is the outcome
  EXPECT_TRUE(seams.errors.empty());
}

// The workbook is written on a worker from the rows checked at the click:
// the window stays busy meanwhile (the removals refused), the list may
// change, and a second click waits for the first.
TEST_F(ResultsFormTest, ExportWritesACopyOfTheCheckedRowsOnAWorker) {
  std::vector<ResultRow> rows;
  for (int i = 0; i < 200000; ++i) rows.push_back({QStringLiteral("/d/file%1.txt").arg(i / 10), i + 1, i % 2 == 0});
  Form1& f = WithResults(rows);
  f.FileList().AppendRows({"/x"});
  QSignalSpy finished(&f, &Form1::WorkbookExportFinished);
  f.PushButton14->click();
  ASSERT_TRUE(f.WorkbookExportRunning()) << "written before the window could look";
  EXPECT_TRUE(f.ProgressBar1->text().startsWith(QStringLiteral("Writing the workbook: "))) << f.ProgressBar1->text().toStdString();
  EXPECT_TRUE(f.IsBusy());
  EXPECT_EQ(f.cursor().shape(), Qt::WaitCursor);
  f.PushButton14->click();  // refused while the first is written
  f.PushButton6->click();   // "Clear Results": the copy is written all the same
  f.SetBusy(false);         // a handler putting the pointer back meanwhile
  EXPECT_TRUE(f.IsBusy());
  f.PushButton7->click();  // "Clear List": nothing while busy
  EXPECT_EQ(f.FileList().rowCount(), 1);
  ASSERT_TRUE(finished.wait(120000));
  EXPECT_FALSE(f.IsBusy());
  EXPECT_EQ(f.ProgressBar1->text(), QStringLiteral("Progress Bar"));
  ASSERT_EQ(seams.spreadsheetsOpened.size(), 1u);
  // The same sheet as the rows written straight from a list give.
  ResultModel same;
  same.RebuildColumns(true);
  same.AppendRows(rows);
  const QString direct = dir.filePath(QStringLiteral("direct.xlsx"));
  WriteResultsWorkbook(direct, same);
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, zipfile\n"
                               "a, b = (zipfile.ZipFile(p).read('xl/worksheets/sheet1.xml') for p in sys.argv[1:])\n"
                               "print(a == b, a.count(b'<row '))"),
                seams.spreadsheetsOpened[0], direct});
  ASSERT_TRUE(python.waitForFinished(120000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
  EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("True 100001"));
  QFile::remove(seams.spreadsheetsOpened[0]);
}

TEST_F(ResultsFormTest, SpreadsheetProgramThatFailsToStartIsReportedOnce) {
  Form1& f = WithResults({{"/a", 1}});
  seams.spreadsheetOpens = false;
  Export(f);
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_EQ(seams.errors[0].text,
            StandardErrorText(QStringLiteral("The spreadsheet program could not be started."),
                              QStringLiteral("in Varrow2021/08/31.Form1.PushButton14_Click "), 116));
  ASSERT_EQ(seams.spreadsheetsOpened.size(), 1u);
  EXPECT_FALSE(QFile::exists(seams.spreadsheetsOpened[0]));  // no workbook left behind
  EXPECT_FALSE(f.IsBusy());
}

// A sheet holds 1,048,575 rows below its titles: a checked row after those
// gets a message that names the limit, and nothing is written.
TEST_F(ResultsFormTest, ACheckedRowPastTheSheetsLastRowIsNamedInAMessage) {
  std::vector<ResultRow> rows(1048576, ResultRow{QStringLiteral("/a"), 1, false});
  rows.back().checked = true;
  Form1& f = WithResults(rows);
  Export(f);
  EXPECT_EQ(seams.MessageTexts(),
            QStringList{"Result row 1,048,576 is checked, but a worksheet holds 1,048,575 result rows below its title "
                        "row.\r\rUncheck the rows after row 1,048,575 (or remove rows) to save the others."});
  EXPECT_TRUE(seams.spreadsheetsOpened.empty());
  EXPECT_TRUE(seams.errors.empty());
  EXPECT_FALSE(f.IsBusy());
}

// ---- Rows of one phrase ------------------------------------------------------------

TEST_F(ResultsFormTest, KeepAndRemoveRowsOfThePhraseFromTheResultListMenu) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  f.FileList().AppendRows({File("a.txt", "abc\nxyz\nabc xyz"), File("b.txt", "xyz")});
  f.Text1->setPlainText(QStringLiteral("abc\nxyz"));
  RunSearch();
  ASSERT_EQ(ResultRows().size(), 5u);  // abc: a1, a3; xyz: a2, a3, b1
  auto trigger = [&](int row, const QString& text) {
    std::unique_ptr<QMenu> menu(f.ResultListMenu(row));
    for (QAction* a : menu->actions())
      if (a->text() == text) {
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        return;
      }
    FAIL() << text.toStdString();
  };
  // The filters' busy mark around the removal (steps 104 to 108).
  std::vector<std::pair<int, bool>> busyAt;
  f.StepHook = [&](const char* handler, int step) {
    if (QByteArray(handler) == "KeepRowsOfPhrase_Click") busyAt.emplace_back(step, f.IsBusy());
  };
  trigger(1, QStringLiteral("Keep Rows of This Phrase"));  // row 1: abc on a3
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{dir.filePath("a.txt"), 1}, {dir.filePath("a.txt"), 3}}));
  EXPECT_EQ(busyAt, (std::vector<std::pair<int, bool>>{{104, false}, {106, true}, {108, true}}));
  EXPECT_FALSE(f.IsBusy());
  RunSearch();  // the same phrases again: rows of both runs
  trigger(0, QStringLiteral("Remove Rows of This Phrase"));  // abc, in both runs
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{
                              {dir.filePath("a.txt"), 2}, {dir.filePath("a.txt"), 3}, {dir.filePath("b.txt"), 1}}));
  EXPECT_TRUE(seams.messages.size() == 2u && seams.errors.empty());  // the runs' "Done." only
  // A row that names no phrase: the entries are there, greyed out.
  f.Results().AppendRow(QStringLiteral("/loose"), 1);
  std::unique_ptr<QMenu> menu(f.ResultListMenu(f.Results().rowCount() - 1));
  int phraseEntries = 0;
  for (QAction* a : menu->actions()) {
    if (!a->text().contains(QStringLiteral("This Phrase"))) continue;
    ++phraseEntries;
    EXPECT_FALSE(a->isEnabled());
  }
  EXPECT_EQ(phraseEntries, 2);
}
