#pragma once
#include <QCursor>
#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/BackgroundTask.h"
#include "common/Error.h"
#include "search/RunReport.h"

class QAbstractItemView;
class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;

namespace tessaly {

class FileListModel;
class WindowLayout;
class FilesWithoutHitsDialog;
class HitLinesPane;
class PhraseSummaryDialog;
class ResultModel;
class ResultView;
class SearchRun;
class Seams;
struct ScanHooks;

// The main window: the controls, the run state of the search, and one click
// handler per button named after its control. Handlers read the widgets, call
// the engine and the seams, and show the outcome; numbered steps report their
// failures in the standard error box and the handler carries on.
class Form1 : public QWidget {
  Q_OBJECT
 public:
  // programFolder: where the shipped files (Samples, pointers) are found.
  Form1(Seams& seams, const QString& programFolder, QWidget* parent = nullptr);
  ~Form1() override;

  // Load sequence, run once before the window is first shown.
  void Form_Load();

  // Busy state: the hourglass on the window and the flag the removals test.
  bool IsBusy() const { return busy_; }
  void SetBusy(bool busy);

  QString AppTitle() const { return appTitle_; }
  QString ProgramFolder() const { return programFolder_; }
  FileListModel& FileList() { return *fileList_; }
  ResultModel& Results() { return *results_; }

  // Pixels for a length in twips at the screen's logical dpi.
  int Twips(int twips) const;

  // Results area: whether a spreadsheet program can take the workbook (says
  // so in a message when not), and the clipboard table of the checked rows
  // (the clipboard untouched for a list without rows or without a checked
  // row).
  bool IsExcelInstalled();
  enum class ClipboardCopy { NoRows, NoneChecked, Copied, NotPlaced };
  ClipboardCopy CopyListToClipboard(const ResultModel& list);

  // Controls, named as the window's designer named them.
  QTreeView* ListView1 = nullptr;
  // The result list: a flat table view that keeps nothing per row, so ten
  // million rows stay light.
  ResultView* ListView2 = nullptr;
  QPlainTextEdit* Text1 = nullptr;
  QCheckBox* Check1 = nullptr;  // "Return Line Number Also"
  QCheckBox* Check4 = nullptr;  // "Match case"
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* PushButton1 = nullptr;
  QPushButton* PushButton2 = nullptr;
  QPushButton* PushButton3 = nullptr;
  QPushButton* PushButton4 = nullptr;
  QPushButton* PushButton5 = nullptr;
  QPushButton* PushButton6 = nullptr;
  QPushButton* PushButton7 = nullptr;
  QPushButton* PushButton8 = nullptr;
  QPushButton* PushButton9 = nullptr;
  QPushButton* PushButton10 = nullptr;
  QPushButton* PushButton11 = nullptr;
  QPushButton* PushButton12 = nullptr;
  QPushButton* PushButton13 = nullptr;
  QPushButton* PushButton14 = nullptr;
  QPushButton* PushButton17 = nullptr;

 public slots:
  // Search run and result list.
  void PushButton1_Click();
  void PushButton6_Click();
  void Check1_Click();
  void Check4_Click();
  // File list and its sources.
  void RemoveSelectedRow();
  void PushButton7_Click();
  void PushButton3_Click();
  void PushButton4_Click();
  void PushButton5_Click();
  // Row filters and exports.
  void PushButton9_Click();
  void PushButton10_Click();
  void PushButton11_Click();
  void PushButton17_Click();
  void PushButton2_Click();
  void PushButton8_Click();
  void PushButton14_Click();
  // The result rows of one phrase (by its text) kept, or removed.
  void KeepRowsOfPhrase_Click(const QString& phrase);
  void RemoveRowsOfPhrase_Click(const QString& phrase);
  // Shell.
  void PushButton12_Click();
  void PushButton13_Click();
  // The code page of files without a mark (Form1CodePage.cpp): the choice
  // made in the file list's right-click menu (kAutomaticCodePage,
  // kPerFileCodePage or a known page), stored and used from the next search on.
  void CodePageMenu_Click(int codePage);
  // The search box's right-click menu (Form1Phrases.cpp): "Load Phrases
  // From Text File..." and "Save Phrases As...".
  void LoadPhrases_Click();
  void SavePhrasesAs_Click();
  // "Search Inside Documents" on the file list's right-click menu.
  void DocumentsMenu_Click(bool on);

  // Search run in the background: results delivered in list order.
 signals:
  // A search run has ended and shown "Done.".
  void SearchRunFinished();
  // "Save Results As Excel File" has written its workbook (or failed) and
  // handed it on; the window is idle again.
  void WorkbookExportFinished();

 public:
  // Test hook: called on a search worker just before it reads file index.
  std::function<void(qsizetype index)> SearchFileHook;
  // Test hook: runs before every numbered step of a handler; a test throws
  // from it to make that step fail.
  std::function<void(const char* handler, int step)> StepHook;
  bool SearchRunning() const { return run_ != nullptr; }
  bool WorkbookExportRunning() const { return workbookExport_ != nullptr; }
  // What the last search run gave (also while it runs).
  const RunReport& LastRun() const { return runReport_; }

  // The chosen code page of files without a mark, and its entries at the
  // end of the file list's right-click menu.
  int CodePageChoice() const { return codePageChoice_; }
  void AddCodePageActions(QMenu* menu);
  bool SearchInsideDocuments() const { return searchInsideDocuments_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Per-area event handling, called by eventFilter; true = event consumed.
  bool FileListEvent(QObject* watched, QEvent* event);
  bool ShellEvent(QObject* watched, QEvent* event);

 private:
  void BuildControls();
  void ConnectHandlers();
  void ApplyResultColumnWidths();
  void SetProgress(int value, const QString& text);
  void ShowMessage(const QString& text);
  void ShowError(const QString& description, const QString& handler, int step);
  // The four row filters: prompt, then the routine on the chosen list.
  void FilterRows(const char* handler, const QString& prompt, bool resultList, bool containing);
  void FilterRowsOfPhrase(const char* handler, const QString& phrase, bool keep);
  // The workbook export on its worker (Form1Results.cpp): started from a
  // copy of the checked rows; polled by a timer that shows its progress
  // and, once it is written, opens it (toSpreadsheet) or says "Done.".
  void StartWorkbookExport(const QString& path, bool toSpreadsheet);
  void PollWorkbookExport();
  // Without a spreadsheet program: offers to save the workbook as a file.
  void OfferWorkbookFile();
  // A checked row the sheet cannot hold: says so and returns true.
  bool CheckedRowPastSheet();
  std::unique_ptr<BackgroundTask> workbookExport_;
  QString workbookPath_;
  bool workbookToSpreadsheet_ = false;
  qsizetype workbookRows_ = 0;
  QTimer* workbookTimer_ = nullptr;

  // Runs one numbered step of a handler. A failure is shown in the standard
  // error box with the step's number; the caller then goes on with its next
  // step. Returns whether the step succeeded.
  template <class Action>
  bool Step(const char* handler, int step, Action&& action) {
    try {
      if (StepHook) StepHook(handler, step);
      action();
      return true;
    } catch (const TessalyError& e) {
      ShowError(e.description(), QString::fromLatin1(handler), step);
    } catch (const std::exception& e) {
      ShowError(QString::fromLocal8Bit(e.what()), QString::fromLatin1(handler), step);
    }
    return false;
  }

  // File list sources (Form1FileList.cpp).
  void LoadListFile(FileListModel& list, const QString& path);
  bool ListView1_OLEDragOver(const QMimeData* data) const;
  void ListView1_OLEDragDrop(const QMimeData* data);
  // The folder collection's yield and its own error box.
  // The scan's hooks; skippedNames (if given) counts the names left out.
  ScanHooks FolderScanHooks(qsizetype* skippedNames = nullptr);
  // Says once, at the end of a scan or drop, how many names were left out.
  void TellSkippedNames(qsizetype count);

  Seams& seams_;
  QString programFolder_;
  QString appTitle_;
  FileListModel* fileList_;
  ResultModel* results_;
  bool busy_ = false;

  // Run state of the search.
  QString SavedStartCaption;
  bool StopRequested = false;

  // Start-up, shutdown, pointers and the row move of the file list
  // (Form1Shell.cpp).
 public:
  // Ends the program at once; the window's close event runs it.
  void Form_Unload();
  void ApplySkin();
  void MaybeOpenHomePage();
  // Hover rules for the whole window: the custom (hand) pointer, or the
  // default pointer of whatever lies under it. Neither replaces the hourglass.
  void HandRule();
  void DefaultRule();
  // Drag set-up of the row move, run by a press on a row of the file list.
  void ListView1_ItemClick(const QModelIndex& index);
  // The hand loaded at start-up; without HAND-M.CUR the custom pointer is the arrow.
  QCursor CustomPointer() const { return handPointer_; }

 private:
  void SetUpShell();
  bool HoverEvent(QObject* watched, QEvent* event);
  bool RowMoveEvent(QEvent* event);
  void RowMoveStep(const QPoint& pos);
  void LoadHandPointer();
  void AskToOpenSampleFolder();
  // Shows the file list's own pointer while the window-wide one is default.
  void ApplyListPointer();
  // The hourglass over the controls that have pointers of their own (the
  // search box, the list headers): set on them while busy, theirs given back
  // when idle. What a control sets meanwhile is kept for then.
  void CoverOwnPointers(bool busy);
  void KeepHourglassOn(QWidget* control);
  struct CoveredPointer {
    QPointer<QWidget> control;
    std::optional<QCursor> own;  // none: the control had no pointer of its own
  };
  std::vector<CoveredPointer> coveredPointers_;
  QString ProgramFile(const QString& name) const;

  QCursor handPointer_{Qt::ArrowCursor};
  QCursor listPointer_{Qt::ArrowCursor};
  bool windowPointerCustom_ = false;  // the hand rule set the window-wide pointer
  bool listPointerCustom_ = false;
  // Row-move state: a button is down over the list; the row being moved
  // (invalid once that row is removed, until the next item click).
  bool MouseIsDown = false;
  QPersistentModelIndex MovingItem;
  void DeliverSearchResults();
  void FinishSearchRun();
  std::unique_ptr<SearchRun> run_;  // the run in progress, if any
  std::vector<std::unique_ptr<SearchRun>> retiredRuns_;  // ended runs whose workers may not have left yet
  QTimer* runTimer_ = nullptr;      // paces the delivery of results
  bool delivering_ = false;         // DeliverSearchResults is on the stack (an error box is open)
  int runPhrases_ = 0;              // the result list's number for the run's first phrase
  RunReport runReport_;
  // Unreadable files of this run: boxes shown, and whether the user chose to
  // have the rest only listed (the question comes once, before the fourth box).
  int runErrorBoxes_ = 0;
  bool runErrorsAsked_ = false, runErrorsQuiet_ = false;
  qsizetype runErrorsSilenced_ = 0;
  // The questions before a run; false when the user wants no run.
  bool CheckSearchText(QString& searchText, bool lineMode);
  void ReportUnreadable(const QString& error, int step);
  QElapsedTimer runClock_;

  // The window beyond its default size, the right-click menus, the keyboard
  // and the focus mark (Form1Window.cpp, Form1Menus.cpp).
 public:
  // The designer's layout at this window's dpi, grown to the client size.
  WindowLayout Layout() const;
  // Places every control for the current client size; the first columns of
  // both lists widen or narrow by as much as their lists.
  void ApplyLayout();
  // Size, place and maximised state, kept under the key "WindowPlacement".
  // Restoring ignores a value it cannot read and pulls a place that lies off
  // every screen back onto one. Saving writes a changed value once the window
  // has been shown, and nothing while the store holds no value and the window
  // has its default size and normal state.
  void RestoreWindowPlacement();
  void SaveWindowPlacement();

  // The right-click menus, built anew for each right-click on the given row
  // (-1: none under the pointer); the caller owns the menu. Entries of other
  // areas go at the end, after a separator.
  QMenu* ResultListMenu(int row);
  QMenu* FileListMenu(int row);
  // Qt's edit entries, then loading and saving the phrases.
  QMenu* SearchBoxMenu();
  // The search box's text as typed, its line breaks as LF.
  QString SearchBoxText() const;
  // Row actions. A path that names nothing gets a message and nothing else.
  void OpenFile(const QString& path);
  void OpenContainingFolder(const QString& path);
  // Puts the distinct paths on the clipboard, one a line.
  void CopyPaths(const QStringList& paths);
  // Selected result rows, ascending.
  std::vector<int> SelectedResultRows() const;
  void CheckSelectedResults(bool checked);
  // Space: every selected row takes the opposite of the current row's box.
  void ToggleSelectedResults();
  // Double-click on a result row: removes it unless the window is busy.
  void RemoveResultRow(int row);
  // The mark drawn around the focused control after keyboard navigation.
  QWidget* FocusMark() const { return focusMark_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SetUpWindow();
  void SetUpSearchBox();
  // The search box's menu at a place in its viewport (its text cursor for the keys).
  void ShowSearchBoxMenu(const QPoint& viewportPos);
  void ReplaceSearchBoxText(const QString& text);
  bool WindowEvent(QObject* watched, QEvent* event);
  bool ResultListEvent(QObject* watched, QEvent* event);
  void ShowListMenu(QAbstractItemView* view, const QPoint& viewportPos, bool fromKeyboard);
  void PlaceFocusMark();
  void SchedulePlacementSave();
  QStringList SelectedResultPaths() const;

  QWidget* focusMark_ = nullptr;
  QObject* windowHook_ = nullptr;   // the filter of WindowEvent; goes first when the window does
  bool focusMarkWanted_ = false;    // the focus last moved by keyboard
  int appliedExtraLeft_ = 0;        // extra width the lists' first columns carry now
  int appliedExtraRight_ = 0;
  bool placementTracked_ = false;   // shown once: moves and resizes are remembered
  QString lastPlacementText_;       // the value stored (or found) last
  QTimer* placementTimer_ = nullptr;
  bool swallowRelease_ = false;     // the release after a double-click removal
  // Evidence of the last run (Form1Evidence.cpp): the hit pane, the summary
  // per phrase and the files without hits, each in a window of its own made
  // when first asked for, so the main window's layout stays as it is.
 public:
  // Appends "Show Hit Lines", "Phrase Summary..." and "Files Without
  // Hits..." to menu (the result list's right-click menu).
  void AddRunReportActions(QMenu* menu);
  void ShowHitLines();          // F3: the selected row's line and the lines around it
  void ShowPhraseSummary();     // Ctrl+R
  void ShowFilesWithoutHits();
  void PhraseSummary_Copy();
  void PhraseSummary_SaveAs();
  // The details: one line per phrase, file and line.
  void PhraseSummary_CopyDetails();
  void PhraseSummary_SaveDetailsAs();
  void PhraseSummary_SaveDetailsAsWorkbook();
  // F3 in the summary: the hit pane on its current phrase (its first file)
  // or file (its first row).
  void PhraseSummary_ShowHitLines();
  void FilesWithoutHits_Copy();
  // Replaces the file list with the files without hits after a Yes/No
  // question; does nothing while the window is busy.
  void FilesWithoutHits_UseAsFileList();
  HitLinesPane* HitPane() const { return hitPane_; }
  PhraseSummaryDialog* PhraseSummary() const { return phraseSummary_; }
  FilesWithoutHitsDialog* FilesWithoutHits() const { return filesWithoutHits_; }

 private:
  void SetUpRunReports();
  // Shows the current result row in the hit pane, if the pane is open.
  void RefreshHitPane();
  // The open reports show the last run anew (at its start and its end).
  void RefreshRunReports();
  void PlaceBesideWindow(QWidget* window);
  // Makes the hit pane when first asked for; does not show it.
  void MakeHitPane();
  // The save dialog and the overwrite question of the summary's saves: the
  // chosen name in native form, or "" for Cancel and No.
  QString SummarySaveName(const char* handler, const QString& title, const QString& filter);

  QAction* showHitLinesAction_ = nullptr;
  QAction* phraseSummaryAction_ = nullptr;
  QAction* filesWithoutHitsAction_ = nullptr;
  HitLinesPane* hitPane_ = nullptr;
  PhraseSummaryDialog* phraseSummary_ = nullptr;
  FilesWithoutHitsDialog* filesWithoutHits_ = nullptr;
  bool hitPaneRefreshQueued_ = false;

  int codePageChoice_ = 0;          // kAutomaticCodePage, kPerFileCodePage or a known page
  bool searchInsideDocuments_ = true;
  void LoadCodePageChoice();
};

}  // namespace tessaly
