// The code page of files without a mark in the window: the file list's
// right-click menu, the stored choice, and the searches that use it.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <memory>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTimer>

#include "app/CodePageMenu.h"
#include "app/HitLinesPane.h"
#include "search/CodePage.h"
#include "support/FormFixture.h"

using namespace tessaly;
using test::FormTest;

namespace {

QString StoredChoice() {
  return QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).value(QStringLiteral("CodePage")).toString();
}

void StoreChoice(const QString& name) {
  QSettings store(QStringLiteral("Quarnel"), QStringLiteral("Tessaly"));
  store.setValue(QStringLiteral("CodePage"), name);
  store.sync();
}

// Finds the code page submenu among a menu's actions by its exact title and returns null if none
// matches, so callers that use the result directly assume AddCodePageActions added it.
QMenu* CodePageSubmenu(QMenu& menu) {
  for (QAction* a : menu.actions())
    if (a->menu() && a->text() == QStringLiteral("Read Files Without a Mark As")) return a->menu();
  return nullptr;
}

// Looks up a submenu entry by its exact text and returns null for no match; the tests trigger or
// read the result without checking it.
QAction* Entry(QMenu* sub, const QString& text) {
  for (QAction* a : sub->actions())
    if (a->text() == text) return a;
  return nullptr;
}

class CodePageFormTest : public FormTest {
 protected:
  // A Windows-1251 file holding "Привет" on its second line, in the list,
  // searched for "привет" with line numbers.
  QString PrepareCyrillicSearch() {
    Form1& f = Form();
    const QString path = File(QStringLiteral("ru.txt"),
                              "first\r\n" + QStringEncoder("windows-1251").encode(QStringLiteral("Привет, мир")));
    f.FileList().AddFileRow(path);
    f.Check1->setChecked(true);
    f.Text1->setPlainText(QStringLiteral("привет"));
    return path;
  }
};

}  // namespace

// With nothing stored, the submenu lists every page in a fixed order, each entry checkable, and
// only the first automatic entry checked.
TEST_F(CodePageFormTest, MenuListsEveryPageWithTheChoiceChecked) {
  Form1& f = Form();
  QMenu menu;
  f.AddCodePageActions(&menu);
  QMenu* sub = CodePageSubmenu(menu);
  ASSERT_NE(sub, nullptr);
  QStringList texts, checked;
  for (QAction* a : sub->actions()) {
    // Separators are skipped so that they add no empty texts to the ordered comparison below.
    if (a->isSeparator()) continue;
    texts << a->text();
    EXPECT_TRUE(a->isCheckable());
    if (a->isChecked()) checked << a->text();
  }
  EXPECT_EQ(texts, (QStringList{"Automatic (Windows-1252)", "Automatic (per file)", "Windows-1252 (Western European)",
                                "Windows-1250 (Central European)", "Windows-1251 (Cyrillic)",
                                "Windows-1253 (Greek)", "Windows-1254 (Turkish)", "Windows-1255 (Hebrew)",
                                "Windows-1256 (Arabic)", "Windows-1257 (Baltic)", "Windows-1258 (Vietnamese)",
                                "Windows-874 (Thai)", "Shift_JIS (Japanese)", "GBK (Simplified Chinese)",
                                "Windows-949 (Korean)", "Big5 (Traditional Chinese)"}));
  EXPECT_EQ(checked, QStringList{"Automatic (Windows-1252)"});
  EXPECT_TRUE(StoredChoice().isEmpty());  // nothing stored until a choice is made
}

TEST_F(CodePageFormTest, ChoiceIsStoredUsedByTheNextSearchAndRemembered) {
  const QString path = PrepareCyrillicSearch();
  Form1& f = Form();
  RunSearch();  // automatic: the "C" locale of the tests reads Windows-1252
  // Decoded as Windows-1252, the Cyrillic bytes become Latin characters that cannot match, so no
  // rows appear.
  EXPECT_EQ(f.Results().rowCount(), 0);

  QMenu menu;
  f.AddCodePageActions(&menu);
  // Triggering the action goes through the same path as a user's pick. The choice becomes the
  // number 1251, but the stored form is the page's name.
  Entry(CodePageSubmenu(menu), QStringLiteral("Windows-1251 (Cyrillic)"))->trigger();
  EXPECT_EQ(f.CodePageChoice(), 1251);
  EXPECT_EQ(StoredChoice(), QStringLiteral("Windows-1251"));
  RunSearch();
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{path, 2}}));
  EXPECT_TRUE(seams.errors.empty());

  // A new window reads the stored choice and shows it checked.
  form = std::make_unique<Form1>(seams, dir.path());
  form->Form_Load();
  EXPECT_EQ(form->CodePageChoice(), 1251);
  QMenu again;
  form->AddCodePageActions(&again);
  EXPECT_TRUE(Entry(CodePageSubmenu(again), QStringLiteral("Windows-1251 (Cyrillic)"))->isChecked());
  EXPECT_FALSE(Entry(CodePageSubmenu(again), QStringLiteral("Automatic (Windows-1252)"))->isChecked());

  // Going back to automatic stores the word "Automatic" rather than an empty value, unlike the
  // untouched state checked in the first test.
  Entry(CodePageSubmenu(again), QStringLiteral("Automatic (Windows-1252)"))->trigger();
  EXPECT_EQ(form->CodePageChoice(), kAutomaticCodePage);
  EXPECT_EQ(StoredChoice(), QStringLiteral("Automatic"));
}

// "shift_jis" reaching 932 shows the match ignores case; "1251" falls back because only names are
// accepted, never bare numbers.
TEST_F(CodePageFormTest, StoredNamesKnownAndUnknown) {
  // Known names are read whatever their case; anything else is automatic,
  // with no message.
  const std::vector<std::pair<QString, qint64>> stored = {
      {QStringLiteral("Windows-1251"), 1251}, {QStringLiteral("shift_jis"), 932},
      {QStringLiteral("Klingon"), kAutomaticCodePage}, {QStringLiteral("1251"), kAutomaticCodePage},
      {QString(), kAutomaticCodePage}};
  for (const auto& [name, page] : stored) {
    StoreChoice(name);
    // A fresh window each time makes every stored value be read at load, not kept from the window
    // before.
    Form1 window(seams, dir.path());
    window.Form_Load();
    EXPECT_EQ(window.CodePageChoice(), page) << name.toStdString();
  }
  // An unknown stored name makes the search run as automatic. It finds nothing, gives only the
  // usual "Done." message and leaves the stored text unchanged.
  StoreChoice(QStringLiteral("Klingon"));
  PrepareCyrillicSearch();
  RunSearch();
  EXPECT_EQ(form->Results().rowCount(), 0);
  EXPECT_EQ(seams.MessageTexts(), QStringList{"Done."});
  EXPECT_TRUE(seams.errors.empty());
  EXPECT_EQ(StoredChoice(), QStringLiteral("Klingon"));  // left as it was
}

TEST_F(CodePageFormTest, ChoiceDuringARunAppliesFromTheNextOne) {
  const QString path = PrepareCyrillicSearch();
  Form1& f = Form();
  // The gate holds the workers so that the menu choice lands while a run is in progress;
  // WaitForWorkers(1) returns once one worker is being held.
  test::SearchGate gate(f);
  QSignalSpy finished(&f, &Form1::SearchRunFinished);
  f.PushButton1->click();
  gate.WaitForWorkers(1);
  f.CodePageMenu_Click(1251);
  gate.Open();
  // The wait is bounded at 60 seconds so a stuck run fails the test instead of hanging it.
  ASSERT_TRUE(finished.wait(60000));
  // No rows shows that the run kept the page it started with, even though the choice changed while
  // it ran.
  EXPECT_EQ(f.Results().rowCount(), 0);
  // Clearing SearchFileHook lets the next run go ungated, and that run picks up Windows-1251.
  f.SearchFileHook = nullptr;
  RunSearch();
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{path, 2}}));
}

TEST_F(CodePageFormTest, RightClickOnTheFileListOpensTheMenu) {
  Form1& f = Form();
  f.show();
  QStringList shown;
  // Runs inside the menu's own event loop, once it is open.
  QTimer::singleShot(0, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // If no popup is open, shown stays empty and the size check below fails.
    if (!popup) return;
    for (QAction* a : popup->actions()) shown << a->text();
    popup->close();
  });
  // The position is given in viewport coordinates, with the matching global point, as a mouse
  // right-click would deliver it.
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), f.ListView1->viewport()->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(f.ListView1->viewport(), &menuEvent);
  ASSERT_GE(shown.size(), 2);
  // After the list's own entries.
  EXPECT_EQ(shown[shown.size() - 2], QStringLiteral("Read Files Without a Mark As"));
  EXPECT_EQ(shown.back(), QStringLiteral("Search Inside Documents"));
}

TEST_F(CodePageFormTest, SearchInsideDocumentsIsStoredAndOnByDefault) {
  Form1& f = Form();
  EXPECT_TRUE(f.SearchInsideDocuments());
  // The caller owns the returned menu, and unique_ptr frees it at the end of the test.
  std::unique_ptr<QMenu> menu(f.FileListMenu(-1));
  QAction* documents = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("Search Inside Documents")) documents = a;
  ASSERT_NE(documents, nullptr);
  EXPECT_TRUE(documents->isCheckable());
  EXPECT_TRUE(documents->isChecked());
  documents->trigger();
  EXPECT_FALSE(f.SearchInsideDocuments());
  // The value stored for off is the text "0".
  EXPECT_EQ(QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).value(QStringLiteral("SearchInsideDocuments")),
            QStringLiteral("0"));
}

TEST_F(CodePageFormTest, PerFileReadsEachFileInItsOwnPageAndThePaneSaysWhich) {
  // A Windows-1251 and a Windows-1253 file in one run, and a UTF-8 file
  // with a stray byte, which keeps its hit under the fallback.
  Form1& f = Form();
  const QString ru = File(QStringLiteral("ru.txt"), "first\r\n" + QStringEncoder("windows-1251").encode(
      QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. Привет, мир!")));
  const QString el = File(QStringLiteral("el.txt"), "first\r\n" + QStringEncoder("windows-1253").encode(
      QStringLiteral("Καλημέρα κόσμε, ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Γαζέες και μυρτιές.")));
  // A valid UTF-8 Cyrillic line is followed by a lone 0xFF byte, which is not valid UTF-8.
  const QString utf8 = File(QStringLiteral("utf8.txt"), QStringLiteral("Привет, мир, это текст в UTF-8.\n").toUtf8() + "\xFF\n");
  f.FileList().AppendRows({ru, el, utf8});
  f.Check1->setChecked(true);
  f.Text1->setPlainText(QStringLiteral("привет\nκαλημέρα"));
  RunSearch();  // the "C" locale's Windows-1252: the UTF-8 file alone
  // Only the UTF-8 text matches under the default, on its first line.
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{utf8, 1}}));

  QMenu menu;
  f.AddCodePageActions(&menu);
  Entry(CodePageSubmenu(menu), QStringLiteral("Automatic (per file)"))->trigger();
  EXPECT_EQ(f.CodePageChoice(), kPerFileCodePage);
  EXPECT_EQ(StoredChoice(), QStringLiteral("Automatic per file"));
  RunSearch();
  // Of the four rows, the loop below selects rows 1 to 3, that is ru, el and utf8 in that order,
  // matching the three messages expected.
  EXPECT_EQ(ResultRows(), (std::vector<std::pair<QString, qint64>>{{utf8, 1}, {ru, 2}, {el, 2}, {utf8, 1}}));
  EXPECT_TRUE(seams.errors.empty());

  f.ShowHitLines();
  HitLinesPane& pane = *f.HitPane();
  const std::vector<QString> said = {QStringLiteral("Read as Windows-1251."), QStringLiteral("Read as Windows-1253."),
                                     QStringLiteral("Read as UTF-8/Windows-1252.")};
  for (int row = 0; row < 3; ++row) {
    // The spy is made before the selection changes, so a signal sent during setCurrentIndex is
    // caught; the wait runs only if none arrived.
    QSignalSpy shown(&pane, &HitLinesPane::Shown);
    f.ListView2->setCurrentIndex(f.Results().index(row + 1, 0));
    if (shown.isEmpty()) {
      ASSERT_TRUE(shown.wait(60000));
    }
    // endsWith is used because the status label holds other text before the reading note.
    EXPECT_TRUE(pane.StatusLabel()->text().endsWith(said[size_t(row)])) << pane.StatusLabel()->text().toStdString();
  }

  // A new window reads the stored choice and shows it checked.
  Form1 again(seams, dir.path());
  again.Form_Load();
  EXPECT_EQ(again.CodePageChoice(), kPerFileCodePage);
  QMenu againMenu;
  again.AddCodePageActions(&againMenu);
  EXPECT_TRUE(Entry(CodePageSubmenu(againMenu), QStringLiteral("Automatic (per file)"))->isChecked());
  EXPECT_FALSE(Entry(CodePageSubmenu(againMenu), QStringLiteral("Automatic (Windows-1252)"))->isChecked());
}
