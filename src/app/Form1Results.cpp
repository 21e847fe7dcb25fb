// Row filters and the exports of the result list.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTimer>

#include "app/Form1.h"
#include "app/Seams.h"
#include "common/Main.h"
#include "filelist/FileListModel.h"
#include "results/ClipboardTable.h"
#include "results/RowFilters.h"
#include "results/TextExport.h"
#include "results/Workbook.h"
#include "search/ResultModel.h"

namespace tessaly {

namespace {
const QString kContaining = QStringLiteral("Remove entries containing: ");
const QString kNotContaining = QStringLiteral("Remove entries not containing: ");
}  // namespace

void Form1::FilterRows(const char* handler, const QString& prompt, bool resultList, bool containing) {
  QString x;
  Step(handler, 100, [&] { x = seams_.InputBox(this, prompt, appTitle_, QString()); });
  if (x.isEmpty()) return;  // 102: Cancel or an empty answer
  Step(handler, 104, [&] { SetBusy(true); });
  Step(handler, 106, [&] {
    if (resultList) containing ? RemoveRowsContaining(*results_, x) : RemoveRowsNotContaining(*results_, x);
    else containing ? RemoveRowsContaining(*fileList_, x) : RemoveRowsNotContaining(*fileList_, x);
  });
  Step(handler, 108, [&] { SetBusy(false); });
}

// "Keep Rows of This Phrase", "Remove Rows of This Phrase" (the result
// list's and the summary's menus): the filters' removal and busy mark, with
// the phrase in place of the prompt's answer.
void Form1::FilterRowsOfPhrase(const char* handler, const QString& phrase, bool keep) {
  Step(handler, 104, [&] { SetBusy(true); });
  Step(handler, 106, [&] { keep ? KeepRowsOfPhrase(*results_, phrase) : RemoveRowsOfPhrase(*results_, phrase); });
  Step(handler, 108, [&] { SetBusy(false); });
}

void Form1::KeepRowsOfPhrase_Click(const QString& phrase) { FilterRowsOfPhrase("KeepRowsOfPhrase_Click", phrase, true); }
void Form1::RemoveRowsOfPhrase_Click(const QString& phrase) {
  FilterRowsOfPhrase("RemoveRowsOfPhrase_Click", phrase, false);
}

// "Remove Filenames Containing X"
void Form1::PushButton9_Click() { FilterRows("PushButton9_Click", kContaining, false, true); }
// "Remove Filenames Not Cont. X"
void Form1::PushButton10_Click() { FilterRows("PushButton10_Click", kNotContaining, false, false); }
// "Remove Results Not Containing X"
void Form1::PushButton11_Click() { FilterRows("PushButton11_Click", kNotContaining, true, false); }
// "Remove Results Containing X"
void Form1::PushButton17_Click() { FilterRows("PushButton17_Click", kContaining, true, true); }

// "Save Results As Text File"
void Form1::PushButton2_Click() {
  const char* H = "PushButton2_Click";
  QString name;
  // 106 to 116: a fresh dialog each time; the program asks about overwriting itself.
  Step(H, 114, [&] {
    // The dialog gives "/" on every platform; the question and any failure
    // name the file with the platform's own separators.
    name = QDir::toNativeSeparators(
        seams_.SaveFileName(this, QStringLiteral("Save"), QStringLiteral("Text Files (*.txt);;All Files (*)")));
  });
  if (name.isEmpty()) return;  // 118
  if (PathExists(name) &&      // 120
      !seams_.Question(this, appTitle_, QStringLiteral("Are you sure you wish to overwrite ") + name + QStringLiteral(" ?")))
    return;  // 122, 126
  Step(H, 128, [&] { SetBusy(true); });
  // The file replaces the old one only once it is whole, so any failure
  // leaves the old file as it was; it is reported once, without "Done.".
  SafeFileWriter file;
  const bool saved = Step(H, 130, [&] { file.Open(name); }) &&
                     Step(H, 134, [&] { seams_.ProcessEvents(); }) &&
                     Step(H, 136, [&] { file.Write(ResultsTextBytes(*results_)); }) &&
                     Step(H, 140, [&] { file.Commit(); });
  if (saved) ShowMessage(QStringLiteral("Done."));  // 142
  Step(H, 144, [&] { SetBusy(false); });
}

Form1::ClipboardCopy Form1::CopyListToClipboard(const ResultModel& list) {
  if (list.rowCount() == 0) return ClipboardCopy::NoRows;  // the clipboard keeps what it held
  bool anyChecked = false;
  for (int r = 0; r < list.rowCount() && !anyChecked; ++r) anyChecked = list.IsChecked(r);
  // An empty table would only wipe out what the user had on the clipboard.
  if (!anyChecked) return ClipboardCopy::NoneChecked;
  const QString text = ClipboardTableText(list);
  seams_.ClearClipboard();
  // Another program may hold the clipboard for a moment.
  constexpr int kAttempts = 1000;
  for (int attempt = 0; attempt < kAttempts; ++attempt)
    if (seams_.SetClipboardText(text)) return ClipboardCopy::Copied;
  return ClipboardCopy::NotPlaced;
}

// "Copy Results To Clipboard"
void Form1::PushButton8_Click() {
  ClipboardCopy copy = ClipboardCopy::NoRows;
  Step("PushButton8_Click", 106, [&] { copy = CopyListToClipboard(*results_); });
  if (copy == ClipboardCopy::NoneChecked) {
    ShowMessage(QStringLiteral("No result rows are checked. Check the rows to copy (right-click, Check All)."));
    return;
  }
  if (copy == ClipboardCopy::NotPlaced) {
    ShowMessage(QStringLiteral("The results could not be put on the clipboard: another program may be holding "
                               "it.\r\rPlease try again in a moment."));
    return;
  }
  ShowMessage(QStringLiteral("Results have been copied to the clipboard.\r\r"
                             "Click a text area where you normally type and press Ctrl+V to paste the clipboard."));  // 108
}

bool Form1::IsExcelInstalled() {
  if (seams_.SpreadsheetAvailable()) return true;
  ShowMessage(QStringLiteral("Excel is not installed on this computer. You need to have it installed to use this "
                             "software without error."));
  return false;
}

// "Save Results As Excel File": the workbook is written to a temporary file
// and opened in the spreadsheet program as a new, untitled document. It is
// written on a worker from a copy of the checked rows, so the window keeps
// painting and the list may change meanwhile; the window stays busy (the
// hourglass, the removals refused) until the workbook is handed on.
void Form1::PushButton14_Click() {
  const char* H = "PushButton14_Click";
  if (workbookExport_) return;  // one workbook at a time
  bool installed = false;
  Step(H, 100, [&] { installed = IsExcelInstalled(); });
  if (!installed) {
    ShowMessage(QStringLiteral("Excel is not installed on this computer. You need to have it installed to use this "
                               "feature."));  // 172
    OfferWorkbookFile();
    return;
  }
  Step(H, 108, [&] { SetBusy(true); });
  if (results_->rowCount() == 0 || CheckedRowPastSheet()) {  // 110
    Step(H, 170, [&] { SetBusy(false); });
    return;
  }
  QString path;
  if (!Step(H, 112, [&] { path = NewTemporaryWorkbookPath(); })) {
    Step(H, 170, [&] { SetBusy(false); });
    return;
  }
  StartWorkbookExport(path, true);  // 114, then 116 and 170 when it is written
}

bool Form1::CheckedRowPastSheet() {
  const qsizetype past = FirstCheckedRowPastSheet(*results_);
  if (past < 0) return false;
  ShowMessage(QStringLiteral("Result row %1 is checked, but a worksheet holds %2 result rows below its title row.\r\r"
                             "Uncheck the rows after row %2 (or remove rows) to save the others.")
                  .arg(QLocale(QLocale::English).toString(past + 1), QLocale(QLocale::English).toString(kSheetDataRows)));
  return true;
}

// Without a spreadsheet program the workbook can still be had, as a file.
void Form1::OfferWorkbookFile() {
  const char* H = "PushButton14_Click";
  if (results_->rowCount() == 0) return;
  if (!seams_.Question(this, appTitle_,
                       QStringLiteral("Save the results as an Excel workbook file instead?")))  // 174
    return;
  QString name;
  Step(H, 176, [&] {
    name = QDir::toNativeSeparators(seams_.SaveFileName(this, QStringLiteral("Save Results As Excel Workbook"),
                                                        QStringLiteral("Excel Workbook (*.xlsx)")));
  });
  if (name.isEmpty()) return;  // 178
  if (PathExists(name) &&
      !seams_.Question(this, appTitle_, QStringLiteral("Are you sure you wish to overwrite ") + name + QStringLiteral(" ?")))
    return;  // 180
  Step(H, 182, [&] { SetBusy(true); });
  if (CheckedRowPastSheet()) {
    Step(H, 188, [&] { SetBusy(false); });
    return;
  }
  StartWorkbookExport(name, false);  // 184, then "Done." (186) and 188 when it is written
}

void Form1::StartWorkbookExport(const QString& path, bool toSpreadsheet) {
  const char* H = "PushButton14_Click";
  std::shared_ptr<const WorkbookRows> rows;
  const bool started = Step(H, toSpreadsheet ? 114 : 184, [&] {
    rows = std::make_shared<const WorkbookRows>(TakeWorkbookRows(*results_));
    workbookExport_ = std::make_unique<BackgroundTask>([rows, path, toSpreadsheet](const auto& progress) {
      if (toSpreadsheet) WriteResultsWorkbook(path, *rows, progress);
      else ReplaceWithWorkbook(path, [&](const QString& fresh) { WriteResultsWorkbook(fresh, *rows, progress); });
    });
  });
  if (!started) {
    if (toSpreadsheet) QFile::remove(path);
    Step(H, toSpreadsheet ? 170 : 188, [&] { SetBusy(false); });
    return;
  }
  workbookPath_ = path;
  workbookToSpreadsheet_ = toSpreadsheet;
  workbookRows_ = qsizetype(rows->rows.size());
  if (!workbookTimer_) {
    workbookTimer_ = new QTimer(this);
    workbookTimer_->setInterval(50);
    connect(workbookTimer_, &QTimer::timeout, this, &Form1::PollWorkbookExport);
  }
  workbookTimer_->start();
  PollWorkbookExport();
}

void Form1::PollWorkbookExport() {
  if (!workbookExport_) return;
  const char* H = "PushButton14_Click";
  const bool done = workbookExport_->Done();
  if (!SearchRunning()) {  // a run started meanwhile shows its own progress
    const int percent = workbookRows_ > 0 ? int(workbookExport_->Progress() * 100 / workbookRows_) : 100;
    SetProgress(std::min(percent, 100), QStringLiteral("Writing the workbook: %1%").arg(std::min(percent, 100)));
  }
  if (!done) return;
  workbookTimer_->stop();
  const QString error = workbookExport_->Error();
  workbookExport_.reset();  // its thread has ended
  const bool toSpreadsheet = workbookToSpreadsheet_;
  if (!SearchRunning()) SetProgress(0, QStringLiteral("Progress Bar"));
  if (toSpreadsheet) {
    // A failure stops the export: a half-written workbook is never opened.
    const bool opened = Step(H, 114, [&] {
                          if (!error.isEmpty()) throw TessalyError(error);
                        }) &&
                        Step(H, 116, [&] {
                          if (!seams_.OpenSpreadsheet(workbookPath_))
                            throw TessalyError(QStringLiteral("The spreadsheet program could not be started."));
                        });
    if (!opened) QFile::remove(workbookPath_);
  } else if (Step(H, 184, [&] {
               if (!error.isEmpty()) throw TessalyError(error);
             })) {
    ShowMessage(QStringLiteral("Done."));  // 186
  }
  // A search run started meanwhile keeps the hourglass until its own end.
  if (!SearchRunning()) Step(H, toSpreadsheet ? 170 : 188, [&] { SetBusy(false); });
  emit WorkbookExportFinished();
}

}  // namespace tessaly
