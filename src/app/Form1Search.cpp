// The search run, the result list and the two option boxes.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/Form1.h"
#include "app/Seams.h"
#include "common/Main.h"
#include "common/Settings.h"
#include "filelist/FileListModel.h"
#include "search/ResultModel.h"
#include "search/Rftsfso.h"
#include "search/Search.h"

namespace tessaly {

namespace {
const QString kStop = QStringLiteral("Stop");
}

void Form1::PushButton1_Click() {
  const char* H = "PushButton1_Click";
  if (PushButton1->text() == kStop) {  // 100: a click during the run's yield asks it to stop
    Step(H, 200, [&] { PushButton1->setText(SavedStartCaption); });
    Step(H, 202, [&] { fileList_->SetHeaderTitle(QStringLiteral("File(s)")); });
    StopRequested = true;  // 204: the run sees it at its next step 124
    return;
  }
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
  // now: rows appended meanwhile are not searched, and clicks on the option
  // boxes during a yield take effect with the next run.
  const QStringList paths = fileList_->Paths();  // 114: n fixed here
  const QString searchText = Text1->toPlainText();
  const bool lineMode = Check1->isChecked();
  const bool matchCase = Check4->isChecked();
  const QStringList phrases = SplitPhrases(searchText);  // 130, once for the run

  const qsizetype n = paths.size();
  for (qsizetype i = 1; i <= n; ++i) {
    const QString& path = paths[i - 1];  // 116
    Step(H, 118, [&] {
      const double m = std::max<double>(fileList_->rowCount(), double(i));
      ProgressBar1->setValue(std::min(100, int(double(i) / m * 100.0)));
    });
    Step(H, 120, [&] { SetProgress(ProgressBar1->value(), QStringLiteral("Processing: ") + FileNameOfPath(path)); });
    Step(H, 122, [&] { seams_.ProcessEvents(); });
    if (StopRequested) break;  // 124

    std::vector<ResultRow> rows;
    if (lineMode) {
      QStringList lines;
      if (!Step(H, 128, [&] { lines = ReadFileLines(path); })) continue;  // unreadable: no rows, next file
      Step(H, 132, [&] {
        for (const int line : SearchLines(lines, phrases, matchCase)) rows.push_back({path, line, false});
      });
    } else {
      QStringList pieces;
      if (!Step(H, 156, [&] { pieces = ReadFilePieces(path); })) continue;
      Step(H, 158, [&] {
        if (SearchWholeText(pieces.join(QString()), searchText, matchCase)) rows.push_back({path, 0, false});
      });
    }
    results_->AppendRows(std::move(rows));
  }

  Step(H, 176, [&] { PushButton1->setText(SavedStartCaption); });
  StopRequested = true;  // 178
  Step(H, 180, [&] { fileList_->SetHeaderTitle(QStringLiteral("File(s)")); });
  Step(H, 182, [&] { SetBusy(false); });
  Step(H, 184, [&] { ProgressBar1->setValue(0); });
  Step(H, 186, [&] { SetProgress(0, QStringLiteral("Progress Bar")); });
  ShowMessage(QStringLiteral("Done."));  // 188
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
