#pragma once
#include <QStringList>
#include <deque>
#include <functional>

#include "app/Seams.h"

namespace tessaly::test {

// Seams that answer at once from queued answers and record what was shown.
class FakeSeams : public Seams {
 public:
  struct Shown {
    QString title;
    QString text;
  };
  std::vector<Shown> messages, errors, questions, inputs;
  std::deque<bool> questionAnswers;        // default No when empty
  std::deque<QString> inputAnswers;        // default "" (Cancel) when empty
  std::deque<QStringList> openAnswers;     // default Cancel
  std::deque<QString> saveAnswers;         // default Cancel
  std::deque<QString> folderAnswers;       // default Cancel
  std::vector<QString> folderStarts;       // start folder of each browser call
  std::vector<QString> dialogTitles, dialogFilters;
  QString clipboard;
  bool clipboardSet = false;
  std::vector<QUrl> openedUrls;
  double randomValue = 0.5;
  bool spreadsheet = true;
  std::vector<QString> spreadsheetsOpened;
  bool spreadsheetOpens = true;  // false: the program fails to start
  int processEventsCalls = 0;
  // Runs inside ProcessEvents: what the user does "during the yield".
  std::function<void(int call)> duringYield;

  void Message(QWidget*, const QString& title, const QString& text) override { messages.push_back({title, text}); }
  bool Question(QWidget*, const QString& title, const QString& text) override {
    questions.push_back({title, text});
    return Pop(questionAnswers, false);
  }
  // Ask: answers from questionAnswers too, the default button when none is
  // queued; the "Don't ask again" box from dontAskAgainAnswers (unticked).
  std::vector<bool> askDefaults, askOfferedDontAsk;
  std::deque<bool> dontAskAgainAnswers;
  bool Ask(QWidget*, const QString& title, const QString& text, bool defaultYes, bool* dontAskAgain) override {
    questions.push_back({title, text});
    askDefaults.push_back(defaultYes);
    askOfferedDontAsk.push_back(dontAskAgain != nullptr);
    if (dontAskAgain) *dontAskAgain = Pop(dontAskAgainAnswers, false);
    return Pop(questionAnswers, defaultYes);
  }
  QString InputBox(QWidget*, const QString& prompt, const QString& title, const QString& def) override {
    inputs.push_back({title, prompt});
    inputDefaults.push_back(def);
    return Pop(inputAnswers, QString());
  }
  std::vector<QString> inputDefaults;
  void ErrorBox(QWidget*, const QString& title, const QString& text) override {
    errors.push_back({title, text});
    if (whileErrorBox) whileErrorBox();
  }
  // Runs while an error box is "open".
  std::function<void()> whileErrorBox;
  QStringList OpenFileNames(QWidget*, const QString& title, const QString& filter) override {
    dialogTitles.push_back(title);
    dialogFilters.push_back(filter);
    return Pop(openAnswers, QStringList());
  }
  QString SaveFileName(QWidget*, const QString& title, const QString& filter) override {
    dialogTitles.push_back(title);
    dialogFilters.push_back(filter);
    return Pop(saveAnswers, QString());
  }
  QString ExistingDirectory(QWidget*, const QString& title, const QString& start) override {
    dialogTitles.push_back(title);
    folderStarts.push_back(start);
    return Pop(folderAnswers, QString());
  }
  void ProcessEvents() override {
    const int call = ++processEventsCalls;
    if (duringYield) duringYield(call);
  }
  // clipboardFailures: that many attempts fail before one succeeds (-1: all).
  int clipboardFailures = 0, clipboardAttempts = 0;
  bool SetClipboardText(const QString& text) override {
    ++clipboardAttempts;
    if (clipboardFailures != 0) {
      if (clipboardFailures > 0) --clipboardFailures;
      return false;
    }
    clipboard = text;
    clipboardSet = true;
    return true;
  }
  void ClearClipboard() override { clipboard.clear(); }
  bool OpenUrl(const QUrl& url) override {
    openedUrls.push_back(url);
    return true;
  }
  double RandomUnit() override { return randomValue; }
  bool SpreadsheetAvailable() override { return spreadsheet; }
  bool OpenSpreadsheet(const QString& path) override {
    spreadsheetsOpened.push_back(path);
    return spreadsheetOpens;
  }

  // The program would end here; the test sees how often it was asked to.
  int endProgramCalls = 0;
  void EndProgram() override { ++endProgramCalls; }

  QStringList MessageTexts() const {
    QStringList out;
    for (const auto& m : messages) out << m.text;
    return out;
  }

 private:
  template <class T>
  static T Pop(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
  }
};

}  // namespace tessaly::test
