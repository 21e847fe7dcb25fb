// The file list: removals and the sources that fill it.
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QTreeView>

#include "app/Form1.h"
#include "app/Seams.h"
#include "common/ErrorText.h"
#include "common/Main.h"
#include "common/Settings.h"
#include "filelist/AddFolder.h"
#include "filelist/DropFiles.h"
#include "filelist/FileDialogSelection.h"
#include "filelist/FileListModel.h"
#include "filelist/ListFile.h"

namespace tessaly {

namespace {

const QString kExtensionKey = QStringLiteral("Extension");
const QString kLastFolderKey = QStringLiteral("LastFolder");

}  // namespace

bool Form1::FileListEvent(QObject* watched, QEvent* event) {
  if (watched == ListView1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    RemoveSelectedRow();
    return true;
  }
  if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    // The press before the double-click has already selected the row under it.
    RemoveSelectedRow();
    return true;
  }
  if (watched == ListView1 || watched == ListView1->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (ListView1_OLEDragOver(drag->mimeData())) drag->acceptProposedAction();
        else drag->ignore();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!ListView1_OLEDragOver(drop->mimeData())) {
          drop->ignore();
          return true;
        }
        drop->acceptProposedAction();
        ListView1_OLEDragDrop(drop->mimeData());
        return true;
      }
      default: break;
    }
  }
  return false;
}

void Form1::RemoveSelectedRow() {
  if (IsBusy() || fileList_->rowCount() == 0) return;
  const QModelIndex current = ListView1->selectionModel()->currentIndex();
  if (!current.isValid() || !ListView1->selectionModel()->isSelected(current)) return;
  fileList_->RemoveRow(current.row());
}

// "Clear List"
void Form1::PushButton7_Click() {
  Step("PushButton7_Click", 100, [&] {
    if (!IsBusy()) fileList_->Clear();
  });
}

// "Add File(s)"
void Form1::PushButton3_Click() {
  const char* H = "PushButton3_Click";
  // 100 to 106: the dialog starts without a name, allows several picks and
  // shows this title and filter (the read-only box has no counterpart).
  QStringList parts;
  bool tooMany = false;
  Step(H, 108, [&] {
    parts = SelectionParts(seams_.OpenFileNames(
        this, QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files"),
        QStringLiteral("Text Files (*.txt);;All Files (*)")));
    tooMany = !SelectionFitsNameBuffer(parts);
  });
  if (tooMany) {  // the dialog's name buffer would overflow: nothing is added
    ShowMessage(QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
    return;
  }
  if (parts.isEmpty()) return;  // 110: Cancel
  // 112: parts[0] is the one path, or the folder of several names.
  if (parts.size() == 1) {  // 114
    const QString path = parts[0];  // 116: as the dialog gave it, not normalised
    Step(H, 118, [&] { fileList_->AddFileRow(path); });
    return;
  }
  // 120 to 134: folder + separator + name, normalised, in the dialog's order;
  // one model insertion for all of them.
  QStringList rows;
  Step(H, 130, [&] {
    for (qsizetype i = 1; i < parts.size(); ++i) rows << JoinedSelectionPath(parts, i);
  });
  Step(H, 132, [&] { fileList_->AppendRows(rows); });
}

// "Load List Of Files From Text File"
void Form1::PushButton5_Click() {
  const char* H = "PushButton5_Click";
  Step(H, 100, [&] { ShowMessage(QStringLiteral("File should look like:\rC:\\test\\1.txt\rC:\\test\\2.txt\retc.")); });
  // 102 to 108: no name, several picks, this title and filter.
  QStringList parts;
  Step(H, 110, [&] {
    parts = SelectionParts(seams_.OpenFileNames(
        this, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"), QStringLiteral("All Files (*)")));
    if (!SelectionFitsNameBuffer(parts)) {
      parts.clear();  // nothing is loaded
      throw TessalyError(QStringLiteral("The selected file names do not fit the dialog's buffer of %1 characters")
                             .arg(kDialogNameBufferChars));
    }
  });
  // 112: Cancel gives no parts.
  if (parts.size() == 1) {  // 114
    const QString path = parts[0];  // 116
    Step(H, 118, [&] { LoadListFile(*fileList_, path); });
    return;
  }
  for (qsizetype i = 1; i < parts.size(); ++i) {  // 120 to 126
    QString path;
    Step(H, 130, [&] { path = JoinedSelectionPath(parts, i); });  // 128, 130
    Step(H, 132, [&] { LoadListFile(*fileList_, path); });
  }
}

// Every line of the list file becomes a row. A missing file is told in a
// message; any other failure is thrown to the caller's step, after the rows
// read before it have been appended.
void Form1::LoadListFile(FileListModel& list, const QString& path) {
  if (!PathExists(path)) {
    ShowMessage(QStringLiteral("File not found"));
    return;
  }
  ReadListFile(path, [&](const QStringList& rows) { list.AppendRows(rows); });
}

// "Add All File(s) In Folder"
void Form1::PushButton4_Click() {
  const char* H = "PushButton4_Click";
  QString ext;
  Step(H, 100, [&] {
    ext = seams_.InputBox(this,
                          QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, "
                                         "doc for all doc files, etc.)"),
                          appTitle_, GetSetting(kExtensionKey, QStringLiteral("*")));
    if (!ext.isEmpty()) SaveSetting(kExtensionKey, ext);
  });
  if (ext.isEmpty()) return;  // 102
  const QStringList patterns = ExtensionPatterns(ext);
  if (patterns.isEmpty()) {  // only separators: there is nothing to look for
    ShowMessage(QStringLiteral("Enter at least one extension, for example txt, or several as txt;csv;log."));
    return;
  }
  QString folder;
  Step(H, 104, [&] {
    const QString start = GetSetting(kLastFolderKey, QString());
    folder = BrowseForFolder(
        [&](const QString& title, const QString& at) { return seams_.ExistingDirectory(this, title, at); },
        QStringLiteral("Please select folder:"), start);
  });
  if (folder.isEmpty()) return;  // 106
  QString lastFolder;
  Step(H, 333, [&] { lastFolder = folder; });
  Step(H, 334, [&] { SaveSetting(kLastFolderKey, lastFolder); });
  Step(H, 108, [&] { SetBusy(true); });
  QStringList folders;
  qsizetype skippedNames = 0;
  Step(H, 110, [&] { folders = QStringList{folder + NativeSeparator()}; });
  Step(H, 112, [&] { GetSubDirectories2016(folders, true, FolderScanHooks(&skippedNames)); });
  // 114 to 128: the files of each folder in turn; a folder whose files cannot
  // be listed is reported at 118 and adds nothing.
  Step(H, 114, [&] {
    AddFilesOfFolders(
        folders, patterns, [&](const QStringList& rows) { fileList_->AppendRows(rows); },
        [&](const QString& description) { ShowError(description, QString::fromLatin1(H), 118); },
        [&] { ++skippedNames; });
  });
  Step(H, 130, [&] { SetBusy(false); });
  Step(H, 130, [&] { TellSkippedNames(skippedNames); });
}

ScanHooks Form1::FolderScanHooks(qsizetype* skippedNames) {
  ScanHooks hooks{[this] { seams_.ProcessEvents(); },
                  [this](const QString& description, int step) {
                    seams_.ErrorBox(this, appTitle_, StandardErrorText(description, ScanLocation(), step));
                  },
                  {}};
  if (skippedNames) hooks.nameSkipped = [skippedNames] { ++*skippedNames; };
  return hooks;
}

void Form1::TellSkippedNames(qsizetype count) {
  if (count > 0) ShowMessage(SkippedNamesText(count));
}

// Drag-over: only a list of local files may be dropped.
bool Form1::ListView1_OLEDragOver(const QMimeData* data) const { return !DroppedLocalPaths(data).isEmpty(); }

// Drop: files become rows unchanged (also those that cannot be found: the
// search says why it cannot read them), folders are scanned for files of
// every extension, in the order of the dropped paths. The busy state is
// neither tested nor set. A folder whose files cannot be listed is reported
// in the standard error box, and the drop goes on; names inside the folders
// that are not valid UTF-8 are counted and told once at the end.
void Form1::ListView1_OLEDragDrop(const QMimeData* data) {
  // The paths are taken before the scan yields: the drag's data need not
  // outlive the drop event.
  const QStringList paths = DroppedLocalPaths(data);
  qsizetype skippedNames = 0;
  AddDroppedPaths(
      paths, FolderScanHooks(&skippedNames), [&](const QStringList& rows) { fileList_->AppendRows(rows); },
      [&](const QString& description) { ShowError(description, QStringLiteral("ListView1_OLEDragDrop"), 0); });
  TellSkippedNames(skippedNames);
}

}  // namespace tessaly
