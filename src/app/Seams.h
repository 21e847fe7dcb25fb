#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace tessaly {

// Everything modal or global that the window reaches: boxes, dialogs, event
// pumping, clipboard, browser, spreadsheet program, random draw. The program
// uses QtSeams; tests hand the window a fake that answers at once.
class Seams {
 public:
  virtual ~Seams() = default;

  // Plain message: OK only, no icon.
  virtual void Message(QWidget* owner, const QString& title, const QString& text) = 0;
  // Question with Yes and No, no icon. True for Yes.
  virtual bool Question(QWidget* owner, const QString& title, const QString& text) = 0;
  // The same question with a chosen default button (Enter answers it). With
  // dontAskAgain given, the box also has a "Don't ask again" check box,
  // whose state is written there.
  virtual bool Ask(QWidget* owner, const QString& title, const QString& text, bool defaultYes,
                   bool* dontAskAgain) = 0;
  // Input box; Cancel gives "".
  virtual QString InputBox(QWidget* owner, const QString& prompt, const QString& title,
                           const QString& defaultAnswer) = 0;
  // The standard error box: exclamation icon, OK only.
  virtual void ErrorBox(QWidget* owner, const QString& title, const QString& text) = 0;

  // Multi-select open dialog; filter in Qt's form ("Text Files (*.txt)").
  // Empty on Cancel.
  virtual QStringList OpenFileNames(QWidget* owner, const QString& title, const QString& filter) = 0;
  // Save dialog without overwrite confirmation and without default suffix.
  // "" on Cancel.
  virtual QString SaveFileName(QWidget* owner, const QString& title, const QString& filter) = 0;
  // Folder browser opened at start; "" on Cancel.
  virtual QString ExistingDirectory(QWidget* owner, const QString& title, const QString& start) = 0;

  // Runs the window's pending events ("the yield" of long actions).
  virtual void ProcessEvents() = 0;

  // Puts text on the clipboard in one attempt; true when it is there now.
  virtual bool SetClipboardText(const QString& text) = 0;
  virtual void ClearClipboard() = 0;
  virtual bool OpenUrl(const QUrl& url) = 0;
  // A uniform draw from [0, 1).
  virtual double RandomUnit() = 0;
  // True when a spreadsheet program can open workbooks.
  virtual bool SpreadsheetAvailable() = 0;
  // Opens the workbook at path in the spreadsheet program as a new document.
  virtual bool OpenSpreadsheet(const QString& path) = 0;
  // Ends the process at once, wherever it stands (also inside a yield of a
  // long action). Every setting is already stored when it is called.
  virtual void EndProgram() = 0;
};

}  // namespace tessaly
