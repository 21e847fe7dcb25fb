#include "app/QtSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

namespace tessaly {

void QtSeams::Message(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, owner);
  box.exec();
}

bool QtSeams::Question(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, owner);
  return box.exec() == QMessageBox::Yes;
}

QString QtSeams::InputBox(QWidget* owner, const QString& prompt, const QString& title,
                          const QString& defaultAnswer) {
  bool ok = false;
  const QString answer = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, defaultAnswer, &ok);
  return ok ? answer : QString();
}

void QtSeams::ErrorBox(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, owner);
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

// No destructor, no event loop and no handler runs after this: a search or a
// folder scan that is yielding below the close event simply stops with the
// process. Settings are written through at every change, so nothing is lost.
void QtSeams::EndProgram() {
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace tessaly
