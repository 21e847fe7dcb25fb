// The window beyond its designed size: growing, the remembered geometry,
// right-click menus, many result rows at once, keys, focus and scale.
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/HitLinesPane.h"
#include "app/RunReportDialogs.h"
#include "app/WindowLayout.h"
#include "common/Settings.h"
#include "support/FormFixture.h"

using namespace tessaly;
using test::FormTest;

namespace {

const QString kPlacementKey = QStringLiteral("WindowPlacement");

QStringList StoredKeys() { return QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).allKeys(); }

QStringList EntryTexts(const QMenu& menu) {
  QStringList out;
  for (const QAction* a : menu.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

QAction* Entry(const QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions())
    if (a->text() == text) return a;
  ADD_FAILURE() << "no entry " << text.toStdString();
  static QAction none(nullptr);
  return &none;
}

// The window's own controls: every widget of the layout.
QList<QWidget*> Controls(Form1& f) {
  QList<QWidget*> out;
  for (const WindowLayout::Place& p : f.Layout().Places(f.size()))
    out << f.findChild<QWidget*>(p.control);
  return out;
}

}  // namespace

class WindowFormTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
  }
  Form1& Shown() {
    Form1& f = Form();
    f.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
    QApplication::setActiveWindow(&f);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    return f;
  }
  // Result rows a.txt, b.txt, b.txt, c.txt, d.txt (real files) in line mode.
  Form1& WithResults() {
    Form1& f = Shown();
    f.Check1->setChecked(true);
    for (const char* name : {"a.txt", "b.txt", "b.txt", "c.txt", "d.txt"})
      f.Results().AppendRow(File(QString::fromLatin1(name), "x"), f.Results().rowCount() + 1);
    return f;
  }
  QPoint ResultRowCenter(int row) {
    return form->ListView2->visualRect(form->Results().index(row, 0)).center() + QPoint(40, 0);
  }
  QString CheckMarks() {
    QString marks;
    for (int i = 0; i < form->Results().rowCount(); ++i)
      marks += form->Results().index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? u'x' : u'.';
    return marks;
  }
};

// ------------------------------------------------------------ growing

// Run once per screen setting (ctest: 96 dpi, 144 dpi, scale 1.5, device
// pixel ratio 2): the window at its default size and enlarged, every
// control inside it, none over another, no caption cut.
class WindowScale : public WindowFormTest {};

TEST_F(WindowScale, EveryControlFitsAtTheDefaultSizeAndEnlarged) {
  Form1& f = Shown();
  const QSize base = f.Layout().DefaultClientSize();
  EXPECT_EQ(f.minimumSize(), base);
  EXPECT_EQ(f.size(), base);
  const QScreen* screen = f.screen();
  const QSize larger = (screen->availableGeometry().size() - QSize(20, 60)).expandedTo(base + QSize(30, 20));
  f.Check1->setChecked(true);
  for (const QSize size : {base, larger, base}) {
    SCOPED_TRACE(QStringLiteral("%1 x %2, dpi %3, ratio %4")
                     .arg(size.width()).arg(size.height())
                     .arg(screen->logicalDotsPerInchY()).arg(f.devicePixelRatioF()).toStdString());
    f.resize(size);
    QApplication::processEvents();  // the resize event of a shown window
    ASSERT_EQ(f.size(), size);
    const QList<QWidget*> controls = Controls(f);
    for (QWidget* w : controls) {
      const std::string name = w->objectName().toStdString();
      EXPECT_EQ(w->geometry(), f.Layout().PlaceOf(w->objectName(), size)) << name;
      EXPECT_TRUE(QRect(QPoint(), w->parentWidget()->size()).contains(w->geometry())) << name;
      for (QWidget* other : controls) {
        if (other != w && other->parentWidget() == w->parentWidget()) {
          EXPECT_FALSE(w->geometry().intersects(other->geometry())) << name << " / " << other->objectName().toStdString();
        }
      }
      // No caption cut: the style's own size for the text fits the control.
      if (auto* b = qobject_cast<QPushButton*>(w)) {
        EXPECT_LE(b->sizeHint().width(), b->width()) << name;
      }
      if (auto* c = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(c);
        option.text = c->text();
        const QRect text = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, c);
        EXPECT_LE(c->fontMetrics().horizontalAdvance(c->text()), text.width()) << name;
      }
      if (auto* g = qobject_cast<QGroupBox*>(w)) {
        EXPECT_LE(g->fontMetrics().horizontalAdvance(g->title()) + 8, g->width()) << name;
      }
    }
    // The lists have the room; "Results" widens with its list, "Line" not.
    const int extraRight = f.Layout().ExtraRightWidth(size);
    EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(6000) + extraRight);
    EXPECT_EQ(f.ListView2->columnWidth(1), f.Twips(1300));
    EXPECT_EQ(f.ListView1->columnWidth(0), f.Twips(7300) + f.Layout().ExtraLeftWidth(size));
    f.Check1->setChecked(true);  // the rebuilt columns keep the widened width
    EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(6000) + extraRight);
    f.Check1->setChecked(false);
    EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(7300) + extraRight);
    f.Check1->setChecked(true);
  }
  // Drawn at the screen's own pixel density, not scaled up afterwards.
  const QPixmap drawn = f.grab();
  EXPECT_EQ(drawn.devicePixelRatio(), f.devicePixelRatioF());
  EXPECT_EQ(drawn.width(), qRound(f.width() * f.devicePixelRatioF()));
}

TEST_F(WindowScale, OptionBoxesAndFramesAreWhiteAndTheProgressTextReadsPastTheFill) {
  Form1& f = Shown();
  // A pixel of each check box past its text, and of each frame's inside.
  for (QGroupBox* frame : {f.Frame1, f.Frame3}) {
    const QImage image = frame->grab().toImage();
    const qreal r = image.devicePixelRatio();
    auto* box = frame->findChild<QCheckBox*>();
    const QPoint pastText(box->x() + box->width() - 3, box->y() + box->height() / 2);
    const QPoint inside(frame->width() - 12, frame->height() - 8);
    for (const QPoint p : {pastText, inside})
      EXPECT_EQ(image.pixelColor(qRound(p.x() * r), qRound(p.y() * r)), QColor(Qt::white))
          << frame->objectName().toStdString() << " at " << p.x() << "," << p.y();
  }
  // A style that draws the whole text in the highlighted colour past the
  // middle: the part of the text beyond the fill must still be dark.
  std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
  ASSERT_TRUE(windows);
  f.ProgressBar1->setStyle(windows.get());
  f.ProgressBar1->setValue(70);
  f.ProgressBar1->setFormat(QStringLiteral("Processing: a-rather-long-name-of-a-file-being-read.txt"));
  const QImage bar = f.ProgressBar1->grab().toImage();
  const qreal r = bar.devicePixelRatio();
  const int fillEnd = int(f.ProgressBar1->width() * 0.72 * r);
  int dark = 0;
  for (int x = fillEnd; x < int(f.ProgressBar1->width() * 0.85 * r); ++x)
    for (int y = 0; y < bar.height(); ++y) dark += bar.pixelColor(x, y).lightness() < 100;
  EXPECT_GT(dark, 10);
  f.ProgressBar1->setStyle(nullptr);
}

TEST_F(WindowFormTest, TheLayoutFollowsTheWindowAndAColumnWidenedByHandKeepsItsAddition) {
  Form1& f = Shown();
  const QSize base = f.size();
  const int listHeight = f.ListView1->height(), resultsWidth = f.ListView2->width();
  const QSize box = f.Text1->size();
  f.ListView2->setColumnWidth(0, f.ListView2->columnWidth(0) + 50);  // the user drags the divider
  f.resize(base + QSize(300, 200));
  QApplication::processEvents();
  // The file list and the search box share the extra height.
  EXPECT_EQ(f.ListView1->height(), listHeight + 100);
  EXPECT_EQ(f.Text1->size(), box + QSize(0, 100));
  EXPECT_EQ(f.ListView2->height(), f.Twips(5270) + 200);
  EXPECT_EQ(f.ListView2->width(), resultsWidth + 150);
  EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(7300) + 50 + 150);
  EXPECT_EQ(f.PushButton1->size(), QSize(f.Twips(7800), f.Twips(405)));
  f.resize(base);
  QApplication::processEvents();
  EXPECT_EQ(f.ListView2->columnWidth(0), f.Twips(7300) + 50);
  EXPECT_EQ(f.PushButton1->geometry(), QRect(f.Twips(120), f.Twips(7020), f.Twips(7800), f.Twips(405)));
  EXPECT_EQ(f.Text1->size(), box);
}

// ------------------------------------------------------------ geometry

TEST_F(WindowFormTest, GeometryIsRememberedAndRestored) {
  Form1& f = Shown();
  f.move(f.pos() + QPoint(7, 5));
  QApplication::processEvents();
  f.SaveWindowPlacement();
  // Default size, normal state, nothing stored yet: a first start stores nothing.
  EXPECT_EQ(StoredKeys(), QStringList{QStringLiteral("Snapshot")});
  f.setGeometry(QRect(100, 80, 1300, 700));
  QApplication::processEvents();
  f.SaveWindowPlacement();
  EXPECT_EQ(GetSetting(kPlacementKey, QString()), QStringLiteral("100,80,1300,700,0"));
  {
    Form1 again(seams, dir.path());
    again.Form_Load();
    EXPECT_EQ(again.geometry(), QRect(100, 80, 1300, 700));
    EXPECT_FALSE(again.windowState() & Qt::WindowMaximized);
  }
  // Maximised: the state and the size to come back to.
  f.showMaximized();
  QTRY_VERIFY(f.isMaximized());
  f.SaveWindowPlacement();
  EXPECT_EQ(GetSetting(kPlacementKey, QString()), QStringLiteral("100,80,1300,700,1"));
  Form1 maximised(seams, dir.path());
  maximised.Form_Load();
  EXPECT_TRUE(maximised.windowState() & Qt::WindowMaximized);
  maximised.show();
  QTRY_VERIFY(maximised.isMaximized());
  EXPECT_TRUE(seams.errors.empty());
  EXPECT_TRUE(seams.messages.empty());
}

TEST_F(WindowFormTest, APlaceOffEveryScreenIsPulledBackAndAnUnreadableValueIgnored) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  auto onAScreen = [&](const QRect& r) {
    for (const QScreen* s : screens)
      if (s->availableGeometry().contains(r)) return true;
    return false;
  };
  for (const char* stored : {"30000,20000,1200,600,0", "-5000,300,1200,600,0", "1500,-900,1200,600,0"}) {
    SaveSetting(kPlacementKey, QString::fromLatin1(stored));
    Form1 f(seams, dir.path());
    f.Form_Load();
    EXPECT_TRUE(onAScreen(f.geometry())) << stored;
    EXPECT_EQ(f.size(), QSize(1200, 600)) << stored;  // the screens have room for it
  }
  const QSize base = Form().Layout().DefaultClientSize();
  for (const char* unreadable : {"", "garbage", "1,2,3", "10,10,0,0,0", "10,10,1200,600,7"}) {
    SaveSetting(kPlacementKey, QString::fromLatin1(unreadable));
    Form1 f(seams, dir.path());
    f.Form_Load();
    EXPECT_EQ(f.size(), base) << unreadable;
    EXPECT_EQ(GetSetting(kPlacementKey, QString()), QString::fromLatin1(unreadable));  // left as it was
  }
  // A value of another type in the store's file reads as no text at all.
  QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).setValue(kPlacementKey, QVariantList{1, 2});
  Form1 f(seams, dir.path());
  f.Form_Load();
  EXPECT_EQ(f.size(), base);
  EXPECT_TRUE(seams.errors.empty());
  EXPECT_TRUE(seams.messages.empty());
}

// ------------------------------------------------------------ menus

TEST_F(WindowFormTest, MenusHoldTheirEntriesInOrder) {
  Form1& f = WithResults();
  f.FileList().AddFileRow(File("a.txt", "x"));
  std::unique_ptr<QMenu> results(f.ResultListMenu(0));
  EXPECT_EQ(EntryTexts(*results),
            (QStringList{"Open", "Open Containing Folder", "Copy Path", "-", "Check All", "Uncheck All",
                         "Check Selected", "Uncheck Selected", "-", "Keep Rows of This Phrase",
                         "Remove Rows of This Phrase", "-", "Show Hit Lines", "Phrase Summary...",
                         "Files Without Hits..."}));
  EXPECT_FALSE(Entry(*results, QStringLiteral("Check Selected"))->isEnabled());  // nothing selected
  std::unique_ptr<QMenu> files(f.FileListMenu(0));
  EXPECT_EQ(EntryTexts(*files),
            (QStringList{"Open", "Open Containing Folder", "Copy Path", "-", "Read Files Without a Mark As",
                         "Search Inside Documents"}));
  // Below the last row: only what needs no row.
  std::unique_ptr<QMenu> none(f.ResultListMenu(-1));
  for (const char* text : {"Open", "Open Containing Folder", "Copy Path"})
    EXPECT_FALSE(Entry(*none, QString::fromLatin1(text))->isEnabled()) << text;
  EXPECT_TRUE(Entry(*none, QStringLiteral("Check All"))->isEnabled());
}

TEST_F(WindowFormTest, OpenOpenFolderAndCopyPathGoThroughTheSeams) {
  Form1& f = WithResults();
  const QString a = f.Results().CellText(0, 0), b = f.Results().CellText(1, 0);
  f.FileList().AppendRows({a, dir.path() + QStringLiteral("/gone/x.txt")});

  {
    std::unique_ptr<QMenu> menu(f.ResultListMenu(0));
    Entry(*menu, QStringLiteral("Open"))->trigger();
    Entry(*menu, QStringLiteral("Open Containing Folder"))->trigger();
  }
  EXPECT_EQ(seams.openedUrls, (std::vector<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(dir.path() + QLatin1Char('/'))}));

  // Copy Path: the distinct paths of the selected rows, in list order.
  f.ListView2->selectionModel()->select(f.Results().index(3, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  for (int row : {1, 2}) f.ListView2->selectionModel()->select(f.Results().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  {
    std::unique_ptr<QMenu> menu(f.ResultListMenu(2));
    Entry(*menu, QStringLiteral("Copy Path"))->trigger();
  }
  EXPECT_EQ(seams.clipboard, b + QLatin1Char('\n') + f.Results().CellText(3, 0));
  {
    std::unique_ptr<QMenu> menu(f.ResultListMenu(4));  // a row outside the selection: its own path
    Entry(*menu, QStringLiteral("Copy Path"))->trigger();
  }
  EXPECT_EQ(seams.clipboard, f.Results().CellText(4, 0));

  // A file that is gone: a message, nothing opened; its folder gone too.
  QFile::remove(a);
  seams.openedUrls.clear();
  {
    std::unique_ptr<QMenu> menu(f.ResultListMenu(0));
    Entry(*menu, QStringLiteral("Open"))->trigger();
    std::unique_ptr<QMenu> files(f.FileListMenu(1));
    Entry(*files, QStringLiteral("Open Containing Folder"))->trigger();
    Entry(*files, QStringLiteral("Copy Path"))->trigger();
  }
  EXPECT_TRUE(seams.openedUrls.empty());
  ASSERT_EQ(seams.messages.size(), 2u);
  EXPECT_EQ(seams.messages[0].title, QStringLiteral("Tessaly"));
  EXPECT_EQ(seams.messages[0].text, QStringLiteral("File not found:\r\r") + a);
  EXPECT_TRUE(seams.messages[1].text.startsWith(QStringLiteral("Folder not found:\r\r")));
  EXPECT_EQ(seams.clipboard, dir.path() + QStringLiteral("/gone/x.txt"));
  // Return on the current row opens it as well (here: the message again).
  f.ListView2->setCurrentIndex(f.Results().index(0, 0));
  QTest::keyClick(f.ListView2, Qt::Key_Return);
  EXPECT_EQ(seams.messages.size(), 3u);
  f.ListView2->setCurrentIndex(f.Results().index(3, 0));
  QTest::keyClick(f.ListView2, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(seams.openedUrls, std::vector<QUrl>{QUrl::fromLocalFile(f.Results().CellText(3, 0))});
}

TEST_F(WindowFormTest, CheckEntriesAndSpaceActOnManyRows) {
  Form1& f = WithResults();
  auto trigger = [&](const char* text) {
    std::unique_ptr<QMenu> menu(f.ResultListMenu(0));
    Entry(*menu, QString::fromLatin1(text))->trigger();
  };
  trigger("Check All");
  EXPECT_EQ(CheckMarks(), QStringLiteral("xxxxx"));
  trigger("Uncheck All");
  EXPECT_EQ(CheckMarks(), QStringLiteral("....."));

  // Click, Ctrl+click, Shift+click: rows 0, 2, 3, 4.
  QWidget* viewport = f.ListView2->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, ResultRowCenter(0));
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, ResultRowCenter(2));
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, ResultRowCenter(4));
  EXPECT_EQ(f.SelectedResultRows(), (std::vector<int>{0, 2, 3, 4}));
  trigger("Check Selected");
  EXPECT_EQ(CheckMarks(), QStringLiteral("x.xxx"));
  trigger("Uncheck Selected");
  EXPECT_EQ(CheckMarks(), QStringLiteral("....."));

  // Space: every selected row takes the opposite of the current row's box.
  f.Results().SetChecked(2, true);
  QTest::keyClick(f.ListView2, Qt::Key_Space);  // current row 4, unchecked
  EXPECT_EQ(CheckMarks(), QStringLiteral("x.xxx"));
  QTest::keyClick(f.ListView2, Qt::Key_Space);
  EXPECT_EQ(CheckMarks(), QStringLiteral("....."));

  QTest::keyClick(f.ListView2, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.SelectedResultRows(), (std::vector<int>{0, 1, 2, 3, 4}));
  QTest::keyClick(f.ListView2, Qt::Key_Space);
  EXPECT_EQ(CheckMarks(), QStringLiteral("xxxxx"));
  // The checked rows are what the clipboard export takes.
  f.PushButton8->click();
  EXPECT_EQ(seams.clipboard.count(QLatin1Char('\n')), 5);
}

TEST_F(WindowFormTest, DoubleClickRemovesTheResultRowUnlessBusy) {
  Form1& f = WithResults();
  const QString second = f.Results().CellText(1, 0);
  f.SetBusy(true);
  QTest::mouseDClick(f.ListView2->viewport(), Qt::LeftButton, {}, ResultRowCenter(0));
  EXPECT_EQ(f.Results().rowCount(), 5);
  f.SetBusy(false);
  // On the row's box: the row goes, and the row that moves up under the
  // pointer keeps its box as it was.
  const QRect box = f.ListView2->visualRect(f.Results().index(0, 0));
  const QPoint onBox(box.left() + f.ListView2->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 3, box.center().y());
  QTest::mouseClick(f.ListView2->viewport(), Qt::LeftButton, {}, onBox);
  EXPECT_EQ(CheckMarks(), QStringLiteral("x...."));  // the single click ticks
  QTest::mouseDClick(f.ListView2->viewport(), Qt::LeftButton, {}, onBox);
  QTest::mouseRelease(f.ListView2->viewport(), Qt::LeftButton, {}, onBox);
  ASSERT_EQ(f.Results().rowCount(), 4);
  EXPECT_EQ(f.Results().CellText(0, 0), second);
  EXPECT_EQ(CheckMarks(), QStringLiteral("...."));
  // Below the last row: nothing.
  QTest::mouseDClick(f.ListView2->viewport(), Qt::LeftButton, {}, QPoint(60, f.ListView2->viewport()->height() - 5));
  EXPECT_EQ(f.Results().rowCount(), 4);
}

TEST_F(WindowFormTest, RightClickOnTheFileListLeavesNoRowMoveBehind) {
  Form1& f = Shown();
  f.FileList().AppendRows({File("a.txt", "x"), File("b.txt", "x"), File("c.txt", "x")});
  const QStringList before = f.FileList().Paths();
  QWidget* viewport = f.ListView1->viewport();
  const QPoint first = f.ListView1->visualRect(f.FileList().index(0, 0)).center();
  const QPoint third = f.ListView1->visualRect(f.FileList().index(2, 0)).center();
  // The menu closes as soon as it shows (the user presses Escape).
  QMetaObject::invokeMethod(
      qApp, [] { if (QWidget* menu = QApplication::activePopupWidget()) menu->close(); }, Qt::QueuedConnection);
  QTest::mousePress(viewport, Qt::RightButton, {}, first);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, first, viewport->mapToGlobal(first));
  QApplication::sendEvent(viewport, &menuEvent);
  EXPECT_TRUE(menuEvent.isAccepted());
  QTestPrivate::qtestMouseButtons = Qt::NoButton;  // the menu took the release
  QTest::mouseMove(viewport, third);
  EXPECT_EQ(f.FileList().Paths(), before);
}

// ------------------------------------------------------------ keyboard

// Shift+F10 and the Menu key open the focused list's menu at its current
// row; the menus show the keys that do their entries' work.
TEST_F(WindowFormTest, MenuKeysOpenTheFocusedListsMenuAtItsCurrentRow) {
  Form1& f = WithResults();
  f.FileList().AppendRows({File("one.txt", "x"), File("two.txt", "x")});
  struct Case {
    QAbstractItemView* list;
    int row;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* menu;
  };
  const Case cases[] = {{f.ListView2, 2, Qt::Key_F10, Qt::ShiftModifier, "ResultListMenu"},
                        {f.ListView2, 1, Qt::Key_Menu, Qt::NoModifier, "ResultListMenu"},
                        {f.ListView1, 1, Qt::Key_F10, Qt::ShiftModifier, "FileListMenu"},
                        {f.ListView1, 0, Qt::Key_Menu, Qt::NoModifier, "FileListMenu"}};
  for (const Case& c : cases) {
    c.list->setFocus(Qt::TabFocusReason);
    c.list->setCurrentIndex(c.list->model()->index(c.row, 0));
    QString shown;
    QPoint at;
    QStringList keys;
    QTimer::singleShot(0, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup) return;
      shown = popup->objectName();
      at = popup->pos();
      for (const QAction* a : popup->actions())
        if (a->isShortcutVisibleInContextMenu() && !a->shortcut().isEmpty())
          keys << a->text() + u'=' + a->shortcut().toString();
      popup->close();
    });
    QTest::keyClick(c.list, c.key, c.mods);
    EXPECT_EQ(shown, QString::fromLatin1(c.menu)) << c.menu << " " << c.row;
    const QPoint row = c.list->viewport()->mapToGlobal(c.list->visualRect(c.list->currentIndex()).center());
    EXPECT_EQ(at.x(), row.x()) << c.menu;  // at the row (a menu that does not fit below moves up)
    if (c.list == f.ListView2) {
      EXPECT_EQ(keys, (QStringList{"Open=Return", "Show Hit Lines=F3", "Phrase Summary...=Ctrl+R"}));
    }
  }
  EXPECT_EQ(f.FileList().rowCount(), 2);  // the keys did nothing else
  EXPECT_EQ(f.Results().rowCount(), 5);
}

// Escape closes the hit pane and the report windows; each opens where it
// was left, when that place is on a screen.
TEST_F(WindowFormTest, SideWindowsCloseOnEscapeAndReopenWhereTheyWereLeft) {
  Form1& f = WithResults();
  f.ListView2->setCurrentIndex(f.Results().index(0, 0));
  const std::vector<std::pair<std::function<QWidget*()>, const char*>> windows{
      {[&]() -> QWidget* { f.ShowHitLines(); return f.HitPane(); }, "HitPaneGeometry"},
      {[&]() -> QWidget* { f.ShowPhraseSummary(); return f.PhraseSummary(); },
       "PhraseSummaryGeometry"},
      {[&]() -> QWidget* { f.ShowFilesWithoutHits(); return f.FilesWithoutHits(); },
       "FilesWithoutHitsGeometry"}};
  for (const auto& [open, key] : windows) {
    QWidget* w = open();
    ASSERT_TRUE(w && w->isVisible()) << key;
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w)) << key;
    // Somewhere on the screen (the test screen is smaller than the window).
    w->setGeometry(QRect(w->screen()->availableGeometry().topLeft() + QPoint(30, 60), QSize(500, 300)));
    const QRect moved = w->geometry();
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible()) << key;
    EXPECT_EQ(ParsePlacement(GetSetting(QString::fromLatin1(key), QString()))->geometry, moved) << key;
  }
  // A new window (the next start) takes the stored places back; one that
  // lies off every screen is not used.
  const QRect off(5000, 5000, 500, 300);
  SaveSetting(QStringLiteral("PhraseSummaryGeometry"), PlacementText({off, false}));
  const QRect stored = ParsePlacement(GetSetting(QStringLiteral("HitPaneGeometry"), QString()))->geometry;
  form.reset();
  Form1& again = Shown();
  again.ShowHitLines();
  EXPECT_EQ(again.HitPane()->geometry(), stored);
  again.ShowPhraseSummary();
  QWidget* summary = again.PhraseSummary();
  EXPECT_NE(summary->geometry(), off);
  EXPECT_TRUE(again.screen()->availableGeometry().contains(summary->geometry()));
  // Moved, and the program ends before the move has settled: kept all the same.
  summary->move(summary->pos() + QPoint(5, 7));
  const QRect last = summary->geometry();
  again.close();
  EXPECT_EQ(ParsePlacement(GetSetting(QStringLiteral("PhraseSummaryGeometry"), QString()))->geometry, last);
}


TEST_F(WindowFormTest, ShortcutsStartStopAndHelp) {
  Form1& f = Shown();
  QStringList paths;
  for (int i = 0; i < 5; ++i) paths << File(QStringLiteral("f%1.txt").arg(i), "needle\n");
  f.FileList().AppendRows(paths);
  f.Text1->setFocus();
  QTest::keyClicks(f.Text1, QStringLiteral("needle"));
  QTest::keyClick(f.Text1, Qt::Key_Return);  // a line break, no search
  EXPECT_FALSE(f.SearchRunning());
  EXPECT_EQ(f.Text1->toPlainText(), QStringLiteral("needle\n"));

  QSignalSpy finished(&f, &Form1::SearchRunFinished);
  QTest::keyClick(f.Text1, Qt::Key_Return, Qt::ControlModifier);
  if (finished.isEmpty()) {
    ASSERT_TRUE(finished.wait(60000));
  }
  EXPECT_EQ(f.Results().rowCount(), 5);
  EXPECT_EQ(f.Text1->toPlainText(), QStringLiteral("needle\n"));

  // Escape during a run acts as "Stop": at most the file being read is
  // finished.
  test::SearchGate gate(f, 1);
  QTest::keyClick(f.Text1, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  ASSERT_TRUE(f.SearchRunning());
  QTest::keyClick(f.Text1, Qt::Key_Escape);
  EXPECT_EQ(f.PushButton1->text(), QStringLiteral("Start Finding"));
  gate.Open();
  if (finished.size() < 2) {
    ASSERT_TRUE(finished.wait(60000));
  }
  EXPECT_LE(f.Results().rowCount(), 5 + 2);
  QTest::keyClick(f.Text1, Qt::Key_Escape);  // no run: nothing
  EXPECT_EQ(seams.MessageTexts(), (QStringList{"Done.", "Done."}));

  QTest::keyClick(f.Text1, Qt::Key_F1);
  ASSERT_EQ(seams.messages.size(), 3u);
  EXPECT_TRUE(seams.messages[2].text.startsWith(QStringLiteral("Questions? Please contact")));
}

TEST_F(WindowFormTest, ReturnPressesTheFocusedButtonAndTabFollowsTheReadingOrder) {
  Form1& f = Shown();
  f.PushButton12->setFocus(Qt::TabFocusReason);
  QTest::keyClick(f.PushButton12, Qt::Key_Return);
  QTest::keyClick(f.PushButton12, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(seams.messages.size(), 2u);  // "Help", twice

  const QStringList order{"ListView1",    "PushButton3",  "PushButton4", "PushButton5",  "PushButton7",
                          "PushButton12", "PushButton13", "PushButton9", "PushButton10", "Check4",
                          "Check1",       "Text1",        "PushButton1", "ListView2",    "PushButton2",
                          "PushButton14", "PushButton6",  "PushButton8", "PushButton17", "PushButton11",
                          "ListView1"};
  f.ListView1->setFocus(Qt::TabFocusReason);
  QStringList visited{QApplication::focusWidget()->objectName()};
  for (int i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    visited << focused->objectName();
    // The mark surrounds the focused control, outside it.
    QApplication::processEvents();
    const QRect control(focused->mapTo(&f, QPoint()), focused->size());
    EXPECT_TRUE(f.FocusMark()->isVisible()) << visited.last().toStdString();
    EXPECT_TRUE(f.FocusMark()->geometry().contains(control)) << visited.last().toStdString();
    EXPECT_FALSE(control.contains(f.FocusMark()->geometry())) << visited.last().toStdString();
  }
  EXPECT_EQ(visited, order);
  // A click moves the focus without the mark.
  QTest::mouseClick(f.PushButton6, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), f.PushButton6);
  EXPECT_FALSE(f.FocusMark()->isVisible());
}
