// The search run, the result list and the two option boxes.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/Form1.h"
#include "app/Seams.h"
#include "common/Main.h"
#include "common/Settings.h"
#include "filelist/FileListModel.h"
#include "search/CodePage.h"
#include "search/ResultModel.h"
#include "search/Search.h"
#include "search/SearchRun.h"

namespace tessaly {

namespace {
const QString kStop = QStringLiteral("Stop");
const char* const kRunHandler = "PushButton1_Click";
// Results reach the list at most this often, so the window stays free for
// painting and clicks however fast files are searched.
constexpr int kDeliveryIntervalMs = 50;
// Rows appended in one go at most, unless one file alone gives more.
constexpr qsizetype kRowsPerDelivery = 200'000;
}  // namespace

void Form1::PushButton1_Click() {
  const char* H = kRunHandler;
  if (PushButton1->text() == kStop) {  // 100: a click while a run is going asks it to stop
    Step(H, 200, [&] { PushButton1->setText(SavedStartCaption); });
    Step(H, 202, [&] { fileList_->SetHeaderTitle(QStringLiteral("File(s)")); });
    StopRequested = true;  // 204
    // The file the run is waiting for is finished and delivered; later ones
    // are not. The button waits until the run has ended.
    if (run_) {
      run_->StopAfter(run_->NextToTake());
      PushButton1->setEnabled(false);
      DeliverSearchResults();
    }
    return;
  }
  if (run_) return;  // a stopped run is still finishing its last file
  if (IsBlankSearchText(Text1->toPlainText())) {  // 102
    StopRequested = true;                         // 196
    ShowMessage(QStringLiteral("Input search for what phrase."));  // 198
    return;
  }
  if (fileList_->rowCount() == 0) {  // 104
    ShowMessage(QStringLiteral("No folders added."));  // 190
    StopRequested = true;                             // 194
    return;
  }
  Step(H, 106, [&] { SetBusy(true); });
  Step(H, 108, [&] { SavedStartCaption = PushButton1->text(); });
  Step(H, 110, [&] { PushButton1->setText(kStop); });
  StopRequested = false;  // 112

  // The run works on the list, the search text and the options as they stand
  // now (114): rows appended meanwhile are not searched, and clicks on the
  // option boxes take effect with the next run. Workers read and search the
  // files; this thread only delivers their rows, in list order.
  SearchRun::Options options;
  options.beforeFile = SearchFileHook;
  options.onWorkDone = [this] {
    QMetaObject::invokeMethod(this, [this] { DeliverSearchResults(); }, Qt::QueuedConnection);
  };
  run_ = std::make_unique<SearchRun>(fileList_->Paths(),
                                     SearchQuery{Text1->toPlainText(), Check1->isChecked(), Check4->isChecked(),
                                                 ResolveCodePage(codePageChoice_)},
                                     std::move(options));
  if (!runTimer_) {
    runTimer_ = new QTimer(this);
    runTimer_->setInterval(kDeliveryIntervalMs);
    connect(runTimer_, &QTimer::timeout, this, &Form1::DeliverSearchResults);
  }
  runTimer_->start();
  run_->Start();
  DeliverSearchResults();  // shows the first file at once
}

void Form1::DeliverSearchResults() {
  if (!run_ || delivering_) return;  // an error box of this delivery is open
  delivering_ = true;
  const char* H = kRunHandler;
  const QStringList& paths = run_->Paths();
  const bool lineMode = run_->Query().lineMode;
  std::vector<FileOutcome> outcomes = run_->TakeReady(kRowsPerDelivery);
  size_t total = 0;
  for (const FileOutcome& outcome : outcomes) total += outcome.hits.size();
  std::vector<ResultRow> rows;
  rows.reserve(total);
  auto flush = [&] {
    results_->AppendRows(std::move(rows));
    rows.clear();
  };
  // The progress shows file index (0-based) of the run's list as the one
  // being read: 1-based i of n, against the file list as it is now.
  auto showProgress = [&](qsizetype index) {
    const qsizetype i = index + 1;
    Step(H, 118, [&] {
      const double m = std::max<double>(fileList_->rowCount(), double(i));
      ProgressBar1->setValue(std::min(100, int(double(i) / m * 100.0)));
    });
    Step(H, 120, [&] {
      SetProgress(ProgressBar1->value(), QStringLiteral("Processing: ") + FileNameOfPath(paths[index]));
    });
  };
  for (const FileOutcome& outcome : outcomes) {
    const QString& path = paths[outcome.index];  // shared, not copied, by every row of the file
    if (outcome.failed) {
      // Unreadable: its error box, in list order, with the progress on it,
      // and no rows; the run goes on.
      flush();
      showProgress(outcome.index);
      ShowError(outcome.error, QString::fromLatin1(H), lineMode ? 128 : 156);
      continue;
    }
    for (const qint64 line : outcome.hits.lines) rows.push_back({path, line, false});
  }
  flush();
  const qsizetype next = run_->NextToTake();
  if (!run_->Finished() && next < paths.size()) showProgress(next);  // the file the run waits for
  delivering_ = false;
  if (run_->Finished()) FinishSearchRun();
}

void Form1::FinishSearchRun() {
  const char* H = kRunHandler;
  runTimer_->stop();
  // Nothing more is delivered. Workers that a stop left on later files may
  // still be ending a block (a slow disk): they are joined later, never here.
  retiredRuns_.push_back(std::move(run_));
  std::erase_if(retiredRuns_, [](const std::unique_ptr<SearchRun>& r) { return r->WorkersDone(); });
  PushButton1->setEnabled(true);
  Step(H, 176, [&] { PushButton1->setText(SavedStartCaption); });
  StopRequested = true;  // 178
  Step(H, 180, [&] { fileList_->SetHeaderTitle(QStringLiteral("File(s)")); });
  Step(H, 182, [&] { SetBusy(false); });
  Step(H, 184, [&] { ProgressBar1->setValue(0); });
  Step(H, 186, [&] { SetProgress(0, QStringLiteral("Progress Bar")); });
  ShowMessage(QStringLiteral("Done."));  // 188
  emit SearchRunFinished();
}

void Form1::PushButton6_Click() {
  Step("PushButton6_Click", 100, [&] { results_->Clear(); });
}

void Form1::Check1_Click() {
  const bool ticked = Check1->isChecked();
  Step("Check1_Click", 100, [&] { SaveSetting(QStringLiteral("Check1"), ticked ? QStringLiteral("1") : QStringLiteral("0")); });
  Step("Check1_Click", 102, [&] {
    results_->RebuildColumns(ticked);
    ApplyResultColumnWidths();
  });
}

void Form1::Check4_Click() {
  Step("Check4_Click", 100, [&] { SaveSetting(QStringLiteral("Check4"), Check4->isChecked() ? QStringLiteral("1") : QStringLiteral("0")); });
}

}  // namespace tessaly
