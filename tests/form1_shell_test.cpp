#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <set>

#include "app/ShellRules.h"
#include "common/Settings.h"
#include "filelist/SampleFiles.h"
#include "support/FormFixture.h"

using namespace tessaly;
using test::FormTest;

namespace {

const QString kResources = QStringLiteral(TESSALY_SOURCE_DIR "/resources");

// Copies shipped program files (HAND-M.CUR, drag.ico, Samples) into folder.
void Ship(const QString& folder, const QStringList& names) {
  for (const QString& name : names) {
    if (name == QStringLiteral("Samples")) {
      QDir().mkpath(folder + QStringLiteral("/Samples"));
      const QDir samples(kResources + QStringLiteral("/Samples"));
      for (const QString& file : samples.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(samples.filePath(file), folder + QStringLiteral("/Samples/") + file));
    } else {
      ASSERT_TRUE(QFile::copy(kResources + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
    }
  }
}

QString Snapshot() { return DecodeText(GetSetting(QStringLiteral("Snapshot"), QString()), QString::fromLatin1(kSampleKey)); }

QStringList StoredKeys() { return QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).allKeys(); }

// The window-wide pointer: the arrow when it is the default (a window always
// has a pointer of its own), else the shape set on the window.
int WindowPointer(const QWidget& w) { return int(w.cursor().shape()); }
int ListPointer(const Form1& f) {
  const QWidget* v = f.ListView1->viewport();
  return v->testAttribute(Qt::WA_SetCursor) ? int(v->cursor().shape()) : -1;
}

}  // namespace

class ShellFormTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // QTest keeps the buttons of its last press; a double-click in an
    // earlier test leaves one down.
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
  }
  Form1& Shown() {
    Form1& f = Form();
    f.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
    // A double-click sent by QTest leaves the application believing a button
    // is still down, which would turn plain moves into drags: release it on
    // the window's bare background.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
      QTest::mouseRelease(f.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);
    return f;
  }
  QPoint RowCenter(int row) { return form->ListView1->visualRect(form->FileList().index(row, 0)).center(); }
  QString SamplePath(const QString& name) {
    return QDir::toNativeSeparators(dir.path() + QStringLiteral("/Samples/") + name);
  }
};

// ------------------------------------------------------------ load sequence

TEST_F(ShellFormTest, FirstStartOnAFreshStore) {
  Form1& f = Form();
  EXPECT_TRUE(f.Text1->toPlainText().isEmpty());
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Tessaly"));
  EXPECT_FALSE(f.windowIcon().isNull());
  EXPECT_EQ(f.AppTitle(), QStringLiteral("Tessaly"));
  EXPECT_EQ(f.FileList().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("File(s)"));
  EXPECT_EQ(f.ListView1->columnWidth(0), f.Twips(7300));
  ASSERT_EQ(f.Results().columnCount(), 1);
  EXPECT_EQ(f.Results().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Results"));
  EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(7300));
  EXPECT_FALSE(f.Check1->isChecked());
  EXPECT_FALSE(f.Check4->isChecked());
  EXPECT_TRUE(seams.errors.empty());
  EXPECT_TRUE(seams.openedUrls.empty());
  // The sample record is the one value a first start stores (empty here: the
  // program folder has no samples).
  EXPECT_EQ(StoredKeys(), QStringList{QStringLiteral("Snapshot")});
  EXPECT_EQ(f.CustomPointer().shape(), Qt::ArrowCursor);  // no HAND-M.CUR
}

TEST_F(ShellFormTest, StoredValuesAreRestoredAndTheRecordIsKept) {
  SaveSetting(QStringLiteral("Check1"), QStringLiteral("1"));
  SaveSetting(QStringLiteral("Check4"), QStringLiteral("1"));
  const QString kept = EncodeText(QStringLiteral("/kept/a.txt"), QString::fromLatin1(kSampleKey));
  SaveSetting(QStringLiteral("Snapshot"), kept);
  Ship(dir.path(), {QStringLiteral("Samples")});
  Form1& f = Form();
  EXPECT_TRUE(f.Check1->isChecked());
  EXPECT_TRUE(f.Check4->isChecked());
  ASSERT_EQ(f.Results().columnCount(), 2);
  EXPECT_EQ(f.Results().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Line"));
  EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(6000));
  EXPECT_EQ(f.ListView2->columnWidth(1), f.Twips(1300));
  EXPECT_EQ(GetSetting(QStringLiteral("Snapshot"), QString()), kept);
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(ShellFormTest, AStoredOptionThatIsNoNumberFailsItsStepOnly) {
  SaveSetting(QStringLiteral("Check4"), QStringLiteral("yes"));
  SaveSetting(QStringLiteral("Check1"), QStringLiteral("1"));
  Form1& f = Form();
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_EQ(seams.errors[0].title, QStringLiteral("Application Error"));
  EXPECT_TRUE(seams.errors[0].text.startsWith(
      QStringLiteral("Type mismatch\r\nin Varrow2021/08/31.Form1.Form_Load at line 150\r\r")));
  EXPECT_FALSE(f.Check4->isChecked());
  EXPECT_TRUE(f.Check1->isChecked());  // step 152 still ran
}

// The "Line" column's load steps have numbers of their own: a failure names
// its step, and the sequence goes on with the next one.
TEST_F(ShellFormTest, LineColumnLoadStepsKeepTheirNumbers) {
  form = std::make_unique<Form1>(seams, dir.path());
  Form1& f = *form;
  f.Check1->setChecked(true);  // ticked when the load sequence runs
  std::vector<int> steps;
  f.StepHook = [&](const char* handler, int step) {
    if (QByteArray(handler) != "Form_Load") return;
    steps.push_back(step);
    if (step == 146) throw TessalyError(QStringLiteral("Invalid property value"));
  };
  f.Form_Load();
  EXPECT_EQ(steps, (std::vector<int>{100, 102, 104, 106, 110, 112, 134, 136, 138, 140, 144, 146, 148, 150, 152}));
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_TRUE(seams.errors[0].text.startsWith(
      QStringLiteral("Invalid property value\r\nin Varrow2021/08/31.Form1.Form_Load at line 146\r\r")));
  EXPECT_EQ(f.Results().columnCount(), 2);
  EXPECT_EQ(f.ListView2->columnWidth(1), f.Twips(1300));  // step 148 ran after the failure
}

TEST_F(ShellFormTest, SampleRecordIsTakenOnceAndAnewWhenEmptied) {
  Ship(dir.path(), {QStringLiteral("Samples")});
  Form();
  const QStringList recorded = Snapshot().split(u'|');
  std::set<QString> expected;
  for (const QString& name : QDir(dir.path() + QStringLiteral("/Samples")).entryList(QDir::Files))
    expected.insert(SamplePath(name));
  EXPECT_EQ(std::set<QString>(recorded.begin(), recorded.end()), expected);
  EXPECT_EQ(recorded.size(), 6);

  test::WriteFile(dir.path() + QStringLiteral("/Samples"), QStringLiteral("later.txt"), "Find this text");
  {
    Form1 again(seams, dir.path());
    again.Form_Load();
  }
  EXPECT_EQ(Snapshot().split(u'|'), recorded);  // not taken again

  SaveSetting(QStringLiteral("Snapshot"), QString());
  Form1 fresh(seams, dir.path());
  fresh.Form_Load();
  EXPECT_TRUE(Snapshot().split(u'|').contains(SamplePath(QStringLiteral("later.txt"))));
}

TEST_F(ShellFormTest, HandPointerLoadedWhenShippedAndAFaultyFileIsReported) {
  Ship(dir.path(), {QStringLiteral("HAND-M.CUR")});
  Form1& f = Form();
  EXPECT_EQ(f.CustomPointer().shape(), Qt::BitmapCursor);
  EXPECT_EQ(f.CustomPointer().hotSpot(), QPoint(10, 2));
  EXPECT_TRUE(seams.errors.empty());

  QTemporaryDir broken;
  test::WriteFile(broken.path(), QStringLiteral("HAND-M.CUR"), "not a picture");
  test::ResetSettings();
  Form1 g(seams, broken.path());
  g.Form_Load();
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_TRUE(seams.errors[0].text.contains(QStringLiteral("Form_Load at line 108")));
  EXPECT_EQ(g.CustomPointer().shape(), Qt::ArrowCursor);
  EXPECT_EQ(StoredKeys(), QStringList{QStringLiteral("Snapshot")});  // the steps after it ran
}

TEST_F(ShellFormTest, SkinFileGivesButtonFacePanelsAndAStyleSheet) {
  const QByteArray sheet = "QPushButton { color: rgb(1, 2, 3); }";
  test::WriteFile(dir.path(), QStringLiteral("x/o.cjs"), sheet);
  Form1& f = Form();
  const QColor face = QApplication::palette().color(QPalette::Button);
  EXPECT_EQ(f.styleSheet(), QString::fromUtf8(sheet));
  for (const QWidget* w : std::initializer_list<const QWidget*>{&f, f.Frame1, f.Frame2, f.Frame3, f.Check1, f.Check4})
    EXPECT_EQ(w->palette().color(QPalette::Window), face) << w->objectName().toStdString();

  // No skin, or a folder in its place: the window keeps its white panels.
  QTemporaryDir other;
  QDir(other.path()).mkpath(QStringLiteral("x/o.cjs"));
  Form1 g(seams, other.path());
  g.Form_Load();
  EXPECT_TRUE(g.styleSheet().isEmpty());
  EXPECT_EQ(g.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(g.Frame1->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(ShellFormTest, HomePageOpensOnlyWhenTheDrawIsSeven) {
  const std::pair<double, bool> draws[] = {{0.06, true}, {0.0699, true}, {0.0599, false}, {0.07, false}, {0.5, false}};
  for (const auto& [r, opens] : draws) {
    test::FakeSeams s;
    s.randomValue = r;
    Form1 f(s, dir.path());
    f.Form_Load();
    EXPECT_EQ(s.openedUrls, opens ? std::vector<QUrl>{QUrl(QString::fromLatin1(kHomePageAddress))} : std::vector<QUrl>{})
        << r;
  }
}

// ------------------------------------------------------------ help, samples, shutdown

TEST_F(ShellFormTest, HelpShowsTheContactAddress) {
  Form1& f = Form();
  f.PushButton12->click();
  ASSERT_EQ(seams.messages.size(), 1u);
  EXPECT_EQ(seams.messages[0].title, f.AppTitle());
  EXPECT_EQ(seams.messages[0].text, QStringLiteral("Questions? Please contact Team Quarnel at https://quarnel.example/contact"));
}

TEST_F(ShellFormTest, LoadSamplesAddsThemOnceOffersTheFolderAndFindsThePhrase) {
  Ship(dir.path(), {QStringLiteral("Samples")});
  Form1& f = Form();
  seams.questionAnswers = {true, false};
  f.PushButton13->click();
  ASSERT_EQ(f.FileList().rowCount(), 6);
  EXPECT_EQ(f.FileList().Paths(), Snapshot().split(u'|'));
  EXPECT_EQ(f.Text1->toPlainText(), QStringLiteral("Find this text"));
  ASSERT_EQ(seams.questions.size(), 1u);
  EXPECT_EQ(seams.questions[0].title, f.AppTitle());
  EXPECT_EQ(seams.questions[0].text, QString::fromLatin1(kOpenSampleFolderQuestion));
  EXPECT_EQ(seams.openedUrls, std::vector<QUrl>{QUrl::fromLocalFile(dir.path() + QStringLiteral("/Samples/"))});

  f.PushButton13->click();  // nothing new; No keeps the folder closed
  EXPECT_EQ(f.FileList().rowCount(), 6);
  EXPECT_EQ(seams.questions.size(), 2u);
  EXPECT_EQ(seams.openedUrls.size(), 1u);

  // A new user's first search: every sample with the phrase, on its line.
  f.Check1->setChecked(true);
  RunSearch();
  auto rows = ResultRows();
  std::sort(rows.begin(), rows.end());
  const std::vector<std::pair<QString, qint64>> expected{
      {SamplePath(QStringLiteral("ansi-windows-1252.txt")), 3}, {SamplePath(QStringLiteral("utf16-big-endian.txt")), 3},
      {SamplePath(QStringLiteral("utf16-little-endian.txt")), 2}, {SamplePath(QStringLiteral("utf16-little-endian.txt")), 4},
      {SamplePath(QStringLiteral("utf8-with-mark.txt")), 3},    {SamplePath(QStringLiteral("utf8-with-mark.txt")), 5},
      {SamplePath(QStringLiteral("utf8-without-mark.txt")), 4}};
  EXPECT_EQ(rows, expected);

  // A recorded sample that has gone is skipped.
  ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("/Samples/no-match.txt")));
  f.PushButton7->click();
  f.PushButton13->click();
  EXPECT_EQ(f.FileList().rowCount(), 5);
  EXPECT_FALSE(ListContains(f.FileList(), SamplePath(QStringLiteral("no-match.txt"))));
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(ShellFormTest, LoadSamplesWithoutAFolderStillAsksAndSetsThePhrase) {
  Form1& f = Form();
  seams.questionAnswers = {true};
  f.PushButton13->click();
  EXPECT_EQ(f.FileList().rowCount(), 0);
  EXPECT_EQ(seams.questions.size(), 1u);
  EXPECT_EQ(f.Text1->toPlainText(), QStringLiteral("Find this text"));
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(ShellFormTest, ClosingEndsTheProgramAlsoDuringASearch) {
  Form1& f = Shown();
  f.FileList().AppendRows({File("a.txt", "x"), File("b.txt", "x"), File("c.txt", "x")});
  f.Text1->setPlainText(QStringLiteral("x"));
  test::SearchGate gate(f);  // the workers wait at their first file
  f.PushButton1->click();
  gate.WaitForWorkers(1);
  ASSERT_EQ(f.PushButton1->text(), QStringLiteral("Stop"));
  f.Check4->setChecked(true);  // a setting changed just before the close
  f.close();
  EXPECT_EQ(seams.endProgramCalls, 1);
  // Nothing is left to save: the store already holds the change.
  EXPECT_EQ(QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).value(QStringLiteral("Check4")).toString(),
            QStringLiteral("1"));
  EXPECT_TRUE(seams.questions.empty());
  gate.Open();
  form.reset();  // the abandoned run is joined, nothing crashes
}

// ------------------------------------------------------------ pointers

TEST_F(ShellFormTest, HandOverButtonsDefaultElsewhereAndTheHourglassStays) {
  Ship(dir.path(), {QStringLiteral("HAND-M.CUR")});
  Form1& f = Shown();
  const int hand = Qt::BitmapCursor, none = Qt::ArrowCursor;
  auto over = [&](QWidget* w, QPoint at = {}) {
    QTest::mouseMove(w, at.isNull() ? w->rect().center() : at);
    return WindowPointer(f);
  };
  // A point of each frame away from its check box or text box.
  auto frameEdge = [](QGroupBox* g) { return QPoint(g->width() - 4, g->height() / 2); };
  const QPoint background = f.mapFromGlobal(f.ListView1->mapToGlobal(QPoint(0, 0))) - QPoint(3, 3);
  ASSERT_EQ(f.childAt(background), nullptr);

  const QList<QPushButton*> buttons = f.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 15);
  for (QPushButton* b : buttons) {
    over(f.Frame1, frameEdge(f.Frame1));
    EXPECT_EQ(over(b), hand) << b->objectName().toStdString();
  }
  // The progress bar and the check boxes have no hover rule: the hand stays.
  EXPECT_EQ(over(f.ProgressBar1), hand);
  EXPECT_EQ(over(f.Check4), hand);
  EXPECT_EQ(over(f.Check1), hand);
  for (auto [w, at] : std::initializer_list<std::pair<QWidget*, QPoint>>{
           {f.Frame1, frameEdge(f.Frame1)}, {f.Frame2, frameEdge(f.Frame2)}, {f.Frame3, frameEdge(f.Frame3)},
           {f.Text1, {}}, {f.ListView1, {}}, {f.ListView2, {}}, {&f, background}}) {
    over(f.PushButton3);
    EXPECT_EQ(over(w, at), none) << w->objectName().toStdString();
  }

  f.SetBusy(true);
  for (QWidget* w : std::initializer_list<QWidget*>{f.PushButton1, f.ListView1, f.Text1, f.ListView2, f.PushButton12})
    EXPECT_EQ(over(w), int(Qt::WaitCursor)) << w->objectName().toStdString();
  EXPECT_EQ(over(f.Frame2, frameEdge(f.Frame2)), int(Qt::WaitCursor));
  f.SetBusy(false);
  EXPECT_EQ(over(f.PushButton1), hand);
}

// The hourglass covers the controls that have pointers of their own: the
// search box's text beam and a list header's divider pointer.
TEST_F(ShellFormTest, HourglassShowsOverTheSearchBoxAndTheListHeadersToo) {
  Form1& f = Shown();
  // The pointer shown over w: the nearest pointer set on it or a parent.
  auto shown = [](const QWidget* w) {
    for (; w; w = w->parentWidget())
      if (w->testAttribute(Qt::WA_SetCursor)) return int(w->cursor().shape());
    return int(Qt::ArrowCursor);
  };
  QHeaderView* header = f.ListView2->horizontalHeader();
  const QPoint divider(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
  const QPoint inSection = divider - QPoint(30, 0);
  QTest::mouseMove(header->viewport(), divider);
  ASSERT_EQ(shown(header->viewport()), int(Qt::SplitHCursor));
  ASSERT_EQ(shown(f.Text1->viewport()), int(Qt::IBeamCursor));

  f.SetBusy(true);
  for (const QWidget* w : {f.Text1->viewport(), f.ListView1->header()->viewport(), header->viewport()})
    EXPECT_EQ(shown(w), int(Qt::WaitCursor)) << w->parentWidget()->objectName().toStdString();
  // The header's own pointer rules still run on every move: the hourglass stays.
  QTest::mouseMove(header->viewport(), inSection);
  EXPECT_EQ(shown(header->viewport()), int(Qt::WaitCursor));
  QTest::mouseMove(header->viewport(), divider);
  EXPECT_EQ(shown(header->viewport()), int(Qt::WaitCursor));

  f.SetBusy(false);
  EXPECT_EQ(shown(f.Text1->viewport()), int(Qt::IBeamCursor));
  QTest::mouseMove(header->viewport(), inSection);
  EXPECT_EQ(shown(header->viewport()), int(Qt::ArrowCursor));
  QTest::mouseMove(header->viewport(), divider);
  EXPECT_EQ(shown(header->viewport()), int(Qt::SplitHCursor));
}

TEST_F(ShellFormTest, WithoutTheHandFileTheCustomPointerIsTheArrow) {
  Form1& f = Shown();
  QTest::mouseMove(f.PushButton13, f.PushButton13->rect().center());
  EXPECT_EQ(WindowPointer(f), int(Qt::ArrowCursor));
}

// ------------------------------------------------------------ row move

TEST_F(ShellFormTest, PressAndMoveCarriesTheRowPathOnePlacePerRow) {
  Ship(dir.path(), {QStringLiteral("drag.ico")});
  Form1& f = Shown();
  f.FileList().AppendRows({"/a", "/b", "/c", "/d"});
  QWidget* list = f.ListView1->viewport();
  QTest::mousePress(list, Qt::LeftButton, {}, RowCenter(0));
  EXPECT_EQ(ListPointer(f), int(Qt::BitmapCursor));  // drag.ico
  QTest::mouseMove(list, RowCenter(1));
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/b", "/a", "/c", "/d"}));
  QTest::mouseMove(list, RowCenter(3));  // two rows in one move
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/b", "/c", "/d", "/a"}));
  EXPECT_EQ(f.ListView1->currentIndex().row(), 3);
  EXPECT_TRUE(f.ListView1->selectionModel()->isRowSelected(3, {}));
  QTest::mouseMove(list, QPoint(RowCenter(3).x(), list->height() + 40));  // off the list: nothing
  QTest::mouseRelease(list, Qt::LeftButton, {}, RowCenter(3));
  EXPECT_EQ(ListPointer(f), -1);
  // Without a button down, moving changes nothing.
  QTest::mouseMove(list, RowCenter(0));
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/b", "/c", "/d", "/a"}));
}

TEST_F(ShellFormTest, EdgeScrollingFollowsThePointerWithinTheList) {
  Form1& f = Shown();
  f.move(f.x(), 420);  // low on the screen: where the window stands does not matter
  QStringList rows;
  for (int i = 0; i < 60; ++i) rows << QStringLiteral("/r%1").arg(i);
  f.FileList().AppendRows(rows);
  QWidget* list = f.ListView1->viewport();
  QScrollBar* bar = f.ListView1->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  const int x = RowCenter(0).x();
  QTest::mousePress(list, Qt::LeftButton, {}, RowCenter(0));
  QTest::mouseMove(list, QPoint(x, list->height() / 2));  // middle: no scrolling
  EXPECT_EQ(bar->value(), 0);
  QTest::mouseMove(list, QPoint(x, list->height() - 3));  // bottom edge: the row below comes into view
  EXPECT_GT(bar->value(), 0);
  const int hover = f.ListView1->indexAt(QPoint(x, list->height() - 3)).row();
  EXPECT_EQ(f.FileList().Text(f.ListView1->currentIndex().row()), QStringLiteral("/r0"));
  const int scrolled = bar->value();
  QTest::mouseMove(list, QPoint(x, 2));  // top edge: the row above comes into view
  EXPECT_LT(bar->value(), scrolled);
  QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(x, 2));
  EXPECT_GT(hover, 0);
}

TEST_F(ShellFormTest, RemovedMovingRowIsIgnoredUntilTheNextItemClick) {
  Form1& f = Shown();
  QWidget* list = f.ListView1->viewport();
  const QPoint below(RowCenter(0).x(), list->height() - 4);  // empty space under the rows
  auto pressBelowAndMoveTo = [&](int row) {
    QTest::mousePress(list, Qt::LeftButton, {}, below);
    QTest::mouseMove(list, RowCenter(row));
    QTest::mouseRelease(list, Qt::LeftButton, {}, RowCenter(row));
  };
  // The last clicked row stays the moving row.
  f.FileList().AppendRows({"/a", "/b", "/c"});
  QTest::mouseClick(list, Qt::LeftButton, {}, RowCenter(2));
  pressBelowAndMoveTo(0);
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/c", "/a", "/b"}));
  // Once that row is gone, moves do nothing until a row is clicked again.
  f.FileList().RemoveRow(0);
  pressBelowAndMoveTo(1);
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/a", "/b"}));
  f.FileList().AppendRows({"/x"});
  f.PushButton7->click();  // "Clear List"
  f.FileList().AppendRows({"/p", "/q"});
  pressBelowAndMoveTo(0);
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/p", "/q"}));
  QTest::mouseClick(list, Qt::LeftButton, {}, RowCenter(1));
  pressBelowAndMoveTo(0);
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/q", "/p"}));
}

TEST_F(ShellFormTest, ItemClicksLeaveDropsOnTheListWorking) {
  Form1& f = Shown();
  f.ListView1->setAcceptDrops(true);  // as the drop handling sets it
  f.FileList().AppendRows({"/a", "/b"});
  for (int i = 0; i < 5; ++i) QTest::mouseClick(f.ListView1->viewport(), Qt::LeftButton, {}, RowCenter(i % 2));
  EXPECT_TRUE(f.ListView1->acceptDrops());
  EXPECT_TRUE(f.ListView1->viewport()->acceptDrops());
  EXPECT_FALSE(f.ListView1->dragEnabled());  // a press and move is a row move, never a drag out
  EXPECT_EQ(f.FileList().Paths(), (QStringList{"/a", "/b"}));
}
