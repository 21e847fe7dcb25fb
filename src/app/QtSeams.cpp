#include "app/QtSeams.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

namespace tessaly {

namespace {
// The program's texts break lines with CR (alone, doubled or before LF), as
// the Windows boxes show them; Qt's labels break only at LF.
QString Shown(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Every box shows its text as plain text: the texts carry paths, phrases and
// error descriptions from outside, whose markup must never be rendered (nor
// pull in an image).
int ShowBox(QMessageBox::Icon icon, QWidget* owner, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, title, Shown(text), buttons, owner);
  box.setTextFormat(Qt::PlainText);
  return box.exec();
}
}  // namespace

void QtSeams::Message(QWidget* owner, const QString& title, const QString& text) {
  ShowBox(QMessageBox::NoIcon, owner, title, text, QMessageBox::Ok);
}

bool QtSeams::Question(QWidget* owner, const QString& title, const QString& text) {
  return ShowBox(QMessageBox::NoIcon, owner, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtSeams::Ask(QWidget* owner, const QString& title, const QString& text, bool defaultYes,
                  bool* dontAskAgain) {
  QMessageBox box(QMessageBox::NoIcon, title, Shown(text), QMessageBox::Yes | QMessageBox::No, owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  if (dontAskAgain) box.setCheckBox(new QCheckBox(QStringLiteral("Don't ask again"), &box));
  const bool yes = box.exec() == QMessageBox::Yes;
  if (dontAskAgain) *dontAskAgain = box.checkBox()->isChecked();
  return yes;
}

// QInputDialog::getText with its prompt label set to plain text.
QString QtSeams::InputBox(QWidget* owner, const QString& prompt, const QString& title,
                          const QString& defaultAnswer) {
  QInputDialog dialog(owner);
  dialog.setWindowTitle(title);
  dialog.setLabelText(Shown(prompt));
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog.setTextValue(defaultAnswer);
  dialog.setTextEchoMode(QLineEdit::Normal);
  return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

void QtSeams::ErrorBox(QWidget* owner, const QString& title, const QString& text) {
  ShowBox(QMessageBox::Warning, owner, title, text, QMessageBox::Ok);
}

QStringList QtSeams::OpenFileNames(QWidget* owner, const QString& title, const QString& filter) {
  return QFileDialog::getOpenFileNames(owner, title, QString(), filter);
}

QString QtSeams::SaveFileName(QWidget* owner, const QString& title, const QString& filter) {
  return QFileDialog::getSaveFileName(owner, title, QString(), filter, nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

QString QtSeams::ExistingDirectory(QWidget* owner, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(owner, title, start);
}

void QtSeams::ProcessEvents() { QCoreApplication::processEvents(); }

// Qt reports no failure of its own (another program holding the clipboard
// on Windows, no clipboard owner on X11): reading it back tells.
bool QtSeams::SetClipboardText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text);
  return clipboard->text() == text;
}

void QtSeams::ClearClipboard() { QGuiApplication::clipboard()->clear(); }

bool QtSeams::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

double QtSeams::RandomUnit() { return QRandomGenerator::global()->generateDouble(); }

namespace {

// The spreadsheet program on Linux: LibreOffice, under any of its usual names.
QString SpreadsheetProgram() {
  for (const char* name : {"soffice", "libreoffice", "localc"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  return {};
}

}  // namespace

bool QtSeams::SpreadsheetAvailable() {
#ifdef Q_OS_WIN
  // The desktop's handler of workbook templates, the form the workbook is
  // opened in (see NewTemporaryWorkbookPath).
  const QSettings classes(QStringLiteral("HKEY_CLASSES_ROOT\\.xltx"), QSettings::NativeFormat);
  return !classes.value(QStringLiteral("Default")).toString().isEmpty();
#else
  return !SpreadsheetProgram().isEmpty();
#endif
}

bool QtSeams::OpenSpreadsheet(const QString& path) {
#ifdef Q_OS_WIN
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#else
  // An argument list, never a shell line. "-n" opens the file as a template,
  // that is as a new, untitled document that the user saves where they like.
  const QString program = SpreadsheetProgram();
  return !program.isEmpty() &&
         QProcess::startDetached(program, {QStringLiteral("--calc"), QStringLiteral("-n"), path});
#endif
}

// No destructor, no event loop and no handler runs after this: a search or a
// folder scan that is yielding below the close event simply stops with the
// process. Settings are written through at every change, so nothing is lost.
void QtSeams::EndProgram() {
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace tessaly
