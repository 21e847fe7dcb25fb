#include <gtest/gtest.h>

#include <QFile>

#include "app/ShellRules.h"
#include "filelist/FileListModel.h"

// Rules of the window's shell that need no window: the home page draw, the
// pointer files' hot spot, the row move and its edge scrolling, the help text.
using namespace tessaly;

TEST(HomePageDraw, OpensOnlyWhenTheDrawGivesSeven) {
  const std::pair<double, bool> cases[] = {{0.0, false},  {0.0599, false}, {0.06, true},
                                           {0.0699, true}, {0.07, false},   {0.9999, false}};
  for (const auto& [r, hits] : cases) EXPECT_EQ(HomePageDrawHits(r), hits) << r;
}

TEST(CursorHotSpot, ReadFromCursorFilesOnly) {
  QFile hand(QStringLiteral(TESSALY_SOURCE_DIR "/resources/HAND-M.CUR"));
  ASSERT_TRUE(hand.open(QIODevice::ReadOnly));
  EXPECT_EQ(CursorHotSpot(hand.readAll()), QPoint(10, 2));  // the fingertip
  QFile drag(QStringLiteral(TESSALY_SOURCE_DIR "/resources/drag.ico"));
  ASSERT_TRUE(drag.open(QIODevice::ReadOnly));
  EXPECT_EQ(CursorHotSpot(drag.readAll()), QPoint(-1, -1));  // an icon: its centre
  EXPECT_EQ(CursorHotSpot(QByteArray("\0\0\2\0", 4)), QPoint(-1, -1));
  EXPECT_EQ(CursorHotSpot(QByteArray(64, 'x')), QPoint(-1, -1));
}

struct MoveCase {
  const char* name;
  QStringList rows;
  int moving, hover;
  QStringList after;
  int movingAfter;
};

class MoveRowAlongTable : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveRowAlongTable, PathTravelsOnePlacePerRowCrossed) {
  const MoveCase& c = GetParam();
  FileListModel list;
  list.AppendRows(c.rows);
  EXPECT_EQ(MoveRowAlong(list, c.moving, c.hover), c.movingAfter);
  EXPECT_EQ(list.Paths(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoveRowAlongTable,
    ::testing::Values(
        MoveCase{"DownOne", {"a", "b", "c"}, 0, 1, {"b", "a", "c"}, 1},
        MoveCase{"UpOne", {"a", "b", "c"}, 2, 1, {"a", "c", "b"}, 1},
        // A pointer that jumps rows still moves the path one place per row.
        MoveCase{"DownAcrossTwo", {"a", "b", "c", "d"}, 0, 2, {"b", "c", "a", "d"}, 2},
        MoveCase{"UpAcrossThree", {"a", "b", "c", "d"}, 3, 0, {"d", "a", "b", "c"}, 0},
        MoveCase{"OnItself", {"a", "b"}, 1, 1, {"a", "b"}, 1},
        MoveCase{"SameTextNeverTrades", {"a", "a"}, 0, 1, {"a", "a"}, 0},
        MoveCase{"SameTextIsPassedOver", {"a", "a", "b"}, 0, 2, {"b", "a", "a"}, 2},
        MoveCase{"MovingRowGone", {"a", "b"}, 2, 0, {"a", "b"}, 2},
        MoveCase{"HoverOutside", {"a", "b"}, 0, -1, {"a", "b"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EdgeScrollRow, DecidedByThePlaceWithinTheList) {
  struct Case {
    int y, height, hover, count, expected;
  };
  const Case cases[] = {
      {0, 100, 3, 10, 2},    {24, 100, 3, 10, 2},  // top quarter: the row above
      {25, 100, 3, 10, -1},  {74, 100, 3, 10, -1},  // middle: nothing
      {75, 100, 3, 10, 4},   {99, 100, 3, 10, 4},  // bottom quarter: the row below
      {5, 100, 0, 10, -1},   {95, 100, 9, 10, -1},  // no row there
  };
  for (const Case& c : cases)
    EXPECT_EQ(EdgeScrollRow(c.y, c.height, c.hover, c.count), c.expected) << "y " << c.y << " hover " << c.hover;
}

TEST(HelpText, NamesTheContactPage) {
  EXPECT_EQ(HelpText(), QStringLiteral("Questions? Please contact Team Quarnel at https://quarnel.example/contact"));
}
