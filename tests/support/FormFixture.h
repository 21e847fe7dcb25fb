#pragma once
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/Form1.h"
#include "app/ResultView.h"
#include "filelist/FileListModel.h"
#include "search/ResultModel.h"
#include "support/FakeSeams.h"
#include "support/TestEnv.h"

namespace tessaly::test {

// Holds the search workers of a window before each file at or after `from`
// until Open(), so that a test can act while a run is known to be going.
class SearchGate {
 public:
  explicit SearchGate(Form1& form, qsizetype from = 0) : state_(std::make_shared<State>()) {
    form.SearchFileHook = [state = state_, from](qsizetype index) {
      if (index < from) return;
      std::unique_lock lock(state->mutex);
      state->waiting++;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->open; });
    };
  }
  ~SearchGate() { Open(); }
  void Open() {
    std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }
  // Blocks until n workers have reached the gate.
  void WaitForWorkers(int n) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->waiting >= n; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
  };
  std::shared_ptr<State> state_;  // shared with the hook, which may outlive the gate
};

// A fresh settings store, fake seams and a loaded main window per test.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    ASSERT_TRUE(dir.isValid());
  }
  // Builds the window; tests may store settings first.
  Form1& Form() {
    if (!form) {
      form = std::make_unique<Form1>(seams, dir.path());
      form->Form_Load();
    }
    return *form;
  }
  QString File(const QString& name, const QByteArray& bytes) { return WriteFile(dir.path(), name, bytes); }
  std::vector<std::pair<QString, qint64>> ResultRows() {
    std::vector<std::pair<QString, qint64>> rows;
    for (const ResultRow& r : form->Results().Rows()) rows.emplace_back(r.path, r.line);
    return rows;
  }
  // Clicks "Start Finding" and waits until the run has shown "Done.".
  void RunSearch() {
    QSignalSpy finished(form.get(), &Form1::SearchRunFinished);
    form->PushButton1->click();
    if (finished.isEmpty()) {
      ASSERT_TRUE(finished.wait(60000));
    }
  }
  QStringList ErrorTexts() const {
    QStringList out;
    for (const auto& e : seams.errors) out << e.text;
    return out;
  }

  QTemporaryDir dir;
  FakeSeams seams;
  std::unique_ptr<Form1> form;
};

}  // namespace tessaly::test
