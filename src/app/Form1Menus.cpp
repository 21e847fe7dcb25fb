// Acting on rows: the right-click menus of both lists, opening files and
// folders, copying paths, checking many result rows, and the result list's
// keys and double-click.
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "app/Form1.h"
#include "app/ResultView.h"
#include "app/Seams.h"
#include "filelist/FileListModel.h"
#include "search/ResultModel.h"

namespace tessaly {

namespace {

#ifdef Q_OS_WIN
const QString kLineBreak = QStringLiteral("\r\n");
#else
const QString kLineBreak = QStringLiteral("\n");
#endif

QAction* AddEntry(QMenu* menu, const QString& text, bool enabled, std::function<void()> action) {
  QAction* entry = menu->addAction(text);
  entry->setEnabled(enabled);
  QObject::connect(entry, &QAction::triggered, menu, std::move(action));
  return entry;
}

// Shows the key that does the entry's work outside the menu. The key is
// the list's own (its handler acts on it); as a shortcut it is bound to the
// menu alone, where the menu's own use of the key comes first.
void ShowKey(QAction* entry, const QKeySequence& key) {
  entry->setShortcut(key);
  entry->setShortcutContext(Qt::WidgetShortcut);
  entry->setShortcutVisibleInContextMenu(true);
}

// Shift+F10 and the Menu key open the focused list's menu. Windows and the
// X11 platform may also turn these keys into a context-menu event of their
// own; one that comes while or just after a menu opened by the key shows is
// the same request, and is dropped.
QElapsedTimer keyMenuClosed;
bool keyMenuOpen = false;
constexpr qint64 kSameRequestMs = 400;

bool IsMenuKey(const QKeyEvent* key) {
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  return (key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
         (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

}  // namespace

// ---------------------------------------------------------------- menus

QMenu* Form1::ResultListMenu(int row) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("ResultListMenu"));
  const int rows = results_->rowCount();
  const bool onRow = row >= 0 && row < rows;
  const QString path = onRow ? results_->CellText(row, 0) : QString();
  QAction* open = AddEntry(menu, QStringLiteral("Open"), onRow, [this, path] { OpenFile(path); });
  ShowKey(open, QKeySequence(Qt::Key_Return));
  AddEntry(menu, QStringLiteral("Open Containing Folder"), onRow, [this, path] { OpenContainingFolder(path); });
  // The selected rows' paths when the row is one of them, else its own.
  AddEntry(menu, QStringLiteral("Copy Path"), onRow, [this, row, path] {
    CopyPaths(ListView2->selectionModel()->isRowSelected(row, {}) ? SelectedResultPaths() : QStringList{path});
  });
  menu->addSeparator();
  const bool selected = ListView2->selectionModel()->hasSelection();
  AddEntry(menu, QStringLiteral("Check All"), rows > 0, [this] { results_->SetAllChecked(true); });
  AddEntry(menu, QStringLiteral("Uncheck All"), rows > 0, [this] { results_->SetAllChecked(false); });
  AddEntry(menu, QStringLiteral("Check Selected"), selected, [this] { CheckSelectedResults(true); });
  AddEntry(menu, QStringLiteral("Uncheck Selected"), selected, [this] { CheckSelectedResults(false); });
  menu->addSeparator();
  // The row's phrase, by its text.
  const int phrase = onRow ? results_->PhraseOf(row) : -1;
  const QString phraseText = phrase >= 0 ? results_->PhraseText(phrase) : QString();
  AddEntry(menu, QStringLiteral("Keep Rows of This Phrase"), phrase >= 0,
           [this, phraseText] { KeepRowsOfPhrase_Click(phraseText); });
  AddEntry(menu, QStringLiteral("Remove Rows of This Phrase"), phrase >= 0,
           [this, phraseText] { RemoveRowsOfPhrase_Click(phraseText); });
  menu->addSeparator();
  AddRunReportActions(menu);
  // Their keys work in the whole window; the menu shows them.
  for (QAction* entry : menu->actions())
    if (!entry->shortcut().isEmpty()) entry->setShortcutVisibleInContextMenu(true);
  return menu;
}

QMenu* Form1::FileListMenu(int row) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("FileListMenu"));
  const bool onRow = row >= 0 && row < fileList_->rowCount();
  const QString path = onRow ? fileList_->Text(row) : QString();
  AddEntry(menu, QStringLiteral("Open"), onRow, [this, path] { OpenFile(path); });
  AddEntry(menu, QStringLiteral("Open Containing Folder"), onRow, [this, path] { OpenContainingFolder(path); });
  AddEntry(menu, QStringLiteral("Copy Path"), onRow, [this, path] { CopyPaths({path}); });
  menu->addSeparator();
  AddCodePageActions(menu);
  return menu;
}

void Form1::ShowListMenu(QAbstractItemView* view, const QPoint& viewportPos, bool fromKeyboard) {
  QModelIndex at = fromKeyboard ? view->currentIndex() : view->indexAt(viewportPos);
  const QPoint where = fromKeyboard && at.isValid() ? view->visualRect(at).center() : viewportPos;
  const std::unique_ptr<QMenu> menu(view == ListView2 ? ResultListMenu(at.isValid() ? at.row() : -1)
                                                      : FileListMenu(at.isValid() ? at.row() : -1));
  menu->exec(view->viewport()->mapToGlobal(where));
  if (view == ListView1) {
    // The menu took the release of the press that opened it: the row move
    // must not go on with plain moves afterwards.
    MouseIsDown = false;
    listPointerCustom_ = false;
    ApplyListPointer();
  }
}

// ---------------------------------------------------------------- row actions

void Form1::OpenFile(const QString& path) {
  const QFileInfo file(path);
  if (path.isEmpty() || !file.exists()) {
    ShowMessage(QStringLiteral("File not found:\r\r") + path);
    return;
  }
  if (!seams_.OpenUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(file.absoluteFilePath()))))
    ShowMessage(QStringLiteral("No program could be found to open this file:\r\r") + path);
}

void Form1::OpenContainingFolder(const QString& path) {
  if (path.isEmpty()) {
    ShowMessage(QStringLiteral("File not found:\r\r") + path);
    return;
  }
  const QFileInfo folder(QFileInfo(path).absolutePath());
  const QString shown = QDir::toNativeSeparators(folder.absoluteFilePath());
  if (!folder.isDir()) {
    ShowMessage(QStringLiteral("Folder not found:\r\r") + shown);
    return;
  }
  QString url = QDir::fromNativeSeparators(folder.absoluteFilePath());
  if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
  if (!seams_.OpenUrl(QUrl::fromLocalFile(url)))
    ShowMessage(QStringLiteral("No program could be found to open this folder:\r\r") + shown);
}

void Form1::CopyPaths(const QStringList& paths) {
  QStringList distinct;
  QSet<QString> seen;
  for (const QString& p : paths)
    if (!seen.contains(p)) {
      seen.insert(p);
      distinct << p;
    }
  if (distinct.isEmpty()) return;
  seams_.ClearClipboard();
  seams_.SetClipboardText(distinct.join(kLineBreak));
}

std::vector<int> Form1::SelectedResultRows() const {
  std::vector<int> rows;
  const QItemSelection selection = ListView2->selectionModel()->selection();
  for (const QItemSelectionRange& range : selection)
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  if (selection.size() > 1) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  }
  return rows;
}

// Distinct paths only: many rows (Ctrl+A over millions) share a few files,
// and a file's rows mostly follow each other.
QStringList Form1::SelectedResultPaths() const {
  QStringList paths;
  QSet<QString> seen;
  QString last;
  for (const int row : SelectedResultRows()) {
    const QString path = results_->CellText(row, 0);
    if (path == last && !paths.isEmpty()) continue;
    last = path;
    if (seen.contains(path)) continue;
    seen.insert(path);
    paths << path;
  }
  return paths;
}

void Form1::CheckSelectedResults(bool checked) { results_->SetCheckedRows(SelectedResultRows(), checked); }

void Form1::ToggleSelectedResults() {
  std::vector<int> rows = SelectedResultRows();
  const QModelIndex current = ListView2->currentIndex();
  if (rows.empty() && current.isValid()) rows.push_back(current.row());
  if (rows.empty()) return;
  // One state for all: the opposite of the current row's, or of the first
  // selected row's when the current row is not among them.
  const int lead = current.isValid() && std::binary_search(rows.begin(), rows.end(), current.row())
                       ? current.row()
                       : rows.front();
  const bool checked = results_->index(lead, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
  results_->SetCheckedRows(rows, !checked);
}

void Form1::RemoveResultRow(int row) {
  if (IsBusy() || row < 0 || row >= results_->rowCount()) return;
  results_->RemoveRowsAt({row});
}

// ---------------------------------------------------------------- list events

bool Form1::ResultListEvent(QObject* watched, QEvent* event) {
  // The search box's menu (a right-click reaches it through its viewport
  // and the box's own context-menu policy): the keys here, and a menu event
  // the platform makes of the same key dropped.
  if (watched == Text1) {
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard &&
        (keyMenuOpen || (keyMenuClosed.isValid() && keyMenuClosed.elapsed() < kSameRequestMs)))
      return true;
    if (event->type() == QEvent::KeyPress && IsMenuKey(static_cast<QKeyEvent*>(event))) {
      keyMenuOpen = true;
      ShowSearchBoxMenu(Text1->cursorRect().center());
      keyMenuOpen = false;
      keyMenuClosed.start();
      return true;
    }
    return false;
  }
  const bool view = watched == ListView2 || watched == ListView1;
  const bool viewport = watched == ListView2->viewport() || watched == ListView1->viewport();
  if (event->type() == QEvent::ContextMenu && (view || viewport)) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    QAbstractItemView* list = (watched == ListView1 || watched == ListView1->viewport())
                                  ? static_cast<QAbstractItemView*>(ListView1)
                                  : static_cast<QAbstractItemView*>(ListView2);
    const bool fromKeyboard = menuEvent->reason() == QContextMenuEvent::Keyboard || view;
    if (fromKeyboard && (keyMenuOpen || (keyMenuClosed.isValid() && keyMenuClosed.elapsed() < kSameRequestMs)))
      return true;
    ShowListMenu(list, viewport ? menuEvent->pos() : list->viewport()->mapFrom(list, menuEvent->pos()),
                 fromKeyboard);
    return true;
  }
  if (view && event->type() == QEvent::KeyPress && IsMenuKey(static_cast<QKeyEvent*>(event))) {
    keyMenuOpen = true;
    ShowListMenu(static_cast<QAbstractItemView*>(watched), QPoint(), true);
    keyMenuOpen = false;
    keyMenuClosed.start();
    return true;
  }
  if (watched == ListView2 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (key->key() == Qt::Key_Space && plain) {
      ToggleSelectedResults();
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain) {
      const QModelIndex current = ListView2->currentIndex();
      if (current.isValid()) OpenFile(results_->CellText(current.row(), 0));
      return true;
    }
    return false;
  }
  if (watched == ListView2->viewport()) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      const QModelIndex at = ListView2->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (at.isValid() && !IsBusy()) {
        RemoveResultRow(at.row());
        // The row that moved up under the pointer must not take this
        // double-click's release as a click on its box.
        swallowRelease_ = true;
      }
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && swallowRelease_) {
      swallowRelease_ = false;
      return true;
    }
  }
  return false;
}

}  // namespace tessaly
