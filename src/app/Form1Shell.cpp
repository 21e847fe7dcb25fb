// Start-up pieces, help, sample files, pointers and the row move of the file list.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "app/Form1.h"
#include "app/ResultView.h"
#include "app/Seams.h"
#include "app/ShellRules.h"
#include "common/Main.h"
#include "filelist/FileListModel.h"
#include "filelist/SampleFiles.h"

namespace tessaly {

QString Form1::ProgramFile(const QString& name) const {
  return QDir::toNativeSeparators(programFolder_ + QLatin1Char('/') + name);
}

void Form1::SetUpShell() {
  // Hover handlers: every push button, the frames, the search box, both lists
  // and the window's own background. Mouse tracking makes plain moves (no
  // button down) arrive as mouse-move events.
  QList<QWidget*> tracked{this, Frame1, Frame2, Frame3, Text1->viewport(), ListView1->viewport(),
                          ListView1->header(), ListView2->viewport(), ListView2->horizontalHeader()};
  for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) tracked << b;
  for (QWidget* w : tracked) {
    w->setMouseTracking(true);
    // ListView1's viewport is watched already.
    if (w != ListView1->viewport()) w->installEventFilter(this);
  }
  // The press on a row is the item click that makes that row the moving row.
  connect(ListView1, &QAbstractItemView::pressed, this, &Form1::ListView1_ItemClick);
}

bool Form1::ShellEvent(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && watched == this) {
    Form_Unload();
    return false;
  }
  if (event->type() == QEvent::CursorChange) {
    if (IsBusy() && watched != ListView1->viewport()) KeepHourglassOn(static_cast<QWidget*>(watched));
    return false;
  }
  if (watched == ListView1->viewport()) return RowMoveEvent(event);
  if (event->type() == QEvent::MouseMove) return HoverEvent(watched, event);
  return false;
}

// ---------------------------------------------------------------- start-up

void Form1::ApplySkin() {
  const QFileInfo skin(ProgramFile(QStringLiteral("x/o.cjs")));
  if (!skin.isFile() || skin.isHidden()) return;
  // The button-face colour on the window and its panels (the layout makes
  // them white), then the skin file as the window's style sheet.
  const QColor face = QApplication::palette().color(QPalette::Button);
  QList<QWidget*> panels{this};
  for (QGroupBox* f : findChildren<QGroupBox*>()) panels << f;
  for (QCheckBox* c : findChildren<QCheckBox*>()) panels << c;
  for (QWidget* w : panels) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, face);
    w->setPalette(palette);
  }
  QFile file(skin.filePath());
  if (!file.open(QIODevice::ReadOnly))
    throw TessalyError(QStringLiteral("Cannot read the skin file %1: %2").arg(skin.filePath(), file.errorString()));
  setStyleSheet(QString::fromUtf8(file.readAll()));
}

void Form1::LoadHandPointer() {
  const QString path = ProgramFile(QStringLiteral("HAND-M.CUR"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TessalyError(QStringLiteral("Cannot read the pointer file %1: %2").arg(path, file.errorString()));
  const QByteArray bytes = file.readAll();
  QPixmap image;
  if (!image.loadFromData(bytes, "CUR") && !image.loadFromData(bytes))
    throw TessalyError(QStringLiteral("Invalid picture: %1").arg(path));
  const QPoint hot = CursorHotSpot(bytes);
  handPointer_ = QCursor(image, hot.x(), hot.y());
}

void Form1::MaybeOpenHomePage() {
  if (HomePageDrawHits(seams_.RandomUnit())) seams_.OpenUrl(QUrl(QString::fromLatin1(kHomePageAddress)));
}

// ---------------------------------------------------------------- shutdown and help

void Form1::Form_Unload() {
  // The geometry of a move or resize that has not settled yet.
  SaveWindowPlacement();
  seams_.EndProgram();
}

// "Help"
void Form1::PushButton12_Click() {
  Step("PushButton12_Click", 100, [&] { ShowMessage(HelpText()); });
}

// ---------------------------------------------------------------- sample files

// "Load Sample/Example Files"
void Form1::PushButton13_Click() {
  const char* H = "PushButton13_Click";
  Step(H, 100, [&] {
    tessaly::LoadSampleFiles(*fileList_, programFolder_, [this] { seams_.ProcessEvents(); });
    AskToOpenSampleFolder();
  });
  Step(H, 110, [&] { Text1->setPlainText(QString::fromLatin1(kSamplePhrase)); });
}

void Form1::AskToOpenSampleFolder() {
  if (!seams_.Question(this, appTitle_, QString::fromLatin1(kOpenSampleFolderQuestion))) return;
  // The desktop's file manager shows the folder; the outcome is not awaited.
  seams_.OpenUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(SampleFolder(programFolder_)) + QLatin1Char('/')));
}

// ---------------------------------------------------------------- pointers

void Form1::HandRule() {
  if (IsBusy()) return;
  if (!windowPointerCustom_) setCursor(handPointer_);
  windowPointerCustom_ = true;
  ApplyListPointer();
}

void Form1::DefaultRule() {
  if (IsBusy()) return;
  if (windowPointerCustom_) unsetCursor();
  windowPointerCustom_ = false;
  ApplyListPointer();
}

void Form1::ApplyListPointer() {
  QWidget* viewport = ListView1->viewport();
  // A window-wide pointer other than the default (hourglass or hand) covers
  // the list's own.
  if (listPointerCustom_ && !IsBusy() && !windowPointerCustom_) viewport->setCursor(listPointer_);
  else if (viewport->testAttribute(Qt::WA_SetCursor)) viewport->unsetCursor();
}

void Form1::CoverOwnPointers(bool busy) {
  if (busy) {
    // The file list's own pointer follows ApplyListPointer. Windows of
    // their own (the hit pane, the reports) keep their pointers: they may
    // be used while the main window is busy.
    for (QWidget* w : findChildren<QWidget*>())
      if (w != ListView1->viewport() && w->window() == this && w->testAttribute(Qt::WA_SetCursor)) KeepHourglassOn(w);
    return;
  }
  std::vector<CoveredPointer> covered;
  covered.swap(coveredPointers_);
  for (const CoveredPointer& c : covered) {
    if (!c.control) continue;
    if (c.own) c.control->setCursor(*c.own);
    else c.control->unsetCursor();
  }
}

// Runs when the busy state begins and whenever a watched control changes its
// own pointer while busy (a list header does at its dividers).
void Form1::KeepHourglassOn(QWidget* control) {
  const bool own = control->testAttribute(Qt::WA_SetCursor);
  if (own && control->cursor().shape() == Qt::WaitCursor) return;  // set here
  auto covered = std::find_if(coveredPointers_.begin(), coveredPointers_.end(),
                              [&](const CoveredPointer& c) { return c.control == control; });
  if (covered == coveredPointers_.end()) covered = coveredPointers_.insert(coveredPointers_.end(), {control, {}});
  covered->own = own ? std::optional<QCursor>(control->cursor()) : std::nullopt;
  control->setCursor(Qt::WaitCursor);
}

bool Form1::HoverEvent(QObject* watched, QEvent* event) {
  // A move that a child control leaves unhandled comes up to its parent as
  // well (a frame, the window); it counts only where no child lies under it.
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) return false;
  if (qobject_cast<QPushButton*>(watched)) HandRule();
  else DefaultRule();
  return false;
}

// ---------------------------------------------------------------- row move

void Form1::ListView1_ItemClick(const QModelIndex& index) {
  // The drag pointer is read anew at every click; without the file the list
  // keeps the arrow.
  const QPixmap image(ProgramFile(QStringLiteral("drag.ico")));
  listPointerCustom_ = !image.isNull();
  if (listPointerCustom_) listPointer_ = QCursor(image);
  ApplyListPointer();
  // A press and move on a row must reach the list as plain mouse events, not
  // start a drag; dropping files on the list is not affected.
  ListView1->setDragEnabled(false);
  MovingItem = fileList_->index(index.row(), 0);
}

bool Form1::RowMoveEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      MouseIsDown = true;
      return false;
    case QEvent::MouseButtonRelease:
      MouseIsDown = false;
      listPointerCustom_ = false;
      ApplyListPointer();
      return false;
    case QEvent::MouseMove:
      DefaultRule();
      if (!MouseIsDown) return false;
      RowMoveStep(static_cast<QMouseEvent*>(event)->position().toPoint());
      // The row move owns a press-and-move on the list: the view's own
      // drag-selection and auto-scroll stay out of it.
      return true;
    default:
      return false;
  }
}

void Form1::RowMoveStep(const QPoint& pos) {
  const QModelIndex hover = ListView1->indexAt(pos);
  // MovingItem is invalid when its row was removed since the last item click.
  if (!hover.isValid() || !MovingItem.isValid()) return;
  const int from = MovingItem.row();
  const int to = MoveRowAlong(*fileList_, from, hover.row());
  if (to == from) return;
  const QModelIndex moved = fileList_->index(to, 0);
  ListView1->setCurrentIndex(moved);
  MovingItem = moved;
  const int scroll = EdgeScrollRow(pos.y(), ListView1->viewport()->height(), to, fileList_->rowCount());
  if (scroll >= 0) ListView1->scrollTo(fileList_->index(scroll, 0));
}

}  // namespace tessaly
