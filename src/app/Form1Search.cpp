// The search run, the result list and the two option boxes.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include "app/Form1.h"
#include "app/Seams.h"
#include "common/Main.h"
#include "common/Settings.h"
#include "filelist/FileListModel.h"
#include "search/CodePage.h"
#include "search/ResultModel.h"
#include "search/RunReport.h"
#include "search/Search.h"
#include "search/SearchRun.h"

namespace tessaly {

namespace {
const QString kStop = QStringLiteral("Stop");
const char* const kRunHandler = "PushButton1_Click";
// Results reach the list at most this often, and each delivery takes at
// most about this long, so the window stays free for painting and clicks
// however fast files are searched.
constexpr int kDeliveryIntervalMs = 50;
constexpr qint64 kDeliveryTurnMs = 30;
// Rows appended in one model operation at most, unless one file alone gives more.
constexpr qsizetype kRowsPerBatch = 200'000;

// "N rows in M of K files; U unreadable; T s" for the progress bar's tool tip.
QString RunCountsText(const RunReport& report) {
  return QStringLiteral("%1 rows in %2 of %3 files; %4 unreadable; %5 s")
      .arg(report.Rows())
      .arg(report.FilesWithHits())
      .arg(report.Paths().size())
      .arg(report.UnreadableFiles().size())
      .arg(report.Seconds(), 0, 'f', 2);
}

// The search box's text as typed. QTextDocument::toPlainText would also turn
// every no-break space into a plain one; only the box's line breaks (its
// paragraphs, and the line separator of Shift+Enter) become "\n".
QString TypedText(const QPlainTextEdit& box) {
  QString text = box.document()->toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return text;
}

// Answers remembered by "Don't ask again": "Yes" or "No"; anything else asks.
const QString kEmptyLineAnswer = QStringLiteral("EmptyLineAnswer");
const QString kJoinedLinesAnswer = QStringLiteral("JoinedLinesAnswer");

// The lines of the search box as the user counts them: a final line break
// ends the last line and starts no new one.
qsizetype TypedLineCount(const QString& searchText) {
  const QStringList lines = SplitPhrases(searchText);
  return lines.size() - (lines.size() > 1 && lines.back().isEmpty() ? 1 : 0);
}
}  // namespace

// A pasted column usually ends in a line break, and an empty phrase matches
// every line of every file; several lines without line numbers are one
// phrase, which is rarely meant. Both are asked about before anything starts.
bool Form1::CheckSearchText(QString& searchText, bool lineMode) {
  const char* H = kRunHandler;
  auto ask = [&](const QString& key, const QString& text, bool defaultYes) {
    const QString remembered = GetSetting(key, QString());
    if (remembered == QLatin1String("Yes")) return true;
    if (remembered == QLatin1String("No")) return false;
    bool dontAskAgain = false;
    const bool yes = seams_.Ask(this, appTitle_, text, defaultYes, &dontAskAgain);
    if (dontAskAgain)
      Step(H, 105, [&] { SaveSetting(key, yes ? QStringLiteral("Yes") : QStringLiteral("No")); });
    return yes;
  };
  if (lineMode) {
    const QStringList phrases = SplitPhrases(searchText);
    QStringList kept;
    for (const QString& phrase : phrases)
      if (!phrase.isEmpty()) kept << phrase;
    if (kept.isEmpty() || kept.size() == phrases.size()) return true;  // no empty line, or nothing else
    if (!ask(kEmptyLineAnswer,
             QStringLiteral("The search box has an empty line, which matches every line of every file. "
                            "Search for it too?"),
             false))
      searchText = kept.join(u'\n');  // this run only: the box keeps its text
    return true;
  }
  const qsizetype lines = TypedLineCount(searchText);
  if (lines < 2) return true;
  return ask(kJoinedLinesAnswer,
             QStringLiteral("Line numbers are off, so the %1 lines are searched as one phrase. Search anyway?")
                 .arg(lines),
             true);
}

QString Form1::SearchBoxText() const { return TypedText(*Text1); }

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
  if (IsBlankSearchText(TypedText(*Text1))) {  // 102
    StopRequested = true;                         // 196
    ShowMessage(QStringLiteral("Input search for what phrase."));  // 198
    return;
  }
  if (fileList_->rowCount() == 0) {  // 104
    ShowMessage(QStringLiteral("No folders added."));  // 190
    StopRequested = true;                             // 194
    return;
  }
  QString searchText = TypedText(*Text1);
  if (!CheckSearchText(searchText, Check1->isChecked())) {
    StopRequested = true;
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
  const bool started = Step(H, 114, [&] {
    SearchRun::Options options;
    options.beforeFile = SearchFileHook;
    options.onWorkDone = [this] {
      QMetaObject::invokeMethod(this, [this] { DeliverSearchResults(); }, Qt::QueuedConnection);
    };
    SearchQuery typed{searchText, Check1->isChecked(), Check4->isChecked(), ResolveCodePage(codePageChoice_)};
    typed.insideDocuments = searchInsideDocuments_;
    run_ = std::make_unique<SearchRun>(fileList_->Paths(), std::move(typed), std::move(options));
    // Rows name their phrase; the report describes this run from now on.
    const SearchQuery& query = run_->Query();
    runPhrases_ = results_->AddPhrases(
        {QueryPhrases(query), query.lineMode, query.matchCase, query.codePage, query.insideDocuments});
    runReport_.Start(run_->Paths(), query);
    runErrorBoxes_ = 0;
    runErrorsAsked_ = runErrorsQuiet_ = false;
    runErrorsSilenced_ = 0;
    runClock_.start();
    if (!runTimer_) {
      runTimer_ = new QTimer(this);
      runTimer_->setInterval(kDeliveryIntervalMs);
      connect(runTimer_, &QTimer::timeout, this, &Form1::DeliverSearchResults);
    }
    run_->Start();
    runTimer_->start();
  });
  if (!started) {
    // The run could not be made or its workers not started (its box is
    // shown): nothing was searched, and the window returns to idle as at the
    // end of a run, without "Done.".
    if (runTimer_) runTimer_->stop();
    run_.reset();  // joins any worker that did start
    runReport_ = RunReport();
    Step(H, 176, [&] { PushButton1->setText(SavedStartCaption); });
    StopRequested = true;  // 178
    Step(H, 180, [&] { fileList_->SetHeaderTitle(QStringLiteral("File(s)")); });
    Step(H, 182, [&] { SetBusy(false); });
    Step(H, 186, [&] { SetProgress(0, QStringLiteral("Progress Bar")); });
    return;
  }
  RefreshRunReports();     // open reports say "running"
  DeliverSearchResults();  // shows the first file at once
}

void Form1::DeliverSearchResults() {
  if (!run_ || delivering_) return;  // an error box of this delivery is open
  delivering_ = true;
  const char* H = kRunHandler;
  const QStringList& paths = run_->Paths();
  const bool lineMode = run_->Query().lineMode;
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
  // Whatever is ready, in batches, until the time for this turn is used up:
  // the window keeps up with the workers and still serves its events.
  QElapsedTimer turn;
  turn.start();
  std::vector<ResultModel::FileRows> files;
  auto flush = [&] {
    results_->AppendFileHits(files, runPhrases_);
    files.clear();
  };
  while (turn.elapsed() < kDeliveryTurnMs) {
    const std::vector<FileOutcome> outcomes = run_->TakeReady(kRowsPerBatch);
    if (outcomes.empty()) break;
    for (const FileOutcome& outcome : outcomes) {
      runReport_.Add(outcome);
      if (outcome.failed) {
        // Unreadable: its error box, in list order, with the progress on it,
        // and no rows; the run goes on.
        flush();
        showProgress(outcome.index);
        ReportUnreadable(outcome.error, lineMode ? 128 : 156);
        continue;
      }
      // The path is shared, not copied, by every row of the file.
      if (!outcome.hits.empty()) files.push_back({paths[outcome.index], &outcome.hits});
    }
    flush();
  }
  const qsizetype next = run_->NextToTake();
  if (!run_->Finished() && next < paths.size()) showProgress(next);  // the file the run waits for
  delivering_ = false;
  if (run_->Finished()) FinishSearchRun();
}

// One box per unreadable file, until the user, asked before the fourth,
// would rather see them listed: a list of hundreds of missing files must not
// bury the window (and its "Stop") under boxes.
void Form1::ReportUnreadable(const QString& error, int step) {
  constexpr int kBoxesBeforeAsking = 3;
  if (!runErrorsAsked_ && runErrorBoxes_ == kBoxesBeforeAsking) {
    runErrorsAsked_ = true;
    runErrorsQuiet_ = !seams_.Ask(this, appTitle_,
                                  QStringLiteral("More files cannot be read. Show a message for each one?"), true,
                                  nullptr);
  }
  if (!runErrorsQuiet_) {
    ++runErrorBoxes_;
    ShowError(error, QString::fromLatin1(kRunHandler), step);
    return;
  }
  ++runErrorsSilenced_;
  ProgressBar1->setToolTip(QStringLiteral("%1 more files could not be read; Files Without Hits lists them all.")
                               .arg(runErrorsSilenced_));
}

void Form1::FinishSearchRun() {
  const char* H = kRunHandler;
  runTimer_->stop();
  runReport_.Finish(run_->Stopped(), double(runClock_.nsecsElapsed()) / 1e9);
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
  ProgressBar1->setToolTip(RunCountsText(runReport_));
  RefreshRunReports();  // final before "Done." is read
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
