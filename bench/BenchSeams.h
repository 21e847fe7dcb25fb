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
  bool spreadsheet = false;  // a spreadsheet program is "installed"; nothing is started
  QStringList messages, errors, spreadsheetsOpened;

  void Message(QWidget*, const QString&, const QString& text) override { messages << text; }
  bool Question(QWidget*, const QString&, const QString&) override { return false; }
  QString InputBox(QWidget*, const QString&, const QString&, const QString&) override { return inputAnswer; }
  void ErrorBox(QWidget*, const QString&, const QString& text) override { errors << text; }
  QStringList OpenFileNames(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveFileName(QWidget*, const QString&, const QString&) override { return saveAnswer; }
  QString ExistingDirectory(QWidget*, const QString&, const QString&) override { return folderAnswer; }
  void ProcessEvents() override { QCoreApplication::processEvents(); }
  void SetClipboardText(const QString&) override {}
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
