#include "app/QtSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace tessaly {

namespace {
// The program's texts break lines with CR (alone, doubled or before LF), as
// the Windows boxes show them; Qt's labels break only at LF.
QString Shown(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}
}  // namespace

void QtSeams::Message(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title, Shown(text), QMessageBox::Ok, owner);
  box.exec();
}

bool QtSeams::Question(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title, Shown(text), QMessageBox::Yes | QMessageBox::No, owner);
  return box.exec() == QMessageBox::Yes;
}

QString QtSeams::InputBox(QWidget* owner, const QString& prompt, const QString& title,
                          const QString& defaultAnswer) {
  bool ok = false;
  const QString answer = QInputDialog::getText(owner, title, Shown(prompt), QLineEdit::Normal, defaultAnswer, &ok);
  return ok ? answer : QString();
}

void QtSeams::ErrorBox(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, Shown(text), QMessageBox::Ok, owner);
  box.exec();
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

void QtSeams::SetClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void QtSeams::ClearClipboard() { QGuiApplication::clipboard()->clear(); }

bool QtSeams::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

double QtSeams::RandomUnit() { return QRandomGenerator::global()->generateDouble(); }

bool QtSeams::SpreadsheetAvailable() {
  return !QStandardPaths::findExecutable(QStringLiteral("libreoffice")).isEmpty() ||
         !QStandardPaths::findExecutable(QStringLiteral("localc")).isEmpty();
}

bool QtSeams::OpenSpreadsheet(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

}  // namespace tessaly
