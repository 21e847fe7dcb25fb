// Row filters and the exports of the result list.
#include <QDir>
#include <QFile>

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
// and opened in the spreadsheet program as a new, untitled document.
void Form1::PushButton14_Click() {
  const char* H = "PushButton14_Click";
  bool installed = false;
  Step(H, 100, [&] { installed = IsExcelInstalled(); });
  if (!installed) {
    ShowMessage(QStringLiteral("Excel is not installed on this computer. You need to have it installed to use this "
                               "feature."));  // 172
    return;
  }
  Step(H, 108, [&] {
    SetBusy(true);
    seams_.ProcessEvents();  // lets the pointer show before a long write
  });
  if (results_->rowCount() > 0) {  // 110
    QString path;
    // A failure stops the export: a half-written workbook is never opened.
    const bool opened = Step(H, 112, [&] { path = NewTemporaryWorkbookPath(); }) &&
                        Step(H, 114, [&] { WriteResultsWorkbook(path, *results_); }) &&
                        Step(H, 116, [&] {
                          if (!seams_.OpenSpreadsheet(path))
                            throw TessalyError(QStringLiteral("The spreadsheet program could not be started."));
                        });
    if (!opened && !path.isEmpty()) QFile::remove(path);
  }
  Step(H, 170, [&] { SetBusy(false); });
}

}  // namespace tessaly
