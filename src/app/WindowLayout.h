#pragma once
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace tessaly {

// The main window's geometry as a pure function of its client size.
//
// At the default client size (15960 x 7530 twips) every control stands where
// the window's designer put it, converted to pixels at the given dpi. A larger
// window gives its extra room to the two lists: the extra width is shared by
// the left (file) and right (result) halves in the proportion of the lists'
// widths, the extra height goes to the result list on the right and is
// shared by the file list and the search box on the left. Everything else
// keeps its size and stays below the list it serves, on the left edge of its
// half; the progress bar widens with the result half. Below the default size nothing
// shrinks (the window's minimum is the default size).
class WindowLayout {
 public:
  struct Place {
    QString control;  // object name
    QString parent;   // "" for the window, else the frame that holds it
    QRect rect;       // in the parent's coordinates, pixels
  };

  explicit WindowLayout(double dpi) : dpi_(dpi) {}

  // Pixels for a length in twips at this layout's dpi.
  int Twips(int twips) const;
  QSize DefaultClientSize() const;
  // Every control's place for a client of this size.
  QList<Place> Places(const QSize& client) const;
  // The place of one control (empty rect for an unknown name).
  QRect PlaceOf(const QString& control, const QSize& client) const;
  // Extra width given to the file list (left) and the result list (right)
  // over their default widths; their first columns widen by as much.
  int ExtraLeftWidth(const QSize& client) const;
  int ExtraRightWidth(const QSize& client) const;
  // Extra height given to the search box (and its frame); the file list
  // takes the rest of the extra height.
  int ExtraBoxHeight(const QSize& client) const;

 private:
  double dpi_;
};

// Size, place and maximised state of the window, as kept in the settings
// store under a key of its own: "left,top,width,height,maximised" in pixels
// of the desktop (the normal geometry of the client area, also while
// maximised).
struct WindowPlacement {
  QRect geometry;
  bool maximized = false;
};

QString PlacementText(const WindowPlacement& placement);
// Nothing for a text that is not exactly five whole numbers with a
// positive size and a maximised flag of 0 or 1.
std::optional<WindowPlacement> ParsePlacement(const QString& text);

// The client rectangle to show: at least `minimum` in size, and wholly on
// one of the screens' available areas (`titleRoom` pixels above it kept free
// for the window's title bar). A rectangle that fits a screen stays as it is;
// any other is pulled onto the screen it overlaps most (the first screen when
// it overlaps none), shrunk to that screen where needed but never below
// `minimum`.
QRect FitOnScreens(const QRect& wanted, const QList<QRect>& screens, const QSize& minimum, int titleRoom);

// Where a window whose frame has size `size` opens beside the main window's
// frame `main`, so that it covers none of the main window's controls nor the
// windows already open (`taken`): to its right when the available area
// `room` has space there, else to its left, else below, else above, `gap`
// pixels apart, aligned with the main window's top or left edge or just past
// a window already open on that side. When no side has space, the side with
// the most room; the result is always moved (and if need be shrunk) into
// `room`.
QRect PlaceBeside(const QRect& main, const QSize& size, const QRect& room, const QList<QRect>& taken = {},
                  int gap = 8);

// Whether a remembered window frame lies wholly on the available area of one
// of the screens present now (and can be restored as it was).
bool LiesOnScreens(const QRect& frame, const QList<QRect>& screens);

}  // namespace tessaly
