/*
 * Tests of the main search window, Form1, driven through the FormTest fixture: its captions and
 * layout, the checks made before a run, line mode and whole-file mode, unreadable files, the
 * questions asked before a run, stopping and closing mid-run, and the option boxes kept in the
 * application's QSettings store. Each test builds the window with Form(), fills its file list and
 * search box, and starts a run with a click or RunSearch(). The fixture's seams record every
 * message, error box and question, and they feed prepared answers back in order. ResultRows()
 * reduces the result list to (path, line) pairs, so whole runs can be compared at once. Results
 * pile up across runs unless "Clear Results" or a Check1 toggle empties them.
 */
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QSettings>
#include <QTest>
#include <QToolTip>
#include <system_error>

#include "common/ErrorText.h"
#include "support/FormFixture.h"

using namespace tessaly;
using test::FormTest;

namespace {
// The text of the message that ends a finished run; the tests compare against it to count
// completed runs.
const QString kDone = QStringLiteral("Done.");
}

TEST_F(FormTest, WindowLayoutCaptionsAndIdleState) {
  Form1& f = Form();
  const std::map<QString, QString> captions = {
      {"PushButton1", "Start Finding"}, {"PushButton2", "Save Results As Text File"},
      {"PushButton3", "Add File(s)"}, {"PushButton4", "Add All File(s) In Folder"},
      {"PushButton5", "Load List Of Files From Text File"}, {"PushButton6", "Clear Results"},
      {"PushButton7", "Clear List"}, {"PushButton8", "Copy Results To Clipboard"},
      {"PushButton9", "Remove Filenames Containing X"}, {"PushButton10", "Remove Filenames Not Cont. X"},
      {"PushButton11", "Remove Results Not Containing X"}, {"PushButton12", "Help"},
      {"PushButton13", "Load Sample/Example Files"}, {"PushButton14", "Save Results As Excel File"},
      {"PushButton17", "Remove Results Containing X"}};
  // The map below has 15 entries, the same as this count, so every push button in the window has
  // its caption, font and boldness checked.
  EXPECT_EQ(f.findChildren<QPushButton*>().size(), 15);
  for (const auto& [name, caption] : captions) {
    auto* b = f.findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    EXPECT_EQ(b->text(), caption);
    EXPECT_EQ(b->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(b->font().bold());
  }
  EXPECT_EQ(f.Frame1->title(), QStringLiteral("Match Option"));
  EXPECT_EQ(f.Frame2->title(), QStringLiteral("Search For This Text Within Each File"));
  EXPECT_EQ(f.Frame3->title(), QStringLiteral("Line Number Option"));
  EXPECT_EQ(f.Check4->text(), QStringLiteral("Match case"));
  EXPECT_EQ(f.Check1->text(), QStringLiteral("Return Line Number Also"));
  EXPECT_EQ(f.ProgressBar1->text(), QStringLiteral("Progress Bar"));
  EXPECT_EQ(f.ListView1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("File(s)"));
  // Widths and positions are given in twips and turned into pixels by Twips(), so these checks
  // hold at any screen resolution.
  EXPECT_EQ(f.ListView1->columnWidth(0), f.Twips(7300));
  EXPECT_EQ(f.ListView2->model()->columnCount(), 1);
  EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(7300));
  EXPECT_TRUE(f.ListView1->toolTip().startsWith(QStringLiteral("Drag and drop files here.")));
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Tessaly"));
  EXPECT_EQ(f.AppTitle(), QStringLiteral("Tessaly"));
  EXPECT_EQ(f.width(), f.Twips(15960));
  EXPECT_EQ(f.PushButton1->geometry(), QRect(f.Twips(120), f.Twips(7020), f.Twips(7800), f.Twips(405)));
}

TEST_F(FormTest, PreconditionsShowTheirMessageAndTouchNothing) {
  Form1& f = Form();
  // A box holding only spaces counts as empty, so the first click stops on the phrase check even
  // though a file is listed.
  f.Text1->setPlainText(QStringLiteral("   "));
  f.FileList().AddFileRow(File("a.txt", "abc"));
  f.PushButton1->click();
  f.Text1->setPlainText(QStringLiteral("abc"));
  f.FileList().Clear();
  f.PushButton1->click();
  // Each click breaks one precondition and is refused with its own message; no run starts, so the
  // button keeps its caption and no row is added.
  EXPECT_EQ(seams.MessageTexts(), (QStringList{"Input search for what phrase.", "No folders added."}));
  EXPECT_EQ(seams.messages[0].title, QStringLiteral("Tessaly"));
  EXPECT_EQ(f.PushButton1->text(), QStringLiteral("Start Finding"));
  EXPECT_FALSE(f.IsBusy());
  EXPECT_EQ(f.Results().rowCount(), 0);
}

TEST_F(FormTest, LineModeRowsByPhraseThenLineAndAccumulate) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  // Lines here end in "\r\n", "\n" and a lone "\r", and all three count as breaks: zero is 1, "abc
  // here" is 2, none is 3, "xyz and abc" is 4, the empty line is 5, ABC is 6.
  const QString a = File("a.txt", "zero\r\nabc here\nnone\rxyz and abc\n\nABC");
  const QString b = File("b.txt", "\xEF\xBB\xBF" "xyz\r\n");
  f.FileList().AppendRows({a, b});
  f.Text1->setPlainText(QStringLiteral("abc\nxyz"));
  RunSearch();
  // Rows come grouped by phrase, then by file and line: abc without case gives a2, a4, a6, then
  // xyz gives a4 and b1.
  const std::vector<std::pair<QString, qint64>> caseless = {{a, 2}, {a, 4}, {a, 6}, {a, 4}, {b, 1}};
  EXPECT_EQ(ResultRows(), caseless);
  EXPECT_EQ(seams.MessageTexts(), QStringList{kDone});
  // The second column holds the line number as text.
  EXPECT_EQ(f.Results().CellText(0, 1), QStringLiteral("2"));

  f.Check4->setChecked(true);  // match case; the rows of the first run stay
  RunSearch();
  auto expected = caseless;
  expected.insert(expected.end(), {{a, 2}, {a, 4}, {a, 4}, {b, 1}});
  EXPECT_EQ(ResultRows(), expected);
  EXPECT_EQ(f.PushButton1->text(), QStringLiteral("Start Finding"));
  EXPECT_EQ(f.ProgressBar1->value(), 0);
  EXPECT_EQ(f.ProgressBar1->text(), QStringLiteral("Progress Bar"));
  EXPECT_FALSE(f.IsBusy());
}

TEST_F(FormTest, WholeFileModeOneRowPerFileAcrossPieceBoundaries) {
  Form1& f = Form();
  QByteArray big(65536 - 3, '.');
  big += "needle" + QByteArray(70000, '.') + "needle";
  const QString a = File("big.txt", big);
  const QString b = File("two.txt", "first\r\nsecond");
  const QString c = File("none.txt", "nothing");
  f.FileList().AppendRows({a, b, c});
  f.Text1->setPlainText(QStringLiteral("NEEDLE"));
  RunSearch();
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{a, 0}}));
  // Both lines are sent as a single phrase, and b.txt matches although its break is "\r\n". The
  // earlier row for big.txt stays, because rows pile up across runs.
  f.Text1->setPlainText(QStringLiteral("first\nsecond"));
  RunSearch();
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{a, 0}, {b, 0}}));
}

TEST_F(FormTest, UnreadableFileShowsStepAndRunGoesOn) {
  Form1& f = Form();
  const QString missing = dir.path() + QStringLiteral("/gone.txt");
  const QString good = File("good.txt", "abc");
  // A missing path and a folder each fail in both runs, which makes four error boxes. The good
  // file is still searched after them.
  f.FileList().AppendRows({missing, dir.path(), good});
  f.Text1->setPlainText(QStringLiteral("abc"));
  QStringList progressAtBox;  // the box comes with the failing file shown in the progress
  seams.whileErrorBox = [&] { progressAtBox << f.ProgressBar1->text(); };
  // Whole-file mode reports its read failures at step 156 and line mode at step 128, so each box
  // shows the mode it came from.
  RunSearch();  // whole-file mode: step 156
  f.Check1->setChecked(true);
  RunSearch();  // line mode: step 128
  ASSERT_EQ(seams.errors.size(), 4u);
  EXPECT_EQ(seams.errors[0].title, QStringLiteral("Application Error"));
  const QString head = QStringLiteral("File not found: ") + missing + QStringLiteral("\r\n");
  EXPECT_EQ(seams.errors[0].text,
            head + QStringLiteral("in Varrow2021/08/31.Form1.PushButton1_Click at line 156\r\r"
                                  "Please email screenshot of this message to ") +
                QLatin1String(kSupportAddress));
  EXPECT_TRUE(seams.errors[1].text.contains(QStringLiteral("PushButton1_Click at line 156")));
  EXPECT_TRUE(seams.errors[2].text.contains(QStringLiteral("PushButton1_Click at line 128")));
  // Turning Check1 on emptied the list, so the whole-file run's {good, 0} is gone and only the
  // line run's row remains.
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{good, 1}}));  // Check1 rebuilt the list
  // The hook runs while a box is open, which shows the progress bar already names the file that
  // failed.
  EXPECT_EQ(progressAtBox[0], QStringLiteral("Processing: gone.txt"));
  EXPECT_EQ(progressAtBox[1], QStringLiteral("Processing: ") + QFileInfo(dir.path()).fileName());
  EXPECT_EQ(seams.MessageTexts(), (QStringList{kDone, kDone}));
}

// A list of missing files: three boxes, then one question. No lists the
// rest without a box (the run's report keeps every reason, the progress
// bar's tool tip counts them); Yes keeps a box per file. Three unreadable
// files ask nothing.
TEST_F(FormTest, TheFourthUnreadableFileAsksOnceAndNoListsTheRestQuietly) {
  const QString question = QStringLiteral("More files cannot be read. Show a message for each one?");
  Form1& f = Form();
  f.Check1->setChecked(true);
  QStringList paths;
  for (int i = 0; i < 6; ++i) paths << dir.path() + QStringLiteral("/gone%1.txt").arg(i);
  const QString good = File("good.txt", "abc");
  // Paths 0 to 3 and 5 to 6 are missing, and the good file sits at index 4. The fourth failure,
  // gone3, is the one that prompts the question.
  paths.insert(4, good);
  f.FileList().AppendRows(paths);
  f.Text1->setPlainText(QStringLiteral("abc"));

  seams.questionAnswers = {false};
  RunSearch();
  // No after the three boxes: the other three failures, gone3, gone4 and gone5, are recorded
  // without a box.
  ASSERT_EQ(seams.errors.size(), 3u);
  EXPECT_TRUE(seams.errors[2].text.startsWith(QStringLiteral("File not found: ") + paths[2]));
  ASSERT_EQ(seams.questions.size(), 1u);
  EXPECT_EQ(seams.questions[0].text, question);
  EXPECT_EQ(seams.questions[0].title, f.AppTitle());
  EXPECT_TRUE(seams.askDefaults[0]);           // Yes is the default button
  EXPECT_FALSE(seams.askOfferedDontAsk[0]);    // asked again in every run
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{good, 1}}));
  const auto& unreadable = f.LastRun().UnreadableFiles();
  ASSERT_EQ(unreadable.size(), 6u);
  // The last unreadable entry keeps its place in the list: index 6, which is gone5.
  EXPECT_EQ(unreadable[5].index, 6);
  EXPECT_TRUE(unreadable[5].error.startsWith(QStringLiteral("File not found: ") + paths[6]));
  EXPECT_TRUE(f.ProgressBar1->toolTip().contains(QStringLiteral("6 unreadable"))) << f.ProgressBar1->toolTip().toStdString();
  EXPECT_EQ(seams.MessageTexts(), QStringList{kDone});

  seams.questionAnswers = {true};
  RunSearch();
  // Yes keeps one box per file: three before the question and three after it, so six are added in
  // this run.
  EXPECT_EQ(seams.errors.size(), 3u + 6u);
  EXPECT_EQ(seams.questions.size(), 2u);

  f.FileList().Clear();
  f.FileList().AppendRows(paths.mid(0, 3));
  RunSearch();
  // With exactly three unreadable files the limit is never passed, so there are three more boxes
  // and no new question.
  EXPECT_EQ(seams.errors.size(), 9u + 3u);
  EXPECT_EQ(seams.questions.size(), 2u);
}

// The questions before a run. Line mode: an empty line among other phrases
// (a pasted column's final line break) is asked about, No (the default)
// leaving it out of this run only. Whole-file mode: several lines are asked
// about, No starting nothing. "Don't ask again" keeps the answer.
TEST_F(FormTest, EmptyLineAndJoinedLinesAreAskedAboutBeforeTheRun) {
  const QString emptyLine = QStringLiteral(
      "The search box has an empty line, which matches every line of every file. Search for it too?");
  Form1& f = Form();
  f.Check1->setChecked(true);
  const QString a = File("a.txt", "ID1 here\nother\nID2\n");
  f.FileList().AppendRows({a});
  // The trailing line break leaves an empty third line in the box, which is what sets off the
  // question.
  const QString pasted = QStringLiteral("ID1\nID2\n");
  f.Text1->setPlainText(pasted);
  using Rows = std::vector<std::pair<QString, qint64>>;

  RunSearch();  // the default answer: No
  ASSERT_EQ(seams.questions.size(), 1u);
  EXPECT_EQ(seams.questions[0].text, emptyLine);
  EXPECT_FALSE(seams.askDefaults[0]);
  EXPECT_TRUE(seams.askOfferedDontAsk[0]);
  // No removes the empty phrase for this run only; the box keeps its text (checked below) and the
  // question comes back next time.
  EXPECT_EQ(ResultRows(), (Rows{{a, 1}, {a, 3}}));
  EXPECT_EQ(f.LastRun().Phrases(), (QStringList{"ID1", "ID2"}));
  EXPECT_EQ(f.Text1->toPlainText(), pasted);  // the box keeps its text

  f.PushButton6->click();
  seams.questionAnswers = {true};
  RunSearch();  // Yes: as typed, the empty phrase matching every line
  // Yes keeps the empty phrase after ID1 and ID2. It matches each of the file's three lines (the
  // final break does not make a fourth), so it adds a1, a2 and a3.
  EXPECT_EQ(ResultRows(), (Rows{{a, 1}, {a, 3}, {a, 1}, {a, 2}, {a, 3}}));

  // No, and not again: stored, and the next run asks nothing.
  f.PushButton6->click();
  seams.questionAnswers = {false};
  seams.dontAskAgainAnswers = {true};
  RunSearch();
  RunSearch();
  // Only the first of these two runs asks. The second reads the stored No, so each run again finds
  // only a1 and a3.
  EXPECT_EQ(seams.questions.size(), 3u);
  EXPECT_EQ(ResultRows(), (Rows{{a, 1}, {a, 3}, {a, 1}, {a, 3}}));
  EXPECT_EQ(QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).value("EmptyLineAnswer").toString(),
            QStringLiteral("No"));

  // Nothing but empty lines, or no empty line: nothing to ask.
  f.Text1->setPlainText(QStringLiteral("\n"));
  // A box of nothing but breaks has no phrase to search alongside the empty one, and " ID2" with a
  // leading space is not empty. Neither case asks.
  RunSearch();
  f.Text1->setPlainText(QStringLiteral("ID1\n ID2"));
  RunSearch();
  EXPECT_EQ(seams.questions.size(), 3u);

  // Whole-file mode: a pasted column of two lines is asked about; No starts nothing.
  const QString joined = QStringLiteral("Line numbers are off, so the 2 lines are searched as one phrase. Search anyway?");
  f.Check1->setChecked(false);
  f.PushButton6->click();
  f.Text1->setPlainText(pasted);
  seams.messages.clear();
  seams.questionAnswers = {false};
  // A direct click rather than RunSearch, because No must leave the window as it was: no run, no
  // message, no rows.
  f.PushButton1->click();
  ASSERT_EQ(seams.questions.size(), 4u);
  EXPECT_EQ(seams.questions[3].text, joined);
  EXPECT_TRUE(seams.askDefaults[3]);
  EXPECT_TRUE(seams.askOfferedDontAsk[3]);
  EXPECT_FALSE(f.SearchRunning());
  EXPECT_TRUE(seams.messages.empty());
  EXPECT_EQ(f.PushButton1->text(), QStringLiteral("Start Finding"));
  EXPECT_FALSE(f.IsBusy());
  EXPECT_EQ(f.Results().rowCount(), 0);

  // One phrase plus its trailing break is not several lines, so whole-file mode asks nothing and
  // matches a.txt as a whole.
  f.Text1->setPlainText(QStringLiteral("ID2\n"));  // one line and its break
  RunSearch();
  EXPECT_EQ(seams.questions.size(), 4u);
  EXPECT_EQ(ResultRows(), (Rows{{a, 0}}));
}

TEST_F(FormTest, StopFinishesTheFileInProgressAndDeliversNoLaterFile) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  const QString a = File("a.txt", "hit");
  const QString b = File("b.txt", "hit");
  const QString c = File("c.txt", "hit");
  f.FileList().AppendRows({a, b, c});
  f.Text1->setPlainText(QStringLiteral("hit"));
  // The gate holds each worker inside its file until Open(), which lets the test act while a run
  // is part done.
  test::SearchGate gate(f);
  QSignalSpy finished(&f, &Form1::SearchRunFinished);
  f.PushButton1->click();
  gate.WaitForWorkers(2);  // both workers hold a file: a.txt and b.txt
  // The click has returned: the window is free while the files are read.
  EXPECT_TRUE(f.IsBusy());
  EXPECT_EQ(f.PushButton1->text(), QStringLiteral("Stop"));
  // The bar is at 33 with a.txt shown; 33 is a third of the three files.
  EXPECT_EQ(f.ProgressBar1->value(), 33);
  EXPECT_EQ(f.ProgressBar1->text(), QStringLiteral("Processing: a.txt"));
  QTest::mouseClick(f.PushButton1, Qt::LeftButton);  // "Stop" while a.txt is in progress
  // Stop changes the caption at once, but the run finishes only after the file being read is done.
  EXPECT_EQ(f.PushButton1->text(), QStringLiteral("Start Finding"));
  EXPECT_TRUE(finished.isEmpty());  // a.txt is still being read
  gate.Open();
  ASSERT_TRUE(finished.wait(60000));
  // Only a.txt is delivered. b.txt, already held by the second worker, adds no row after the stop.
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{a, 1}}));
  EXPECT_EQ(seams.MessageTexts(), QStringList{kDone});
  EXPECT_EQ(f.PushButton1->text(), QStringLiteral("Start Finding"));
  EXPECT_TRUE(f.PushButton1->isEnabled());
  EXPECT_EQ(f.ProgressBar1->value(), 0);
  EXPECT_EQ(f.ProgressBar1->text(), QStringLiteral("Progress Bar"));
  EXPECT_FALSE(f.IsBusy());

  f.SearchFileHook = nullptr;  // a new run starts afresh
  RunSearch();
  // A new run adds three rows to the one left by the stopped run, for four in all.
  EXPECT_EQ(f.Results().rowCount(), 4);
}

TEST_F(FormTest, RunUsesListTextAndOptionsAsTheyStoodAtItsStart) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  const QString a = File("a.txt", "one\nTwo two\n");
  const QString b = File("b.txt", "two");
  f.FileList().AppendRows({a, b});
  f.Text1->setPlainText(QStringLiteral("two"));
  test::SearchGate gate(f);
  QSignalSpy finished(&f, &Form1::SearchRunFinished);
  f.PushButton1->click();
  gate.WaitForWorkers(1);
  // Meanwhile the user changes everything the run read.
  f.Check4->setChecked(true);
  f.Text1->setPlainText(QStringLiteral("one"));
  f.FileList().AddFileRow(File("c.txt", "two"));
  f.FileList().AddFileRow(File("d.txt", "two"));
  gate.Open();
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{a, 2}, {b, 1}}));
  EXPECT_EQ(f.FileList().rowCount(), 4);
}

TEST_F(FormTest, ClosingTheWindowDuringARunAbandonsItSafely) {
  Form1& f = Form();
  QStringList paths;
  for (int i = 0; i < 50; ++i) paths << File(QStringLiteral("f%1.txt").arg(i), QByteArray(100000, 'x') + "hit");
  f.FileList().AppendRows(paths);
  f.Text1->setPlainText(QStringLiteral("hit"));
  test::SearchGate gate(f);
  f.PushButton1->click();
  gate.WaitForWorkers(2);
  gate.Open();
  // Destroying the window while its workers run must stop and join them. No "Done." or other
  // message comes afterward.
  form.reset();  // workers are mid-run: they stop and are joined
  EXPECT_TRUE(seams.MessageTexts().isEmpty());
}

TEST_F(FormTest, ResultRowsShareThePathOfTheirFile) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  QByteArray many;
  for (int i = 0; i < 5000; ++i) many += "hit\n";
  const QString a = File("a.txt", many);
  f.FileList().AddFileRow(a);
  f.Text1->setPlainText(QStringLiteral("hit"));
  RunSearch();
  ASSERT_EQ(f.Results().rowCount(), 5000);
  EXPECT_EQ(f.Results().Row(4999).line, 5000);
  // One string for every row and the file list row.
  EXPECT_TRUE(f.Results().Row(0).path.isSharedWith(f.FileList().Text(0)));
  EXPECT_TRUE(f.Results().Row(4999).path.isSharedWith(f.Results().Row(0).path));
}

TEST_F(FormTest, OptionBoxesStoreAtOnceAndCheck1RebuildsColumns) {
  Form1& f = Form();
  QSettings store(QStringLiteral("Quarnel"), QStringLiteral("Tessaly"));
  f.Results().AppendRows({{"/x", 0}, {"/y", 0}});
  // Check4 is written to the store as "1" as soon as it is clicked, and it leaves the listed rows
  // alone.
  f.Check4->click();
  EXPECT_EQ(store.value(QStringLiteral("Check4")).toString(), QStringLiteral("1"));
  EXPECT_EQ(f.Results().rowCount(), 2);
  f.Check1->click();
  EXPECT_EQ(store.value(QStringLiteral("Check1")).toString(), QStringLiteral("1"));
  // Check1 clears the results and rebuilds them with a second column for line numbers, sized 6,000
  // and 1,300 twips.
  EXPECT_EQ(f.Results().rowCount(), 0);
  EXPECT_EQ(f.Results().columnCount(), 2);
  EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(6000));
  EXPECT_EQ(f.ListView2->columnWidth(1), f.Twips(1300));
  f.Results().AppendRow(QStringLiteral("/z"), 3);
  f.Check1->click();
  EXPECT_EQ(f.Results().rowCount(), 0);
  EXPECT_EQ(f.Results().columnCount(), 1);
  f.Results().AppendRow(QStringLiteral("/z"));
  // "Clear Results" empties the rows but keeps whatever column layout Check1 last set.
  f.PushButton6->click();  // "Clear Results" keeps the columns
  EXPECT_EQ(f.Results().rowCount(), 0);
  EXPECT_EQ(f.Results().columnCount(), 1);
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(FormTest, StartUpRestoresStoredBoxes) {
  QSettings store(QStringLiteral("Quarnel"), QStringLiteral("Tessaly"));
  // Values stored before the window exists are read at start-up and restore both boxes, along with
  // Check1's two columns.
  store.setValue(QStringLiteral("Check1"), QStringLiteral("1"));
  store.setValue(QStringLiteral("Check4"), QStringLiteral("1"));
  store.sync();
  Form1& f = Form();
  EXPECT_TRUE(f.Check1->isChecked());
  EXPECT_TRUE(f.Check4->isChecked());
  EXPECT_EQ(f.Results().columnCount(), 2);
  EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(6000));
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(FormTest, NonNumericStoredOptionIsReportedAndBoxKeepsItsValue) {
  QSettings store(QStringLiteral("Quarnel"), QStringLiteral("Tessaly"));
  // A non-numeric value is reported as a type mismatch at Form_Load step 152. Loading goes on, so
  // Check4 is still restored while Check1 keeps its default.
  store.setValue(QStringLiteral("Check1"), QStringLiteral("yes"));
  store.setValue(QStringLiteral("Check4"), QStringLiteral("1"));
  store.sync();
  Form1& f = Form();
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_TRUE(seams.errors[0].text.startsWith(QStringLiteral("Type mismatch\r\nin Varrow2021/08/31.Form1.Form_Load at line 152")));
  EXPECT_FALSE(f.Check1->isChecked());
  EXPECT_TRUE(f.Check4->isChecked());
  EXPECT_EQ(f.Results().columnCount(), 1);
}

// The box is read as typed: a no-break space stays one (it is no plain
// space, and a box holding only one is not empty), while the box's line
// breaks still cut it into phrases.
TEST_F(FormTest, SearchBoxIsReadAsTypedWithItsNoBreakSpaces) {
  Form1& f = Form();
  f.Check1->setChecked(true);
  const QString plain = File("plain.txt", "10 kg\n");
  const QString nbsp = File("nbsp.txt", "x\n10\xC2\xA0kg\n");
  f.FileList().AppendRows({plain, nbsp});
  f.Text1->setPlainText(QStringLiteral(u"10\u00A0kg\nx"));
  RunSearch();
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{nbsp, 2}, {nbsp, 1}}));
  f.PushButton6->click();
  // A box holding only a no-break space is not treated as empty, and it matches only the line that
  // contains one.
  f.Text1->setPlainText(QString(QChar::Nbsp));
  RunSearch();
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{nbsp, 2}}));
  EXPECT_EQ(seams.MessageTexts(), (QStringList{kDone, kDone}));
}

// The bar's text names the file as it is: "%" in a name is no placeholder.
TEST_F(FormTest, ProgressShowsFileNamesWithPercentSignsAsTheyAre) {
  Form1& f = Form();
  f.FileList().AppendRows({dir.path() + QStringLiteral("/50% off.txt"), dir.path() + QStringLiteral("/100%p.txt")});
  f.Text1->setPlainText(QStringLiteral("abc"));
  QStringList progressAtBox;  // both files are missing: each has its error box
  seams.whileErrorBox = [&] { progressAtBox << f.ProgressBar1->text(); };
  RunSearch();
  // Both files are missing, so each gets an error box, and the bar shows each name with its
  // percent sign as it is.
  EXPECT_EQ(progressAtBox, (QStringList{"Processing: 50% off.txt", "Processing: 100%p.txt"}));
}

// Making the run or starting its workers can fail (no thread to be had): the
// failure is shown in the standard error box at step 114, and the window is
// idle and usable again.
TEST_F(FormTest, AFailureToStartTheRunIsReportedAndLeavesTheWindowUsable) {
  Form1& f = Form();
  const QString a = File("a.txt", "abc");
  f.FileList().AddFileRow(a);
  f.Text1->setPlainText(QStringLiteral("abc"));
  f.StepHook = [](const char* handler, int step) {
    if (step == 114 && QByteArray(handler) == "PushButton1_Click")
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  f.PushButton1->click();
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_TRUE(seams.errors[0].text.contains(QStringLiteral("\r\nin Varrow2021/08/31.Form1.PushButton1_Click at line 114\r\r")));
  EXPECT_FALSE(f.SearchRunning());
  EXPECT_FALSE(f.IsBusy());
  EXPECT_EQ(f.PushButton1->text(), QStringLiteral("Start Finding"));
  EXPECT_EQ(f.ProgressBar1->text(), QStringLiteral("Progress Bar"));
  EXPECT_TRUE(seams.messages.empty());
  f.StepHook = nullptr;
  RunSearch();
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{a, 0}}));
}

// Over a row of either list the list's own hint shows, not the row's path.
TEST_F(FormTest, TheListsHintsShowOverTheirRowsToo) {
  Form1& f = Form();
  f.FileList().AddFileRow(QStringLiteral("/data/a.txt"));
  f.Results().AppendRow(QStringLiteral("/data/a.txt"));
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(f.ListView1), static_cast<QAbstractItemView*>(f.ListView2)}) {
    const QPoint overRow = view->visualRect(view->model()->index(0, 0)).center();
    // A tool-tip help event is sent to the viewport at the centre of the first row, the way a
    // hovering pointer would trigger it.
    QHelpEvent help(QEvent::ToolTip, overRow, view->viewport()->mapToGlobal(overRow));
    QApplication::sendEvent(view->viewport(), &help);
    // Over a row, the tip shown is the view's own hint, not the row's path.
    EXPECT_EQ(QToolTip::text(), view->toolTip()) << view->objectName().toStdString();
    EXPECT_TRUE(view->toolTip().contains(QStringLiteral("Double-click item to remove it.")));
    QToolTip::hideText();
  }
}
