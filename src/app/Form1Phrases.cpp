// The search box's right-click menu: Qt's own entries, then loading the
// phrases from a text file and saving them to one.
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

#include "app/Form1.h"
#include "app/Seams.h"
#include "common/Main.h"
#include "results/PhraseFile.h"
#include "results/TextExport.h"

namespace tessaly {

namespace {
const QString kPhraseFilter = QStringLiteral("Text Files (*.txt);;All Files (*)");
}  // namespace

void Form1::SetUpSearchBox() {
  Text1->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports the position in its viewport's coordinates.
  connect(Text1, &QPlainTextEdit::customContextMenuRequested, this, &Form1::ShowSearchBoxMenu);
}

void Form1::ShowSearchBoxMenu(const QPoint& viewportPos) {
  const std::unique_ptr<QMenu> menu(SearchBoxMenu());
  menu->exec(Text1->viewport()->mapToGlobal(viewportPos));
}

QMenu* Form1::SearchBoxMenu() {
  QMenu* menu = Text1->createStandardContextMenu();
  menu->setParent(this, menu->windowFlags());
  menu->setObjectName(QStringLiteral("SearchBoxMenu"));
  menu->addSeparator();
  connect(menu->addAction(QStringLiteral("Load Phrases From Text File...")), &QAction::triggered, this,
          &Form1::LoadPhrases_Click);
  connect(menu->addAction(QStringLiteral("Save Phrases As...")), &QAction::triggered, this,
          &Form1::SavePhrasesAs_Click);
  return menu;
}

// The whole text is replaced in one edit, so Ctrl+Z brings back what the box
// held before.
void Form1::ReplaceSearchBoxText(const QString& text) {
  QTextCursor cursor(Text1->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  cursor.endEditBlock();
  Text1->moveCursor(QTextCursor::Start);
}

// "Load Phrases From Text File...": one phrase a line, replacing the box's
// text. A file that cannot be read leaves the box as it was.
void Form1::LoadPhrases_Click() {
  const char* H = "LoadPhrases_Click";
  QStringList names;
  Step(H, 100, [&] { names = seams_.OpenFileNames(this, QStringLiteral("Load Phrases From Text File"), kPhraseFilter); });
  if (names.isEmpty()) return;  // 102: Cancel
  if (names.size() > 1) {       // 104
    ShowMessage(QStringLiteral("Please choose one file of phrases."));
    return;
  }
  const QString path = QDir::toNativeSeparators(names.front());
  if (!PathExists(path)) {  // 106
    ShowMessage(QStringLiteral("File not found:\r\r") + path);
    return;
  }
  QString text;
  if (!Step(H, 108, [&] { text = LoadPhraseFile(path); })) return;
  Step(H, 110, [&] { ReplaceSearchBoxText(text); });
}

// "Save Phrases As...": the box's lines, one a line, in UTF-8. The file
// replaces an old one only once it is whole; a failure is reported once,
// without "Done.".
void Form1::SavePhrasesAs_Click() {
  const char* H = "SavePhrasesAs_Click";
  QString name;
  Step(H, 100, [&] {
    name = QDir::toNativeSeparators(seams_.SaveFileName(this, QStringLiteral("Save Phrases As"), kPhraseFilter));
  });
  if (name.isEmpty()) return;  // 102: Cancel
  if (PathExists(name) &&      // 104
      !seams_.Question(this, appTitle_, QStringLiteral("Are you sure you wish to overwrite ") + name + QStringLiteral(" ?")))
    return;  // 106
  QByteArray bytes;
  SafeFileWriter file;
  const bool saved = Step(H, 108, [&] { bytes = PhraseFileBytes(SearchBoxText()); }) &&
                     Step(H, 110, [&] { file.Open(name); }) &&
                     Step(H, 112, [&] { file.Write(bytes); }) &&
                     Step(H, 114, [&] { file.Commit(); });
  if (saved) ShowMessage(QStringLiteral("Done."));  // 116
}

}  // namespace tessaly
