// Evidence of the last run: the hit pane, the summary per phrase and the
// files without hits, with their menu entries and shortcuts.
#include <QAction>
#include <QDir>
#include <QLocale>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScreen>
#include <QTreeView>

#include "app/Form1.h"
#include "app/HitLinesPane.h"
#include "app/ResultView.h"
#include "app/RunReportDialogs.h"
#include "app/Seams.h"
#include "common/Main.h"
#include "common/Settings.h"
#include "filelist/FileListModel.h"
#include "results/PhraseDetails.h"
#include "results/RunReportText.h"
#include "results/TextExport.h"
#include "results/Workbook.h"
#include "search/ResultModel.h"

namespace tessaly {

namespace {

// Lines shown around a hit: a setting of its own, 0 to kMaxHitContext.
const QString kContextKey = QStringLiteral("HitContextLines");

// Reads the hit context setting, trimmed and parsed as a whole number. A value that does not parse
// or lies outside 0 to kMaxHitContext gives kDefaultHitContext: " 3 " gives 3, while "-1" or "abc"
// give the default.
int StoredContext() {
  bool ok = false;
  const int lines = GetSetting(kContextKey, QString::number(kDefaultHitContext)).trimmed().toInt(&ok);
  return ok && lines >= 0 && lines <= kMaxHitContext ? lines : kDefaultHitContext;
}

}  // namespace

// Creates the three report actions once and wires the hit pane to the result list. It expects
// ListView2's selection model and results_ to exist already, since it connects to both.
void Form1::SetUpRunReports() {
  // Each action is parented to the form. Adding it to the window makes its shortcut fire in any
  // child widget.
  auto action = [this](const char* text, const QKeySequence& keys, void (Form1::*handler)()) {
    auto* a = new QAction(QString::fromLatin1(text), this);
    a->setShortcut(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, handler);
    addAction(a);  // the shortcut works anywhere in the main window
    return a;
  };
  showHitLinesAction_ = action("Show Hit Lines", QKeySequence(Qt::Key_F3), &Form1::ShowHitLines);
  phraseSummaryAction_ = action("Phrase Summary...", QKeySequence(Qt::CTRL | Qt::Key_R), &Form1::ShowPhraseSummary);
  // An empty key sequence leaves this action without a shortcut, so only its menu entry reaches
  // it.
  filesWithoutHitsAction_ = action("Files Without Hits...", QKeySequence(), &Form1::ShowFilesWithoutHits);

  // The pane follows the current row, and notices when rows go away.
  connect(ListView2->selectionModel(), &QItemSelectionModel::currentChanged, this, &Form1::RefreshHitPane);
  // After a reset, the current index may point past the new rows; RefreshHitPane checks it against
  // rowCount.
  connect(results_, &QAbstractItemModel::modelReset, this, &Form1::RefreshHitPane);
  // A filter removes rows run by run: the pane reads once they are gone.
  connect(results_, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (!hitPane_ || !hitPane_->isVisible() || hitPaneRefreshQueued_) return;
    hitPaneRefreshQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The flag is cleared before refreshing, so removals that come after this call queue a
          // new refresh.
          hitPaneRefreshQueued_ = false;
          RefreshHitPane();
        },
        Qt::QueuedConnection);
  });
}

// The same QAction objects go into every menu built, so an entry and its window shortcut run the
// same handler.
void Form1::AddRunReportActions(QMenu* menu) {
  menu->addAction(showHitLinesAction_);
  menu->addAction(phraseSummaryAction_);
  menu->addAction(filesWithoutHitsAction_);
}

// ---------------------------------------------------------------- hit pane

void Form1::MakeHitPane() {
  // The pane is built once. Later calls keep its position and the context lines the user chose.
  if (hitPane_) return;
  hitPane_ = new HitLinesPane(this);
  hitPane_->SetContext(StoredContext());
  // A new context count is stored and the pane redrawn at once. A failed save still redraws.
  connect(hitPane_, &HitLinesPane::ContextChanged, this, [this](int lines) {
    Step("HitLines_ContextChanged", 100, [&] { SaveSetting(kContextKey, QString::number(lines)); });
    RefreshHitPane();
  });
  PlaceBesideWindow(hitPane_);
}

void Form1::ShowHitLines() {
  MakeHitPane();
  hitPane_->show();
  hitPane_->raise();
  RefreshHitPane();
}

// A hidden pane does no work. ShowHitLines shows the pane before calling this, so it always fills.
void Form1::RefreshHitPane() {
  if (!hitPane_ || !hitPane_->isVisible()) return;
  const QModelIndex current = ListView2->currentIndex();
  // The current index can lag behind removed rows, so its row is also checked against rowCount.
  if (!current.isValid() || current.row() >= results_->rowCount()) {
    hitPane_->ShowMessage(QStringLiteral("Select a result row to see its hit."));
    return;
  }
  const int row = current.row();
  HitLinesRequest request;
  request.path = results_->PathOf(row);
  request.line = std::max<qint64>(1, results_->LineOf(row));
  QString title = request.path;
  const int phrase = results_->PhraseOf(row);
  // When the phrase index is negative or lookup throws, the request keeps its default phrases and
  // flags, and only path and line are set.
  if (phrase >= 0) {
    try {
      const ResultModel::SearchPhrases& search = results_->PhraseSearch(phrase);
      request.phrases = search.phrases;
      request.lineMode = search.lineMode;
      request.matchCase = search.matchCase;
      request.codePage = search.codePage;
      request.insideDocuments = search.insideDocuments;
      request.phrase = results_->PlaceInSearch(phrase);
    } catch (const TessalyError&) {
      // A row whose phrase the list does not know: its line, unchecked.
    }
  }
  title += request.lineMode ? QStringLiteral(", line %1").arg(request.line) : QStringLiteral(", first hit");
  hitPane_->ShowRow(std::move(request), title);
}

// Hidden reports are skipped here; ShowPhraseSummary and ShowFilesWithoutHits refill them from
// runReport_ when shown.
void Form1::RefreshRunReports() {
  // A closed report is filled when it is opened again.
  if (phraseSummary_ && phraseSummary_->isVisible()) phraseSummary_->Fill(runReport_);
  if (filesWithoutHits_ && filesWithoutHits_->isVisible()) filesWithoutHits_->Fill(runReport_);
  RefreshHitPane();
}

// ---------------------------------------------------------------- summary per phrase

void Form1::ShowPhraseSummary() {
  // The dialog is created on first use and its signals are connected once. Reopening reuses it.
  if (!phraseSummary_) {
    phraseSummary_ = new PhraseSummaryDialog(this);
    connect(phraseSummary_, &PhraseSummaryDialog::CopyClicked, this, &Form1::PhraseSummary_Copy);
    connect(phraseSummary_, &PhraseSummaryDialog::SaveClicked, this, &Form1::PhraseSummary_SaveAs);
    connect(phraseSummary_, &PhraseSummaryDialog::CopyDetailsClicked, this, &Form1::PhraseSummary_CopyDetails);
    connect(phraseSummary_, &PhraseSummaryDialog::SaveDetailsClicked, this, &Form1::PhraseSummary_SaveDetailsAs);
    connect(phraseSummary_, &PhraseSummaryDialog::SaveWorkbookClicked, this,
            &Form1::PhraseSummary_SaveDetailsAsWorkbook);
    connect(phraseSummary_, &PhraseSummaryDialog::HitLinesWanted, this, &Form1::PhraseSummary_ShowHitLines);
    connect(phraseSummary_, &PhraseSummaryDialog::KeepRowsWanted, this, &Form1::KeepRowsOfPhrase_Click);
    connect(phraseSummary_, &PhraseSummaryDialog::RemoveRowsWanted, this, &Form1::RemoveRowsOfPhrase_Click);
    PlaceBesideWindow(phraseSummary_);
  }
  // The dialog is refilled on each show, because RefreshRunReports skips it while it is hidden.
  phraseSummary_->Fill(runReport_);
  phraseSummary_->ScrollToTop();  // the phrases found nowhere in view
  phraseSummary_->show();
  phraseSummary_->raise();
}

void Form1::PhraseSummary_Copy() {
  if (!phraseSummary_) return;
  Step("PhraseSummary_Copy", 100, [&] { seams_.SetClipboardText(phraseSummary_->TableText()); });
}

// Returns an empty name when the dialog is cancelled or the overwrite question is declined;
// callers stop on empty. Both dialogs are parented to the summary window.
QString Form1::SummarySaveName(const char* handler, const QString& title, const QString& filter) {
  QString name;
  // The dialog gives "/" on every platform; the question names the file
  // with the platform's own separators.
  Step(handler, 100, [&] { name = QDir::toNativeSeparators(seams_.SaveFileName(phraseSummary_, title, filter)); });
  if (name.isEmpty()) return {};
  if (PathExists(name) &&
      !seams_.Question(phraseSummary_, appTitle_,
                       QStringLiteral("Are you sure you wish to overwrite ") + name + QStringLiteral(" ?")))
    return {};
  return name;
}

void Form1::PhraseSummary_SaveAs() {
  if (!phraseSummary_) return;
  const char* H = "PhraseSummary_SaveAs";
  // The table text is taken before the file dialog opens, so the saved file matches the table as
  // it was when Save was clicked.
  const QString text = phraseSummary_->TableText();
  const QString name =
      SummarySaveName(H, QStringLiteral("Save Phrase Summary"), QStringLiteral("Text Files (*.txt);;All Files (*)"));
  if (name.isEmpty()) return;
  // UTF-8 with the table's CR LF line ends; the old file stays whole until
  // the new one is.
  SafeFileWriter file;
  // Each Step after the first runs only when the one before returned true. "Done." shows only when
  // open, write and commit all succeeded.
  const bool saved = Step(H, 102, [&] { file.Open(name); }) && Step(H, 104, [&] { file.Write(text.toUtf8()); }) &&
                     Step(H, 106, [&] { file.Commit(); });
  if (saved) ShowMessage(QStringLiteral("Done."));
}

void Form1::PhraseSummary_CopyDetails() {
  if (!phraseSummary_) return;
  Step("PhraseSummary_CopyDetails", 100, [&] { seams_.SetClipboardText(phraseSummary_->Details().DetailsText()); });
}

void Form1::PhraseSummary_SaveDetailsAs() {
  if (!phraseSummary_) return;
  const char* H = "PhraseSummary_SaveDetailsAs";
  const PhraseDetails details = phraseSummary_->Details();  // as shown when asked
  const QString name = SummarySaveName(H, QStringLiteral("Save Phrase Details"),
                                       QStringLiteral("Text Files (*.txt);;All Files (*)"));
  if (name.isEmpty()) return;
  SafeFileWriter file;
  const bool saved = Step(H, 102, [&] { file.Open(name); }) &&
                     Step(H, 104, [&] { details.WriteDetails([&](const QByteArray& piece) { file.Write(piece); }); }) &&
                     Step(H, 106, [&] { file.Commit(); });
  if (saved) ShowMessage(QStringLiteral("Done."));
}

void Form1::PhraseSummary_SaveDetailsAsWorkbook() {
  if (!phraseSummary_) return;
  const char* H = "PhraseSummary_SaveDetailsAsWorkbook";
  const PhraseDetails details = phraseSummary_->Details();
  // The row limit is checked before any dialog opens, so an oversized set never asks for a file
  // name.
  if (details.DetailCount() > kSheetDataRows) {
    // Counts use English digit grouping, so 1234567 is shown as 1,234,567.
    ShowMessage(QStringLiteral("The details have %1 lines, but a worksheet holds %2 below its title row.\r\r"
                               "\"Save Details As...\" writes them all as text.")
                    .arg(QLocale(QLocale::English).toString(details.DetailCount()),
                         QLocale(QLocale::English).toString(kSheetDataRows)));
    return;
  }
  const QString name =
      SummarySaveName(H, QStringLiteral("Save Phrase Details As Workbook"), QStringLiteral("Excel Workbook (*.xlsx)"));
  if (name.isEmpty()) return;
  const bool saved = Step(H, 102, [&] {
    // The workbook is written through the path ReplaceWithWorkbook passes in, not written straight
    // to the chosen name.
    ReplaceWithWorkbook(name, [&](const QString& fresh) { WritePhraseDetailsWorkbook(fresh, details); });
  });
  if (saved) ShowMessage(QStringLiteral("Done."));
}

void Form1::PhraseSummary_ShowHitLines() {
  if (!phraseSummary_) return;
  const PhraseSummaryModel::Place place = phraseSummary_->CurrentPlace();
  const PhraseDetails& details = phraseSummary_->Details();
  // place.line indexes details.Lines(). Without a valid current line the pane is neither opened
  // nor changed.
  if (place.line < 0 || size_t(place.line) >= details.Lines().size()) return;
  MakeHitPane();
  hitPane_->show();
  hitPane_->raise();
  const PhraseSummaryLine& line = details.Lines()[size_t(place.line)];
  // A phrase with no files still opens the pane, with a message naming the phrase's text.
  if (details.FileCount(place.line) == 0) {
    hitPane_->ShowMessage(QStringLiteral("The phrase was found in no file of the run: ") + line.text);
    return;
  }
  // A negative file index, for a line with no file chosen, falls back to the first file.
  const PhraseDetails::File file = details.FileAt(place.line, std::max<qsizetype>(0, place.file));
  HitLinesRequest request;
  request.path = file.path;
  request.line = file.lines.empty() ? 1 : file.lines.front();
  request.phrases = details.Phrases();
  request.lineMode = details.LineMode();
  request.matchCase = details.Query().matchCase;
  request.codePage = details.Query().codePage;
  request.phrase = line.phrase;
  const QString title = file.path + (request.lineMode ? QStringLiteral(", line %1").arg(request.line)
                                                      : QStringLiteral(", first hit"));
  hitPane_->ShowRow(std::move(request), title);
}

// ---------------------------------------------------------------- files without hits

void Form1::ShowFilesWithoutHits() {
  // Like the phrase summary, this dialog is built and connected once, then reused.
  if (!filesWithoutHits_) {
    filesWithoutHits_ = new FilesWithoutHitsDialog(this);
    connect(filesWithoutHits_, &FilesWithoutHitsDialog::CopyClicked, this, &Form1::FilesWithoutHits_Copy);
    connect(filesWithoutHits_, &FilesWithoutHitsDialog::UseClicked, this, &Form1::FilesWithoutHits_UseAsFileList);
    PlaceBesideWindow(filesWithoutHits_);
  }
  filesWithoutHits_->Fill(runReport_);
  filesWithoutHits_->show();
  filesWithoutHits_->raise();
}

void Form1::FilesWithoutHits_Copy() {
  if (!filesWithoutHits_) return;
  Step("FilesWithoutHits_Copy", 100, [&] { seams_.SetClipboardText(PathLinesText(filesWithoutHits_->Paths())); });
}

void Form1::FilesWithoutHits_UseAsFileList() {
  if (!filesWithoutHits_) return;
  // The list shown is the last run's; a run going on has not given its own.
  if (SearchRunning()) {
    ShowMessage(QStringLiteral("The search is still running: its files without hits are known once it has ended."));
    return;
  }
  // Like the file list's removals: nothing while the window is busy.
  if (IsBusy()) return;
  const QStringList paths = filesWithoutHits_->Paths();
  // An empty report leaves the file list untouched, without asking.
  if (paths.isEmpty()) return;
  if (!seams_.Question(filesWithoutHits_, appTitle_,
                       paths.size() == 1
                           ? QStringLiteral("Replace the file list with the one file without hits?")
                           : QStringLiteral("Replace the file list with the %1 files without hits?").arg(paths.size())))
    return;
  if (IsBusy()) return;  // a run started while the question was open
  Step("FilesWithoutHits_UseAsFileList", 100, [&] {
    // Clear and append share one Step, so a failure in either is reported once under this
    // handler's name.
    fileList_->Clear();
    fileList_->AppendRows(paths);
  });
}

}  // namespace tessaly
