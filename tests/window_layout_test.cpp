// The window's layout as a function of its size, and the remembered
// placement: pure geometry.
#include <gtest/gtest.h>

#include <QHash>

#include "app/WindowLayout.h"

using namespace tessaly;

namespace {

// One control's rectangle in the designer's twips. For a control inside a frame, the rectangle is
// relative to that frame.
struct Twips {
  const char* control;
  int left, top, width, height;
};

// The designer's table (twips), the check boxes and the search box relative
// to their frames.
constexpr Twips kDesigned[] = {
    {"ListView1", 120, 120, 7800, 1815},     {"PushButton3", 120, 2020, 3840, 405},
    {"PushButton4", 4080, 2020, 3840, 405},  {"PushButton5", 120, 2530, 3840, 405},
    {"PushButton7", 4080, 2530, 3840, 405},  {"PushButton12", 120, 3040, 3840, 405},
    {"PushButton13", 4080, 3040, 3840, 405}, {"PushButton9", 120, 3550, 3840, 405},
    {"PushButton10", 4080, 3550, 3840, 405}, {"Frame1", 120, 4020, 7800, 705},
    {"Check4", 240, 300, 1335, 255},         {"Frame3", 120, 4815, 7800, 705},
    {"Check1", 240, 300, 6255, 255},         {"Frame2", 120, 5580, 7800, 1335},
    {"Text1", 240, 300, 7320, 885},          {"PushButton1", 120, 7020, 7800, 405},
    {"ListView2", 8040, 120, 7800, 5270},    {"PushButton2", 8040, 5475, 3840, 405},
    {"PushButton14", 12000, 5475, 3840, 405}, {"PushButton6", 8040, 5985, 3840, 405},
    {"PushButton8", 12000, 5985, 3840, 405}, {"PushButton17", 8040, 6495, 3840, 405},
    {"PushButton11", 12000, 6495, 3840, 405}, {"ProgressBar1", 8040, 7020, 7800, 405},
};

// Keys the places by control name so a test can look each one up; when a name repeats, the last
// place wins.
QHash<QString, WindowLayout::Place> ByName(const QList<WindowLayout::Place>& places) {
  QHash<QString, WindowLayout::Place> out;
  for (const auto& p : places) out.insert(p.control, p);
  return out;
}

}  // namespace

// px turns twips into pixels at 1440 twips per inch, rounded. At 96 dpi the default client size of
// 15960 x 7530 twips becomes 1064 x 502 pixels, and at 144 dpi it becomes 1596 x 753.
TEST(WindowLayout, DefaultSizeIsTheDesignersTableAtEveryDpi) {
  for (const double dpi : {96.0, 120.0, 144.0, 192.0}) {
    const WindowLayout layout(dpi);
    const auto px = [&](int twips) { return qRound(twips * dpi / 1440.0); };
    EXPECT_EQ(layout.DefaultClientSize(), QSize(px(15960), px(7530)));
    const auto places = ByName(layout.Places(layout.DefaultClientSize()));
    // Comparing the hash's size checks for one entry per designed control, since ByName would
    // merge any duplicate names.
    ASSERT_EQ(places.size(), int(std::size(kDesigned)));
    for (const Twips& t : kDesigned)
      EXPECT_EQ(places.value(QString::fromLatin1(t.control)).rect,
                QRect(px(t.left), px(t.top), px(t.width), px(t.height)))
          << t.control << " at " << dpi;
    // A window smaller than the default keeps the default places.
    EXPECT_EQ(layout.Places(QSize(200, 100)).front().rect, places.value(QStringLiteral("ListView1")).rect);
    // At the default size there is no extra width for either half to share.
    EXPECT_EQ(layout.ExtraLeftWidth(layout.DefaultClientSize()), 0);
    EXPECT_EQ(layout.ExtraRightWidth(layout.DefaultClientSize()), 0);
  }
}

// Each client is larger than the default in at least one direction, at two dpi values. Growing by
// a single pixel tests the smallest possible shares.
TEST(WindowLayout, LargerWindowsGiveTheRoomToTheListsAndNothingOverlaps) {
  for (const double dpi : {96.0, 144.0}) {
    const WindowLayout layout(dpi);
    const QSize base = layout.DefaultClientSize();
    const auto before = ByName(layout.Places(base));
    for (const QSize client : {base + QSize(1, 1), base + QSize(1, 0), QSize(1600, 1000), QSize(1920, 1057),
                               QSize(base.width(), 1400), QSize(3001, base.height() + 3)}) {
      SCOPED_TRACE(QStringLiteral("%1 x %2 at %3 dpi").arg(client.width()).arg(client.height()).arg(dpi).toStdString());
      const QList<WindowLayout::Place> list = layout.Places(client);
      const auto places = ByName(list);
      // dx and dy are what the window gained over the default size.
      const int dx = client.width() - base.width(), dy = client.height() - base.height();
      const int extraLeft = layout.ExtraLeftWidth(client), extraRight = layout.ExtraRightWidth(client);
      // The two halves split dx. At 96 dpi a client 1600 wide gives dx = 536, 268 each; a client
      // 3001 wide gives 1937, split as 968 and 969.
      EXPECT_EQ(extraLeft + extraRight, dx);
      EXPECT_LE(std::abs(extraLeft - extraRight), 1);  // equal lists share equally

      const QRect files = places.value(QStringLiteral("ListView1")).rect;
      const QRect results = places.value(QStringLiteral("ListView2")).rect;
      // On the left the file list and the search box share the extra height.
      const int box = layout.ExtraBoxHeight(client);
      // Integer halving: at 96 dpi a height of 1057 gives dy = 555, so the search box gets 277 and
      // the file list gets the other 278.
      EXPECT_EQ(box, dy / 2);
      EXPECT_EQ(files.size(), before.value(QStringLiteral("ListView1")).rect.size() + QSize(extraLeft, dy - box));
      EXPECT_EQ(places.value(QStringLiteral("Frame2")).rect.size(),
                before.value(QStringLiteral("Frame2")).rect.size() + QSize(0, box));
      EXPECT_EQ(places.value(QStringLiteral("Text1")).rect, before.value(QStringLiteral("Text1")).rect.adjusted(0, 0, 0, box));
      // The gap between the search frame and the start button stays as designed, so the button
      // moves down by box.
      EXPECT_EQ(places.value(QStringLiteral("PushButton1")).rect.top() - places.value(QStringLiteral("Frame2")).rect.bottom(),
                before.value(QStringLiteral("PushButton1")).rect.top() - before.value(QStringLiteral("Frame2")).rect.bottom());
      // The result list takes all of dy, plus the right half's extra width.
      EXPECT_EQ(results.size(), before.value(QStringLiteral("ListView2")).rect.size() + QSize(extraRight, dy));
      const QRect bar = places.value(QStringLiteral("ProgressBar1")).rect;
      EXPECT_EQ(bar.left(), results.left());
      EXPECT_EQ(bar.width(), results.width());
      // The margins to the window's edges stay as designed.
      EXPECT_EQ(client.width() - 1 - results.right(), base.width() - 1 - before.value(QStringLiteral("ListView2")).rect.right());
      EXPECT_EQ(client.height() - 1 - bar.bottom(), base.height() - 1 - before.value(QStringLiteral("ProgressBar1")).rect.bottom());

      for (const auto& p : list) {
        const QRect r = p.rect;
        // Frame children are compared in the frame's own coordinates, so the bounding rect starts
        // at the origin and has the frame's size.
        if (!p.parent.isEmpty()) {  // in a frame, which keeps its size (the search box grows, checked above)
          if (p.control != QStringLiteral("Text1")) {
            EXPECT_EQ(r, before.value(p.control).rect) << p.control.toStdString();
          }
          EXPECT_TRUE(QRect(QPoint(), places.value(p.parent).rect.size()).contains(r)) << p.control.toStdString();
          continue;
        }
        EXPECT_TRUE(QRect(QPoint(), client).contains(r)) << p.control.toStdString();
        const bool isList = p.control.startsWith(QStringLiteral("ListView"));
        // Only the lists, the progress bar and the search frame may change size.
        if (!isList && p.control != QStringLiteral("ProgressBar1") && p.control != QStringLiteral("Frame2")) {
          EXPECT_EQ(r.size(), before.value(p.control).rect.size()) << p.control.toStdString();
        }
        // Beside the list it serves: below it, within its half.
        const bool right = r.left() >= results.left();
        if (!isList) {
          EXPECT_GT(r.top(), (right ? results : files).bottom()) << p.control.toStdString();
          if (!right) {
            EXPECT_LT(r.right(), results.left()) << p.control.toStdString();
          }
        }
        // Only top-level controls are checked in pairs, because the rects of frame children are in
        // frame coordinates.
        for (const auto& q : list) {
          if (q.parent.isEmpty() && q.control != p.control) {
            EXPECT_FALSE(r.intersects(q.rect)) << p.control.toStdString() << " overlaps " << q.control.toStdString();
          }
        }
      }
    }
  }
}

// PlacementText joins left, top, width, height and a 1 or 0 for maximized with commas, and
// ParsePlacement reads that text back.
TEST(WindowPlacement, TextRoundTripAndUnreadableValues) {
  const WindowPlacement p{QRect(-40, 25, 1600, 1000), true};
  EXPECT_EQ(PlacementText(p), QStringLiteral("-40,25,1600,1000,1"));
  const auto back = ParsePlacement(PlacementText(p));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->geometry, p.geometry);
  EXPECT_TRUE(back->maximized);
  // Rejected: an empty value, a wrong field count, a zero or negative size, a flag other than 0 or
  // 1, a fraction, an empty or suffixed field, a value too large for int, and a width that passes
  // the int range when added to a left of 1.
  for (const char* bad : {"", "garbage", "1,2,3,4", "1,2,3,4,0,5", "1,2,0,500,0", "1,2,500,-3,0", "1,2,500,300,2",
                          "1.5,2,500,300,0", "1,2,500,300,", "1, 2,500,300,0x", "@ByteArray(\x01\xd9\xd0\xcb)",
                          "99999999999,2,500,300,0", "1,2,2147483647,300,0"})
    EXPECT_FALSE(ParsePlacement(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(WindowPlacement, APlaceOffTheScreensIsPulledBackOntoOne) {
  const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
  const QSize minimum(1064, 502);
  constexpr int title = 30;
  struct Case {
    const char* name;
    QRect wanted, expected;
  };
  // Off the right of every screen, the 1200-wide window lands at the first screen's right edge, at
  // 1920 - 1200 = 720. A top above the screen moves to title, 30. On the second screen, 1900 x
  // 1200 is cut to 1280 x (1024 - 30) = 1280 x 994, 30 down. In the last check, 98 is 600 - 502:
  // the minimum-size window sits at the screen's left and bottom.
  const Case cases[] = {
      {"fits the first screen", {100, 80, 1300, 700}, {100, 80, 1300, 700}},
      {"fits the second screen", {2000, 100, 1100, 600}, {2000, 100, 1100, 600}},
      {"off to the right of every screen: the first screen", {5000, 300, 1200, 600}, {720, 300, 1200, 600}},
      {"off above: the title bar stays reachable", {300, -500, 1200, 600}, {300, 30, 1200, 600}},
      {"far off, overlapping none: the first screen", {-9000, -9000, 1200, 600}, {0, 30, 1200, 600}},
      {"straddling, mostly on the first", {1000, 100, 1200, 600}, {720, 100, 1200, 600}},
      {"larger than its screen: shrunk to it", {1950, 40, 1900, 1200}, {1920, 30, 1280, 994}},
      {"smaller than the minimum: grown to it", {100, 100, 300, 200}, {100, 100, 1064, 502}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitOnScreens(c.wanted, screens, minimum, title), c.expected) << c.name;
  // A screen smaller than the minimum: the minimum wins, at the screen's corner.
  EXPECT_EQ(FitOnScreens(QRect(500, 500, 1064, 502), {QRect(0, 0, 800, 600)}, minimum, title),
            QRect(0, 98, 1064, 502));
}

// A window opened beside the main one covers none of it while any side of
// the screen has room: right first, then left, below, above; always on the
// screen.
TEST(SideWindow, OpensBesideTheMainWindowWhereTheScreenHasRoom) {
  // The cases are laid out so that each side in turn is the first with room; windows keep a gap of
  // 8.
  const QRect screen(0, 0, 1920, 1040);
  const QSize size(760, 330);
  struct Case {
    const char* name;
    QRect main;
    QPoint at;
  };
  // Right fits since 1108 + 760 is at most 1920. In the left case 1908 + 760 passes 1920, so the
  // window goes to 1000 - 8 - 760 = 232. Below: neither side fits, and 588 + 330 is at most 1040.
  // Above: 1038 + 330 passes 1040, so the window goes to 600 - 8 - 330 = 262.
  const Case cases[] = {
      {"right", QRect(100, 50, 1000, 530), QPoint(100 + 1000 + 8, 50)},
      {"left", QRect(1000, 50, 900, 530), QPoint(1000 - 8 - 760, 50)},
      {"below", QRect(100, 50, 1700, 530), QPoint(100, 50 + 530 + 8)},
      {"above", QRect(100, 600, 1700, 430), QPoint(100, 600 - 8 - 330)},
      // Right and left have no room, below a little: there, pulled up onto the screen.
      {"most room, on screen", QRect(20, 20, 1880, 900), QPoint(20, 1040 - 330)},
  };
  for (const Case& c : cases) {
    const QRect r = PlaceBeside(c.main, size, screen);
    EXPECT_EQ(r, QRect(c.at, size)) << c.name;
    EXPECT_TRUE(screen.contains(r)) << c.name;
    // The last case is exempt because its top at 710 lies above the main window's bottom at 919,
    // so it overlaps.
    if (QString::fromLatin1(c.name) != QStringLiteral("most room, on screen")) {
      EXPECT_FALSE(r.intersects(c.main)) << c.name;
    }
  }
  // A second screen to the right: the room is the main window's screen's.
  const QRect second(1920, 0, 1280, 1024);
  // Only the screen passed in supplies room, even with the other screen to its left.
  const QRect onSecond = PlaceBeside(QRect(2000, 40, 1000, 500), size, second);
  EXPECT_TRUE(second.contains(onSecond));
  // A window already open on the right: the next one goes below it there,
  // and one that fits nowhere beside them goes below the main window.
  const QRect main(0, 0, 1064, 530);
  // pane goes right of main, at 1072, 0. summary goes under pane at 329 + 1 + 8 = 338. files finds
  // no room on that side and goes below main, at 530 + 8 = 538.
  const QRect pane = PlaceBeside(main, size, screen);
  const QRect summary = PlaceBeside(main, QSize(560, 450), screen, {pane});
  EXPECT_EQ(summary, QRect(QPoint(pane.left(), pane.bottom() + 1 + 8), QSize(560, 450)));
  const QRect files = PlaceBeside(main, QSize(640, 480), screen, {pane, summary});
  EXPECT_EQ(files, QRect(QPoint(0, 530 + 8), QSize(640, 480)));
  // Larger than the screen: shrunk to it.
  EXPECT_EQ(PlaceBeside(QRect(0, 0, 400, 300), QSize(3000, 2000), screen), screen);
}

// A remembered rect counts only when a single screen holds all of it; the first screen ends at x
// 1919 and the second at 3199.
TEST(SideWindow, ARememberedPlaceIsUsedOnlyOnAScreenPresentNow) {
  const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
  EXPECT_TRUE(LiesOnScreens(QRect(1200, 100, 700, 300), screens));
  EXPECT_TRUE(LiesOnScreens(QRect(2000, 100, 700, 300), screens));
  EXPECT_FALSE(LiesOnScreens(QRect(1800, 100, 700, 300), screens));  // across both
  EXPECT_FALSE(LiesOnScreens(QRect(3300, 100, 700, 300), screens));  // a screen gone
  EXPECT_FALSE(LiesOnScreens(QRect(100, -50, 700, 300), screens));
  // An empty rect lies on no screen.
  EXPECT_FALSE(LiesOnScreens(QRect(), screens));
}
