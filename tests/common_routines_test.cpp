/*
 * Checks the shared path and name helpers. A table of paths is run through NormalizePathWith,
 * first under backslash rules and then, with every backslash turned into a slash, under slash
 * rules; NormalizePath must give the same result as the slash rules. Further cases cover
 * FileNameOfPath, how SetAppTitle cuts at blanks, and PathExists on files, folders, missing paths
 * and bad names.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/Main.h"
#include "support/TestEnv.h"

using namespace tessaly;

// One table row. name becomes the test's suffix. in is written with backslashes and serves both
// rule sets.
struct NormalizeCase {
  const char* name;
  const char* in;
  const char* windows;  // "\" separator, network paths keep two leading
  const char* linux;    // the same path written with "/", one leading
};

class NormalizePathTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizePathTest, WindowsAndLinuxRules) {
  const NormalizeCase& c = GetParam();
  const QString in = QString::fromUtf8(c.in);
  // The row strings use C escapes, so "C:\\a\\\\\\b" is C:\a\\\b. Under these rules a run of two
  // inside becomes one, while runs of three or four become two, and a single leading separator
  // widens to two.
  EXPECT_EQ(NormalizePathWith(in, u'\\', true), QString::fromUtf8(c.windows));
  // The slash side receives the same runs of separators, only with the other character, so both
  // rule sets are measured on identical shapes.
  QString slashed = in;
  slashed.replace(u'\\', u'/');
  EXPECT_EQ(NormalizePathWith(slashed, u'/', false), QString::fromUtf8(c.linux));
  EXPECT_EQ(NormalizePath(slashed), QString::fromUtf8(c.linux));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizePathTest,
    ::testing::Values(
        NormalizeCase{"DoubledEverywhere", "C:\\\\a\\\\b\\\\c.txt", "C:\\a\\b\\c.txt", "C:/a/b/c.txt"},
        NormalizeCase{"ThreeBecomeTwo", "C:\\a\\\\\\b", "C:\\a\\\\b", "C:/a//b"},
        NormalizeCase{"FourBecomeTwo", "C:\\a\\\\\\\\b", "C:\\a\\\\b", "C:/a//b"},
        NormalizeCase{"OneLeadingSeparator", "\\server\\share", "\\\\server\\share", "/server/share"},
        NormalizeCase{"FourLeadingDoubledInside", "\\\\\\\\srv\\\\share\\\\f", "\\\\srv\\share\\f", "/srv/share/f"},
        NormalizeCase{"OnlyOneSeparator", "\\", "\\\\", "/"},
        NormalizeCase{"Empty", "", "", ""},
        NormalizeCase{"Unchanged", "C:\\a\\b.txt", "C:\\a\\b.txt", "C:/a/b.txt"},
        NormalizeCase{"RootJoin", "C:\\\\name.txt", "C:\\name.txt", "C:/name.txt"},
        NormalizeCase{"LinuxRootJoin", "\\\\name", "\\\\name", "/name"},
        NormalizeCase{"NonAscii", "D:\\\\Ünïcødé\\\\файл.txt", "D:\\Ünïcødé\\файл.txt", "D:/Ünïcødé/файл.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// A path that ends in a separator has nothing after it, so an empty QString is expected rather
// than the last folder.
TEST(FileNameOfPath, PartAfterLastSeparator) {
  EXPECT_EQ(FileNameOfPath(QStringLiteral("/a/b/c.txt")), QStringLiteral("c.txt"));
  EXPECT_EQ(FileNameOfPath(QStringLiteral("plain.txt")), QStringLiteral("plain.txt"));
  EXPECT_EQ(FileNameOfPath(QStringLiteral("/a/b/")), QString());
}

TEST(SetAppTitle, CutsAtLastBlankUntilShortEnough) {
  EXPECT_EQ(SetAppTitle(QStringLiteral("Tessaly")), QStringLiteral("Tessaly"));  // no blank: itself
  // A blank is present, so the trailing word and its blank are expected to be dropped.
  EXPECT_EQ(SetAppTitle(QStringLiteral("Abcdefghi Abcdefghij")), QStringLiteral("Abcdefghi"));
  // 45 characters, last word of 6 letters: one cut gives 38.
  const QString name45 = QString(38, u'a') + QStringLiteral(" bcdefg");
  // Guards the arithmetic behind the cut: 38 letters, one blank and 6 letters.
  ASSERT_EQ(name45.size(), 45);
  EXPECT_EQ(SetAppTitle(name45).size(), 38);
  // 47 characters, last word 3 letters, the one before it 5: two cuts, 43 then 37.
  const QString name47 = QString(37, u'a') + QStringLiteral(" bcdef ghi");
  ASSERT_EQ(name47.size(), 47);
  EXPECT_EQ(SetAppTitle(name47).size(), 37);
}

TEST(PathExists, FilesFoldersAndBadNames) {
  QTemporaryDir dir;
  const QString file = test::WriteFile(dir.path(), QStringLiteral("a.txt"), "x");
  EXPECT_TRUE(PathExists(file));
  EXPECT_TRUE(PathExists(dir.path()));
  EXPECT_FALSE(PathExists(dir.path() + QStringLiteral("/missing.txt")));
  // An empty path counts as absent.
  EXPECT_FALSE(PathExists(QString()));
  // The explicit length of 8 keeps the embedded NUL in the QString. The name must be rejected
  // instead of being read as the prefix "bad".
  EXPECT_FALSE(PathExists(QString::fromUtf8("bad\0name", 8)));
}
