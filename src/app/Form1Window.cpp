// The window beyond its designed size: layout at any size, the remembered
// geometry, keyboard use and the focus mark.
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "app/Form1.h"
#include "app/HitLinesPane.h"
#include "app/ResultView.h"
#include "app/RunReportDialogs.h"
#include "app/WindowLayout.h"
#include "common/Error.h"
#include "common/Settings.h"
#include "search/ResultModel.h"

namespace tessaly {

namespace {

const QString kPlacementKey = QStringLiteral("WindowPlacement");
// Moves and resizes are written once they have settled.
constexpr int kPlacementSaveDelayMs = 500;

// A ring around the focused control, drawn on top of the window and
// transparent to the mouse. It lies in the gap between controls.
class FocusRing : public QWidget {
 public:
  static constexpr int kGap = 1, kPen = 2;
  explicit FocusRing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FocusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QPen pen(QColor(0, 90, 200), kPen);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(kPen / 2.0, kPen / 2.0, -kPen / 2.0, -kPen / 2.0));
  }
};

// Keys, focus and the result list's mouse events reach Form1::WindowEvent
// through this filter, apart from the window's hover and row-move filter.
class EventHook : public QObject {
 public:
  EventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> handle)
      : QObject(parent), handle_(std::move(handle)) {}
  bool eventFilter(QObject* watched, QEvent* event) override { return handle_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> handle_;
};

// The settings keys under which the windows that open beside the main
// window keep their places.
QString SideWindowKey(const QWidget* window) {
  const QString name = window->objectName();
  if (name == QStringLiteral("HitLinesPane")) return QStringLiteral("HitPaneGeometry");
  if (name == QStringLiteral("PhraseSummaryDialog")) return QStringLiteral("PhraseSummaryGeometry");
  if (name == QStringLiteral("FilesWithoutHitsDialog")) return QStringLiteral("FilesWithoutHitsGeometry");
  return name + QStringLiteral("Geometry");
}

// Looks after a window that opens beside the main window: Escape closes it,
// and its place is written once moves and resizes have settled and when it
// closes (the process may end with it open).
class SideWindowKeeper : public QObject {
 public:
  SideWindowKeeper(QWidget* window, QString key, QString stored)
      : QObject(window), window_(window), key_(std::move(key)), last_(std::move(stored)) {
    timer_.setSingleShot(true);
    timer_.setInterval(kPlacementSaveDelayMs);
    connect(&timer_, &QTimer::timeout, this, &SideWindowKeeper::Save);
    window->installEventFilter(this);
    // The program ends when the main window closes: a place not yet
    // written is written then.
    if (QWidget* main = window->parentWidget()) main->installEventFilter(this);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(close, &QShortcut::activated, window, &QWidget::close);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) {
      if (event->type() == QEvent::Close && timer_.isActive()) Save();
      return false;
    }
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
        if (window_->isVisible()) timer_.start();
        break;
      case QEvent::Hide:
        if (!event->spontaneous()) Save();  // closed, not minimised with the desktop
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Save() {
    timer_.stop();
    if (window_->isMinimized() || window_->isMaximized() || !window_->geometry().isValid()) return;
    const QString text = PlacementText({window_->geometry(), false});
    if (text == last_) return;
    try {
      SaveSetting(key_, text);
      last_ = text;
    } catch (const TessalyError&) {
      // A convenience, as the main window's place is: no message for it.
    }
  }

  QWidget* window_;
  QString key_;
  QString last_;
  QTimer timer_;
};

QList<QRect> AvailableScreens() {
  QList<QRect> screens;
  if (QScreen* primary = QGuiApplication::primaryScreen()) screens << primary->availableGeometry();
  for (QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) screens << s->availableGeometry();
  return screens;
}

bool IsReturn(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

// No modifier but the keypad's (Enter sits on it).
bool Plain(const QKeyEvent* key) { return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

}  // namespace

// ---------------------------------------------------------------- set-up

void Form1::SetUpWindow() {
  // Tab follows the reading order: the left side top to bottom, then the right.
  const QList<QWidget*> order{ListView1,    PushButton3,  PushButton4,  PushButton5, PushButton7,  PushButton12,
                              PushButton13, PushButton9,  PushButton10, Check4,      Check1,       Text1,
                              PushButton1,  ListView2,    PushButton2,  PushButton14, PushButton6, PushButton8,
                              PushButton17, PushButton11};
  for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  // Tab in the result table leaves it, as in the file list.
  ListView2->setTabKeyNavigation(false);
  ListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
  windowHook_ = new EventHook(this, [this](QObject* watched, QEvent* event) { return WindowEvent(watched, event); });
  for (QWidget* w : order) w->installEventFilter(windowHook_);  // keys, focus, keyboard menus
  // Double-clicks and right-clicks.
  for (QWidget* w : {ListView1->viewport(), ListView2->viewport()}) w->installEventFilter(windowHook_);

  focusMark_ = new FocusRing(this);

  auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Not in the hit pane, a tool window of this one: there Escape closes it.
  stop->setContext(Qt::WidgetWithChildrenShortcut);
  connect(stop, &QShortcut::activated, this, [this] {
    if (SearchRunning() && PushButton1->isEnabled() && PushButton1->text() == QStringLiteral("Stop"))
      PushButton1->click();
  });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, PushButton12, &QPushButton::click);

  placementTimer_ = new QTimer(this);
  placementTimer_->setSingleShot(true);
  placementTimer_->setInterval(kPlacementSaveDelayMs);
  connect(placementTimer_, &QTimer::timeout, this, &Form1::SaveWindowPlacement);
}

bool Form1::WindowEvent(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn: {
      // Keyboard navigation shows the mark, a click hides it; focus coming
      // back with the window or from a menu keeps what was.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        focusMarkWanted_ = true;
      else if (reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason)
        focusMarkWanted_ = false;
      // The focus widget is set only after its focus-in event.
      QMetaObject::invokeMethod(this, &Form1::PlaceFocusMark, Qt::QueuedConnection);
      return false;
    }
    case QEvent::FocusOut:
      QMetaObject::invokeMethod(this, &Form1::PlaceFocusMark, Qt::QueuedConnection);
      return false;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (auto* button = qobject_cast<QPushButton*>(watched); button && IsReturn(key) && Plain(key)) {
        button->click();
        return true;
      }
      // Ctrl+Return starts the search; Return alone types the line break
      // that separates phrases.
      if (watched == Text1 && IsReturn(key) && (key->modifiers() & Qt::ControlModifier)) {
        if (!SearchRunning() && PushButton1->isEnabled()) PushButton1->click();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return ResultListEvent(watched, event);
}

// ---------------------------------------------------------------- layout

void Form1::ApplyLayout() {
  const WindowLayout layout = Layout();
  for (const WindowLayout::Place& p : layout.Places(size())) {
    QWidget* parent = p.parent.isEmpty() ? static_cast<QWidget*>(this) : findChild<QWidget*>(p.parent);
    if (auto* w = parent ? parent->findChild<QWidget*>(p.control, Qt::FindDirectChildrenOnly) : nullptr)
      w->setGeometry(p.rect);
  }
  // The first columns follow their lists by the change in extra width, so a
  // column the user has widened by hand keeps what was added.
  const int extraLeft = layout.ExtraLeftWidth(size()), extraRight = layout.ExtraRightWidth(size());
  auto follow = [](QHeaderView* header, int delta) {
    if (delta != 0 && header->count() > 0)
      header->resizeSection(0, std::max(header->minimumSectionSize(), header->sectionSize(0) + delta));
  };
  follow(ListView1->header(), extraLeft - appliedExtraLeft_);
  follow(ListView2->horizontalHeader(), extraRight - appliedExtraRight_);
  appliedExtraLeft_ = extraLeft;
  appliedExtraRight_ = extraRight;
  PlaceFocusMark();
}

void Form1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyLayout();
  SchedulePlacementSave();
}

void Form1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  SchedulePlacementSave();
}

void Form1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) SchedulePlacementSave();
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placementTracked_ = true;
}

// ---------------------------------------------------------------- placement

void Form1::SchedulePlacementSave() {
  if (placementTracked_ && placementTimer_) placementTimer_->start();
}

void Form1::RestoreWindowPlacement() {
  const std::optional<WindowPlacement> stored = ParsePlacement(GetSetting(kPlacementKey, QString()));
  if (!stored) return;
  const QList<QRect> screens = AvailableScreens();
  const int titleRoom = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  setGeometry(FitOnScreens(stored->geometry, screens, minimumSize(), titleRoom));
  if (stored->maximized) setWindowState(windowState() | Qt::WindowMaximized);
  lastPlacementText_ = PlacementText(*stored);
}

void Form1::SaveWindowPlacement() {
  if (!placementTracked_ || isMinimized()) return;
  const bool maximized = isMaximized() || isFullScreen();
  const QRect normal = maximized ? normalGeometry() : geometry();
  if (!normal.isValid()) return;
  // Until something is stored, a window of the default size in its normal
  // state stores nothing: a first start leaves the store as it was, wherever
  // the desktop put the window.
  if (lastPlacementText_.isEmpty() && !maximized && size() == Layout().DefaultClientSize()) return;
  const QString text = PlacementText({normal, maximized});
  if (text == lastPlacementText_) return;
  try {
    SaveSetting(kPlacementKey, text);
    lastPlacementText_ = text;
  } catch (const TessalyError&) {
    // The geometry is a convenience: a store that cannot be written keeps
    // the old value, and no message interrupts the user for it.
  }
}

// ---------------------------------------------------------------- side windows

// The hit pane and the report windows open where they were last, when that
// place is on a screen present now; else beside the main window, clear of
// its buttons (to the right, else left, below or above).
void Form1::PlaceBesideWindow(QWidget* window) {
  const QString key = SideWindowKey(window);
  const QString text = GetSetting(key, QString());
  new SideWindowKeeper(window, key, text);
  const int titleRoom = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  const std::optional<WindowPlacement> stored = ParsePlacement(text);
  if (stored && !stored->maximized && LiesOnScreens(stored->geometry.adjusted(0, -titleRoom, 0, 0), AvailableScreens())) {
    window->setGeometry(stored->geometry);
    return;
  }
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect room = s ? s->availableGeometry() : QRect(0, 0, 1920, 1080);
  // The frame of a window not yet shown is not known: its title bar is
  // counted as the style's.
  QList<QRect> taken;  // the other side windows open now
  for (QWidget* other : {static_cast<QWidget*>(hitPane_), static_cast<QWidget*>(phraseSummary_),
                         static_cast<QWidget*>(filesWithoutHits_)})
    if (other && other != window && other->isVisible()) taken << other->frameGeometry();
  const QRect frame = PlaceBeside(frameGeometry(), window->size() + QSize(0, titleRoom), room, taken);
  window->resize(frame.width(), frame.height() - titleRoom);
  window->move(frame.topLeft());
}

// ---------------------------------------------------------------- focus mark

void Form1::PlaceFocusMark() {
  if (!focusMark_) return;
  QWidget* focused = QApplication::focusWidget();
  // Only the window's own controls carry the mark (not a list's header or
  // a box in front of the window).
  const bool ours = focused && focused->window() == this && focused != this && focused->parentWidget() &&
                    (focused->parentWidget() == this || focused->parentWidget()->parentWidget() == this) &&
                    focused->isVisible();
  if (!ours || !focusMarkWanted_) {
    focusMark_->hide();
    return;
  }
  const int grow = FocusRing::kGap + FocusRing::kPen;
  const QRect around(focused->mapTo(this, QPoint(0, 0)), focused->size());
  focusMark_->setGeometry(around.adjusted(-grow, -grow, grow, grow));
  focusMark_->raise();
  focusMark_->show();
  focusMark_->update();
}

}  // namespace tessaly
