// The search box's right-click menu: loading phrases from a text file and
// saving them to one.
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTextDocument>

#include "common/ErrorText.h"
#include "support/FileSizeLimit.h"
#include "support/FormFixture.h"

using namespace tessaly;
using test::FormTest;

namespace {

// A file that cannot be opened gives a marker in place of empty bytes, so a failed read never
// matches an expected empty file.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Writes the byte-order mark, then each UTF-16 unit as two bytes in the chosen order: 'A' (0x0041)
// gives 00 41 big-endian and 41 00 little-endian. A character outside the basic plane is already
// two units in the QString, so it is written as its surrogate pair.
QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
  for (const QChar c : text) {
    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
    out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
  }
  return out;
}

// The location prefix an error text is expected to carry for the given handler. It ends in a
// space, so "at line N" can follow it directly.
QString Location(const char* handler) {
  return QStringLiteral("in Varrow2021/08/31.Form1.") + QLatin1String(handler) + QLatin1Char(' ');
}

class PhrasesFormTest : public FormTest {
 protected:
  // The entry of the search box's menu with that text, triggered.
  void Choose(Form1& f, const QString& entry) {
    // The menu is built afresh on each call and owned here, so it is freed once the entry has been
    // triggered.
    const std::unique_ptr<QMenu> menu(f.SearchBoxMenu());
    for (QAction* action : menu->actions())
      if (action->text() == entry) {
        action->trigger();
        return;
      }
    // The test fails outright if the entry is missing, instead of silently doing nothing.
    ADD_FAILURE() << "no entry " << entry.toStdString();
  }
  void Load(Form1& f, const QString& path) {
    // The answer for the open dialog is queued before the entry is triggered, so the seam answers
    // the dialog in place of a user.
    seams.openAnswers = {{path}};
    Choose(f, QStringLiteral("Load Phrases From Text File..."));
  }
  void Save(Form1& f, const QString& path) {
    seams.saveAnswers = {path};
    Choose(f, QStringLiteral("Save Phrases As..."));
  }
};

}  // namespace

TEST_F(PhrasesFormTest, MenuKeepsTheEditEntriesAndAddsOursAfterASeparator) {
  Form1& f = Form();
  const std::unique_ptr<QMenu> menu(f.SearchBoxMenu());
  const QList<QAction*> entries = menu->actions();
  // At least four entries: one or more of the editor's own, a separator, and the two added entries
  // at the end.
  ASSERT_GE(entries.size(), 4);
  EXPECT_EQ(entries[entries.size() - 2]->text(), QStringLiteral("Load Phrases From Text File..."));
  EXPECT_EQ(entries.back()->text(), QStringLiteral("Save Phrases As..."));
  EXPECT_TRUE(entries[entries.size() - 3]->isSeparator());
  bool selectAll = false;  // one of Qt's own
  for (QAction* entry : entries) selectAll |= entry->objectName() == QStringLiteral("select-all");
  EXPECT_TRUE(selectAll);
  // The box uses a custom context-menu policy, so the form builds the menu itself instead of
  // leaving it to Qt.
  EXPECT_EQ(f.Text1->contextMenuPolicy(), Qt::CustomContextMenu);
}

// Shift+F10 and the Menu key open it at the text cursor.
TEST_F(PhrasesFormTest, MenuKeysOpenTheMenuAtTheTextCursor) {
  Form1& f = Form();
  f.show();
  f.Text1->setPlainText(QStringLiteral("one\ntwo"));
  f.Text1->moveCursor(QTextCursor::End);
  for (const auto& [key, mods] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
    f.Text1->setFocus(Qt::TabFocusReason);
    QStringList entries;
    QPoint at;
    // The popup runs its own event loop and blocks keyClick. A zero timer fires inside that loop,
    // records the entries and the position, then closes the popup so that keyClick can return.
    QTimer::singleShot(0, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup) return;
      for (const QAction* a : popup->actions()) entries << a->text();
      at = popup->pos();
      popup->close();
    });
    QTest::keyClick(f.Text1, key, mods);
    // Empty entries here mean no popup was open when the timer fired.
    ASSERT_FALSE(entries.isEmpty()) << key;
    EXPECT_EQ(entries.back(), QStringLiteral("Save Phrases As...")) << key;
    // Only x is compared, because the popup may be moved vertically to fit on the screen.
    EXPECT_EQ(at.x(), f.Text1->viewport()->mapToGlobal(f.Text1->cursorRect().center()).x()) << key;
  }
  // Neither Shift+F10 nor the Menu key may reach the text as typing.
  EXPECT_EQ(f.SearchBoxText(), QStringLiteral("one\ntwo"));  // the keys typed nothing

  // A right-click: at the pointer.
  QStringList entries;
  QPoint at;
  QTimer::singleShot(0, [&] {
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (const QAction* a : popup->actions()) entries << a->text();
      at = popup->pos();
      popup->close();
    }
  });
  // A mouse-reason event carries the pointer position, and the menu must open there and not at the
  // text cursor.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(7, 9), f.Text1->viewport()->mapToGlobal(QPoint(7, 9)));
  QApplication::sendEvent(f.Text1->viewport(), &click);
  ASSERT_FALSE(entries.isEmpty());
  EXPECT_EQ(entries.back(), QStringLiteral("Save Phrases As..."));
  EXPECT_EQ(at.x(), f.Text1->viewport()->mapToGlobal(QPoint(7, 9)).x());
}

TEST_F(PhrasesFormTest, LoadReadsEachEncodingAndReplacesTheText) {
  // The line ends mix CRLF, a lone CR and a lone LF, and one line is blank. In the box every end
  // becomes a newline and the final one is dropped.
  const QString lines = QStringLiteral("Müller\r\n\r\nпривет\rID-12\nlast\r\n");
  const QString box = QStringLiteral("Müller\n\nпривет\nID-12\nlast");
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"UTF-8 without a mark", lines.toUtf8()},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + lines.toUtf8()},
      {"UTF-16 LE", Utf16(lines, false)},
      {"UTF-16 BE", Utf16(lines, true)},
  };
  Form1& f = Form();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.Text1->setPlainText(QStringLiteral("typed before"));
    Load(f, File(QStringLiteral("phrases.txt"), c.bytes));
    EXPECT_EQ(f.SearchBoxText(), box);
    EXPECT_EQ(seams.dialogTitles.back(), QStringLiteral("Load Phrases From Text File"));
  }
  EXPECT_TRUE(seams.messages.empty());
  EXPECT_TRUE(seams.errors.empty());
  // One edit: Ctrl+Z brings back what was typed.
  f.Text1->undo();
  EXPECT_EQ(f.SearchBoxText(), QStringLiteral("typed before"));
}

TEST_F(PhrasesFormTest, LoadThatFailsLeavesTheBoxAsItWas) {
  Form1& f = Form();
  f.Text1->setPlainText(QStringLiteral("keep me"));
  // With no open answer queued the dialog counts as cancelled: no message, and the box is
  // unchanged.
  f.LoadPhrases_Click();  // Cancel
  EXPECT_TRUE(seams.messages.empty());
  const QString missing = dir.filePath(QStringLiteral("missing.txt"));
  Load(f, missing);
  // The message uses two carriage returns and names the path with the platform's separators.
  EXPECT_EQ(seams.MessageTexts(), QStringList{QStringLiteral("File not found:\r\r") + QDir::toNativeSeparators(missing)});
  // A folder exists but cannot be read as a file, so it gives an error box rather than the
  // not-found message.
  Load(f, dir.path());  // a folder: found, but no file to read
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_EQ(seams.errors[0].title, QStringLiteral("Application Error"));
  EXPECT_TRUE(seams.errors[0].text.contains(Location("LoadPhrases_Click") + QStringLiteral("at line 108")))
      << seams.errors[0].text.toStdString();
  seams.openAnswers = {{File("a.txt", "a"), File("b.txt", "b")}};
  f.LoadPhrases_Click();  // two files: which one?
  EXPECT_EQ(seams.MessageTexts().back(), QStringLiteral("Please choose one file of phrases."));
  EXPECT_EQ(f.SearchBoxText(), QStringLiteral("keep me"));
}

TEST_F(PhrasesFormTest, SaveWritesUtf8LinesThatLoadBack) {
  Form1& f = Form();
  // Trailing spaces, an emoji (a surrogate pair) and a final newline all have to survive. Each
  // saved line ends in CRLF, so the trailing empty line makes the file end in two CRLFs, and
  // loading it back drops the final one and returns the same text.
  const QString box = QStringLiteral("Müller\n\nпривет  \nZoë 😀\n");
  f.Text1->setPlainText(box);
  const QString path = dir.filePath(QStringLiteral("saved.txt"));
  Save(f, path);
  EXPECT_EQ(seams.dialogTitles.back(), QStringLiteral("Save Phrases As"));
  EXPECT_EQ(seams.MessageTexts(), QStringList{QStringLiteral("Done.")});
  EXPECT_EQ(ReadAll(path), QStringLiteral("Müller\r\n\r\nпривет  \r\nZoë 😀\r\n\r\n").toUtf8());
  f.Text1->setPlainText(QStringLiteral("other"));
  Load(f, path);
  EXPECT_EQ(f.SearchBoxText(), box);

  // An existing file is replaced only after Yes.
  f.Text1->setPlainText(QStringLiteral("new"));
  // No Yes answer is queued, so the overwrite question is answered No and the file keeps its
  // earlier contents.
  Save(f, path);  // No
  EXPECT_EQ(seams.questions.back().text,
            QStringLiteral("Are you sure you wish to overwrite ") + QDir::toNativeSeparators(path) + QStringLiteral(" ?"));
  EXPECT_EQ(ReadAll(path), QStringLiteral("Müller\r\n\r\nпривет  \r\nZoë 😀\r\n\r\n").toUtf8());
  seams.questionAnswers = {true};
  Save(f, path);
  EXPECT_EQ(ReadAll(path), QByteArray("new\r\n"));
  EXPECT_TRUE(seams.errors.empty());
}

TEST_F(PhrasesFormTest, FailedSaveShowsOneBoxNoDoneAndKeepsWhatWasThere) {
  Form1& f = Form();
  // The text is larger than the 4096-byte limit set below, so that write fails partway through.
  f.Text1->setPlainText(QString(5000, QLatin1Char('x')) + QStringLiteral("\nmore"));
  const QString folder = dir.filePath(QStringLiteral("taken.txt"));
  // A folder named "taken.txt" with a file inside, so the save path names a folder.
  test::WriteFile(folder, QStringLiteral("inside"), "kept");
  // The path already exists, so the overwrite question comes first and Yes lets the write be
  // attempted.
  seams.questionAnswers = {true};
  Save(f, folder);
  ASSERT_EQ(seams.errors.size(), 1u);
  EXPECT_EQ(seams.errors[0].text,
            StandardErrorText(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(folder) +
                                  QStringLiteral(": a folder has that name"),
                              Location("SavePhrasesAs_Click"), 110));

  // The disk fills up while writing: the old file stays whole.
  const QString old = File("old.txt", "old phrases\r\n");
  seams.questionAnswers = {true};
  {
    // The limit lasts only for this block, so later writes are not capped.
    test::FileSizeLimit limit(4096);
    Save(f, old);
  }
  ASSERT_EQ(seams.errors.size(), 2u);
  EXPECT_EQ(seams.errors[1].text,
            StandardErrorText(QStringLiteral("Cannot write ") + old + QStringLiteral(": File too large"),
                              Location("SavePhrasesAs_Click"), 112));
  EXPECT_EQ(ReadAll(old), QByteArray("old phrases\r\n"));
  // The failed write leaves no other file in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.txt"});  // no temporary left behind

  // A character UTF-8 cannot store: told, and nothing written.
  f.Text1->setPlainText(QStringLiteral("ok\nbad") + QChar(0xDC00));
  seams.questionAnswers = {true};
  Save(f, old);
  ASSERT_EQ(seams.errors.size(), 3u);
  EXPECT_TRUE(seams.errors[2].text.contains(QStringLiteral("lone surrogate"))) << seams.errors[2].text.toStdString();
  EXPECT_EQ(ReadAll(old), QByteArray("old phrases\r\n"));
  // Three failures in a row, and no "Done." message after any of them.
  EXPECT_TRUE(seams.messages.empty());  // never "Done." after a failure
}
