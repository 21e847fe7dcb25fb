// The file list: removals and the sources that fill it.
#include <QEvent>
#include <QKeyEvent>
#include <QTreeView>

#include "app/Form1.h"
#include "app/Seams.h"
#include "filelist/FileListModel.h"

namespace tessaly {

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

void Form1::PushButton3_Click() {}
void Form1::PushButton4_Click() {}
void Form1::PushButton5_Click() {}

}  // namespace tessaly
