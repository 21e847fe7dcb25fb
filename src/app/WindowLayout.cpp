#include "app/WindowLayout.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

constexpr int kClientWidth = 15960, kClientHeight = 7530;
// The two lists: their default widths set the proportion in which the
// halves share extra width.
constexpr int kFileListWidth = 7800, kResultListWidth = 7800;

// How a control follows the client size. On the left, the extra height is
// shared by the file list and the search box (a pasted list of phrases wants
// room as much as the files do); on the right the result list takes it all.
enum class Grows {
  No,          // keeps its size; moves down by the extra height
  List,        // takes its half's extra width and its share of the extra height
  Width,       // takes its half's extra width; moves down (the progress bar)
  InFrame,     // placed in its frame, which keeps its size
  AboveBox,    // keeps its size; moves down by the file list's extra height
  Box,         // the search box's frame: moves down like AboveBox, grows by the box's share
  InBox,       // the search box in it: grows by the box's share
};

struct Designed {
  const char* control;
  const char* parent;
  int left, top, width, height;  // twips
  bool rightHalf;
  Grows grows;
};

// The designer's layout, in twips: left, top, width, height.
constexpr Designed kLayout[] = {
    {"ListView1", "", 120, 120, 7800, 1815, false, Grows::List},
    {"PushButton3", "", 120, 2020, 3840, 405, false, Grows::AboveBox},
    {"PushButton4", "", 4080, 2020, 3840, 405, false, Grows::AboveBox},
    {"PushButton5", "", 120, 2530, 3840, 405, false, Grows::AboveBox},
    {"PushButton7", "", 4080, 2530, 3840, 405, false, Grows::AboveBox},
    {"PushButton12", "", 120, 3040, 3840, 405, false, Grows::AboveBox},
    {"PushButton13", "", 4080, 3040, 3840, 405, false, Grows::AboveBox},
    {"PushButton9", "", 120, 3550, 3840, 405, false, Grows::AboveBox},
    {"PushButton10", "", 4080, 3550, 3840, 405, false, Grows::AboveBox},
    {"Frame1", "", 120, 4020, 7800, 705, false, Grows::AboveBox},
    {"Check4", "Frame1", 240, 300, 1335, 255, false, Grows::InFrame},
    {"Frame3", "", 120, 4815, 7800, 705, false, Grows::AboveBox},
    {"Check1", "Frame3", 240, 300, 6255, 255, false, Grows::InFrame},
    {"Frame2", "", 120, 5580, 7800, 1335, false, Grows::Box},
    {"Text1", "Frame2", 240, 300, 7320, 885, false, Grows::InBox},
    {"PushButton1", "", 120, 7020, 7800, 405, false, Grows::No},
    {"ListView2", "", 8040, 120, 7800, 5270, true, Grows::List},
    {"PushButton2", "", 8040, 5475, 3840, 405, true, Grows::No},
    {"PushButton14", "", 12000, 5475, 3840, 405, true, Grows::No},
    {"PushButton6", "", 8040, 5985, 3840, 405, true, Grows::No},
    {"PushButton8", "", 12000, 5985, 3840, 405, true, Grows::No},
    {"PushButton17", "", 8040, 6495, 3840, 405, true, Grows::No},
    {"PushButton11", "", 12000, 6495, 3840, 405, true, Grows::No},
    {"ProgressBar1", "", 8040, 7020, 7800, 405, true, Grows::Width},
};

}  // namespace

int WindowLayout::Twips(int twips) const { return int(std::lround(twips * dpi_ / 1440.0)); }

QSize WindowLayout::DefaultClientSize() const { return {Twips(kClientWidth), Twips(kClientHeight)}; }

int WindowLayout::ExtraLeftWidth(const QSize& client) const {
  const int extra = std::max(0, client.width() - DefaultClientSize().width());
  return int(std::lround(double(extra) * kFileListWidth / (kFileListWidth + kResultListWidth)));
}

int WindowLayout::ExtraRightWidth(const QSize& client) const {
  return std::max(0, client.width() - DefaultClientSize().width()) - ExtraLeftWidth(client);
}

int WindowLayout::ExtraBoxHeight(const QSize& client) const {
  return std::max(0, client.height() - DefaultClientSize().height()) / 2;
}

QList<WindowLayout::Place> WindowLayout::Places(const QSize& client) const {
  const int extraLeft = ExtraLeftWidth(client), extraRight = ExtraRightWidth(client);
  const int extraHeight = std::max(0, client.height() - DefaultClientSize().height());
  const int extraBox = ExtraBoxHeight(client), extraFiles = extraHeight - extraBox;
  QList<Place> places;
  for (const Designed& d : kLayout) {
    // Each pixel value is converted on its own, as the designer's twips are,
    // so the default size gives exactly the designer's places.
    QRect r(Twips(d.left), Twips(d.top), Twips(d.width), Twips(d.height));
    const int extraWidth = d.rightHalf ? extraRight : extraLeft;
    if (d.rightHalf) r.translate(extraLeft, 0);
    switch (d.grows) {
      case Grows::List:
        r.setWidth(r.width() + extraWidth);
        r.setHeight(r.height() + (d.rightHalf ? extraHeight : extraFiles));
        break;
      case Grows::Width:
        r.setWidth(r.width() + extraWidth);
        r.translate(0, extraHeight);
        break;
      case Grows::No:
        r.translate(0, extraHeight);
        break;
      case Grows::InFrame:
        break;
      case Grows::AboveBox:
        r.translate(0, extraFiles);
        break;
      case Grows::Box:
        r.translate(0, extraFiles);
        r.setHeight(r.height() + extraBox);
        break;
      case Grows::InBox:
        r.setHeight(r.height() + extraBox);
        break;
    }
    places.push_back({QString::fromLatin1(d.control), QString::fromLatin1(d.parent), r});
  }
  return places;
}

QRect WindowLayout::PlaceOf(const QString& control, const QSize& client) const {
  for (const Place& p : Places(client))
    if (p.control == control) return p.rect;
  return {};
}

// ---------------------------------------------------------------- placement

QString PlacementText(const WindowPlacement& placement) {
  const QRect& g = placement.geometry;
  return QStringLiteral("%1,%2,%3,%4,%5")
      .arg(g.x())
      .arg(g.y())
      .arg(g.width())
      .arg(g.height())
      .arg(placement.maximized ? 1 : 0);
}

std::optional<WindowPlacement> ParsePlacement(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 5) return std::nullopt;
  int v[5];
  for (int i = 0; i < 5; ++i) {
    bool ok = false;
    v[i] = parts[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  // Sizes beyond any screen (or an overflow of left + width) are not a
  // geometry this program wrote.
  constexpr int kLimit = 1 << 20;
  if (v[2] <= 0 || v[3] <= 0 || v[2] > kLimit || v[3] > kLimit || std::abs(v[0]) > kLimit ||
      std::abs(v[1]) > kLimit || (v[4] != 0 && v[4] != 1))
    return std::nullopt;
  return WindowPlacement{QRect(v[0], v[1], v[2], v[3]), v[4] == 1};
}

QRect FitOnScreens(const QRect& wanted, const QList<QRect>& screens, const QSize& minimum, int titleRoom) {
  QRect r(wanted.topLeft(), wanted.size().expandedTo(minimum));
  if (screens.isEmpty()) return r;
  // The window with its title bar must lie on one screen.
  const auto withTitle = [&](const QRect& client) { return client.adjusted(0, -titleRoom, 0, 0); };
  for (const QRect& s : screens)
    if (s.contains(withTitle(r))) return r;
  // The screen it overlaps most, else the first.
  QRect target = screens.front();
  qint64 best = 0;
  for (const QRect& s : screens) {
    const QRect common = s.intersected(withTitle(r));
    const qint64 area = qint64(common.width()) * common.height();
    if (area > best) {
      best = area;
      target = s;
    }
  }
  const QRect room = target.adjusted(0, titleRoom, 0, 0);
  r.setSize(r.size().boundedTo(room.size()).expandedTo(minimum));
  // Within the room, or at its top left when it is still larger.
  const int left = std::max(room.left(), std::min(r.left(), room.right() + 1 - r.width()));
  const int top = std::max(room.top(), std::min(r.top(), room.bottom() + 1 - r.height()));
  r.moveTo(left, top);
  return r;
}

QRect PlaceBeside(const QRect& main, const QSize& size, const QRect& room, const QList<QRect>& taken, int gap) {
  const QSize fit = size.boundedTo(room.size());
  const auto free = [&](const QRect& r) {
    return room.contains(r) && !r.intersects(main) &&
           std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return r.intersects(t); });
  };
  // Each side in turn: aligned with the main window's top or left edge, or
  // else just past a window already open there.
  const QRect sides[] = {
      QRect(QPoint(main.right() + 1 + gap, main.top()), fit),
      QRect(QPoint(main.left() - gap - fit.width(), main.top()), fit),
      QRect(QPoint(main.left(), main.bottom() + 1 + gap), fit),
      QRect(QPoint(main.left(), main.top() - gap - fit.height()), fit),
  };
  for (int side = 0; side < 4; ++side) {
    const bool beside = side < 2;  // right or left: slides down; below or above: slides right
    QRect r = sides[side];
    if (free(r)) return r;
    for (const QRect& t : taken) {
      r = sides[side];
      if (beside)
        r.moveTop(t.bottom() + 1 + gap);
      else
        r.moveLeft(t.right() + 1 + gap);
      if (free(r)) return r;
    }
  }
  // No side has room enough: the one that has most of what it needs, moved
  // onto the screen.
  const int space[] = {room.right() - main.right() - gap, main.left() - gap - room.left(),
                       room.bottom() - main.bottom() - gap, main.top() - gap - room.top()};
  const int needs[] = {fit.width(), fit.width(), fit.height(), fit.height()};
  int chosen = 0;
  double best = -1;
  for (int side = 0; side < 4; ++side) {
    const double share = double(std::max(0, space[side])) / std::max(1, needs[side]);
    if (share > best) {
      best = share;
      chosen = side;
    }
  }
  QRect r = sides[chosen];
  r.moveLeft(std::max(room.left(), std::min(r.left(), room.right() + 1 - r.width())));
  r.moveTop(std::max(room.top(), std::min(r.top(), room.bottom() + 1 - r.height())));
  return r;
}

bool LiesOnScreens(const QRect& frame, const QList<QRect>& screens) {
  if (!frame.isValid()) return false;
  return std::any_of(screens.begin(), screens.end(), [&](const QRect& s) { return s.contains(frame); });
}

}  // namespace tessaly
