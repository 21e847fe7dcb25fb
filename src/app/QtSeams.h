/*
 * Declares the Seams implementation that hands each seam to the real Qt message boxes, input and
 * file dialogs, clipboard, desktop services and process control. Its definitions show every box's
 * text as plain text and end the program without running destructors.
 */
#pragma once
#include "app/Seams.h"

namespace tessaly {

// The real dialogs, boxes and desktop services.
class QtSeams : public Seams {
 public:
  void Message(QWidget* owner, const QString& title, const QString& text) override;
  bool Question(QWidget* owner, const QString& title, const QString& text) override;
  bool Ask(QWidget* owner, const QString& title, const QString& text, bool defaultYes,
           bool* dontAskAgain) override;
  QString InputBox(QWidget* owner, const QString& prompt, const QString& title,
                   const QString& defaultAnswer) override;
  void ErrorBox(QWidget* owner, const QString& title, const QString& text) override;
  QStringList OpenFileNames(QWidget* owner, const QString& title, const QString& filter) override;
  QString SaveFileName(QWidget* owner, const QString& title, const QString& filter) override;
  QString ExistingDirectory(QWidget* owner, const QString& title, const QString& start) override;
  void ProcessEvents() override;
  // Returns whether the clipboard reads back exactly the text just set, since Qt's setter reports
  // no failure.
  bool SetClipboardText(const QString& text) override;
  void ClearClipboard() override;
  bool OpenUrl(const QUrl& url) override;
  double RandomUnit() override;
  bool SpreadsheetAvailable() override;
  bool OpenSpreadsheet(const QString& path) override;
  // Marked noreturn because the definition flushes the C streams and leaves with _Exit, so no
  // caller ever resumes after the call.
  [[noreturn]] void EndProgram() override;
};

}  // namespace tessaly
