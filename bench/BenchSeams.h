#pragma once
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "app/Seams.h"

namespace tessaly::bench {

// Seams for driving the real window in a benchmark: boxes are recorded, not
// shown; the prompt and the folder browser give fixed answers; the yield is
// the real event processing.
class BenchSeams : public Seams {
 public:
  QString inputAnswer;
  QString folderAnswer;
  QString saveAnswer;
  QStringList openAnswer;
  bool spreadsheet = false;  // a spreadsheet program is "installed"; nothing is started
  QStringList messages, errors, spreadsheetsOpened;

  void Message(QWidget*, const QString&, const QString& text) override { messages << text; }
  bool Question(QWidget*, const QString&, const QString&) override { return false; }
  // Yes: every run goes as described (the empty phrase searched, the lines
  // joined, a box per unreadable file).
  bool Ask(QWidget*, const QString&, const QString&, bool, bool*) override { return true; }
  QString InputBox(QWidget*, const QString&, const QString&, const QString&) override { return inputAnswer; }
  void ErrorBox(QWidget*, const QString&, const QString& text) override { errors << text; }
  QStringList OpenFileNames(QWidget*, const QString&, const QString&) override { return openAnswer; }
  QString SaveFileName(QWidget*, const QString&, const QString&) override { return saveAnswer; }
  QString ExistingDirectory(QWidget*, const QString&, const QString&) override { return folderAnswer; }
  void ProcessEvents() override { QCoreApplication::processEvents(); }
  bool SetClipboardText(const QString&) override { return true; }
  void ClearClipboard() override {}
  bool OpenUrl(const QUrl&) override { return false; }
  double RandomUnit() override { return 0.5; }
  bool SpreadsheetAvailable() override { return spreadsheet; }
  bool OpenSpreadsheet(const QString& path) override {
    spreadsheetsOpened << path;
    return spreadsheet;
  }
  void EndProgram() override {}
};

}  // namespace tessaly::bench
