#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QMimeData>
#include <QUrl>

#include "common/Error.h"
#include "filelist/AddFolder.h"
#include "filelist/DropFiles.h"
#include "filelist/FileDialogSelection.h"
#include "filelist/ListFile.h"
#include "support/TempTree.h"

using namespace tessaly;
using test::TempTree;

namespace {

// ---- List files -------------------------------------------------------------

struct LinesCase {
  const char* name;
  QByteArray bytes;
  QStringList rows;
};

class ListFileLinesTest : public ::testing::TestWithParam<LinesCase> {};

// Every case is cut whole and in blocks of 1, 2 and 3 bytes, so that CR LF
// pairs fall across block boundaries.
TEST_P(ListFileLinesTest, SameRowsWhateverTheBlocks) {
  const LinesCase& c = GetParam();
  EXPECT_EQ(ListFileLines(c.bytes), c.rows);
  const DetectedEncoding encoding = ListFileEncoding(c.bytes, c.bytes.size());
  const QByteArrayView text = QByteArrayView(c.bytes).sliced(encoding.markLength);
  for (const qsizetype block : {1, 2, 3}) {
    ListLineCutter cutter(encoding.encoding);
    QStringList rows;
    for (qsizetype i = 0; i < text.size(); i += block) cutter.Feed(text.sliced(i, std::min(block, text.size() - i)), rows);
    cutter.Finish(rows);
    EXPECT_EQ(rows, c.rows) << "blocks of " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, ListFileLinesTest,
    ::testing::Values(
        LinesCase{"CrLfEmptyMiddleFinalBreak", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        LinesCase{"LfEmptyMiddleFinalBreak", "a\n\nb\n", {"a", "", "b"}},
        LinesCase{"LoneCrEmptyMiddleFinalBreak", "a\r\rb\r", {"a", "", "b"}},
        LinesCase{"NoFinalBreak", "a\r\nb", {"a", "b"}},
        LinesCase{"MixedStyles", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        LinesCase{"LfThenCrIsTwoBreaks", "a\n\r", {"a", ""}},
        LinesCase{"EmptyLineBeforeFinalBreak", "a\n\n", {"a", ""}},
        LinesCase{"SpacesAndTabsKept", "  a b \r\n\t", {"  a b ", "\t"}},
        LinesCase{"OnlyABreak", "\r\n", {""}},
        LinesCase{"Empty", "", {}},
        LinesCase{"Utf8Path", "/tmp/\xC3\x9Cn\xC3\xAF/\xD1\x84.txt\n", {QStringLiteral("/tmp/Ün\u00EF/ф.txt")}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same paths as each writer of lists saves them: the mark is never part
// of a row, and a UTF-16 list without one is found by its zero bytes.
QByteArray Utf16(const QString& text, bool bigEndian, bool mark) {
  QByteArray out;
  if (mark) out += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
  for (const QChar c : text) {
    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
    out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
  }
  return out;
}

const QString kCrLfList = QStringLiteral("C:\\Users\\Zoë\\a.txt\r\n\r\nC:\\Отчёт\\b.csv\r\n");
const QStringList kCrLfRows{QStringLiteral("C:\\Users\\Zoë\\a.txt"), QString(), QStringLiteral("C:\\Отчёт\\b.csv")};

INSTANTIATE_TEST_SUITE_P(
    Marks, ListFileLinesTest,
    ::testing::Values(
        LinesCase{"PowerShellUtf16LeMarkCrLf", Utf16(kCrLfList, false, true), kCrLfRows},
        LinesCase{"Utf16BeMark", Utf16(kCrLfList, true, true), kCrLfRows},
        LinesCase{"Utf16LeWithoutMarkLf", Utf16(QStringLiteral("/d/a.txt\n/d/€.txt"), false, false),
                  {"/d/a.txt", QStringLiteral("/d/€.txt")}},
        LinesCase{"Utf16BeWithoutMark", Utf16(QStringLiteral("/d/a.txt\r\n"), true, false), {"/d/a.txt"}},
        LinesCase{"Utf8Mark", "\xEF\xBB\xBF/a\r\n/\xC3\xA9\r\n", {"/a", QStringLiteral("/é")}},
        LinesCase{"OnlyAUtf16Mark", "\xFF\xFE", {}},
        LinesCase{"Utf16CutOffCharacterAtTheEnd", Utf16(QStringLiteral("/a\n/b"), false, true) + 'x',
                  {"/a", QStringLiteral("/b\uFFFD")}},
        LinesCase{"PlainAsciiUnchanged", "C:\\test\\1.txt\r\nC:\\test\\2.txt", {"C:\\test\\1.txt", "C:\\test\\2.txt"}},
        LinesCase{"MarkLaterInTheFileIsText", "/a\n\xEF\xBB\xBF/b\n", {"/a", QStringLiteral("\uFEFF/b")}}),
    [](const auto& info) { return std::string(info.param.name); });

// A list longer than one read block, in UTF-16 with its mark, through the
// file reader: every path arrives, none cut at a block edge.
TEST(ReadListFile, Utf16ListAcrossReadBlocks) {
  TempTree tree;
  QString text;
  QStringList expected;
  for (int i = 0; i < 5000; ++i) {
    expected << QStringLiteral("C:\\Daten\\Prüfung\\file %1.txt").arg(i);
    text += expected.back() + QStringLiteral("\r\n");
  }
  const QString list = tree.File("list.txt", Utf16(text, false, true));
  QStringList rows;
  ReadListFile(list, [&](const QStringList& batch) { rows << batch; });
  EXPECT_EQ(rows, expected);
}

TEST(ReadListFile, ALineNoPathCouldBeStopsTheFileAndKeepsTheRowsBefore) {
  TempTree tree;
  const QByteArray atLimit(kMaxListLineBytes, 'x');
  const QString fits = tree.File("fits.lst", "a\n" + atLimit + "\nb");
  QStringList rows;
  ReadListFile(fits, [&](const QStringList& batch) { rows << batch; });
  EXPECT_EQ(rows, (QStringList{"a", QString::fromLatin1(atLimit), "b"}));

  const QString tooLong = tree.File("long.lst", "a\r\n" + atLimit + "y\r\nb\r\n");
  rows.clear();
  try {
    ReadListFile(tooLong, [&](const QStringList& batch) { rows << batch; });
    ADD_FAILURE() << "no error";
  } catch (const TessalyError& e) {
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("Line 2 is longer than 131072 bytes"))) << e.what();
    EXPECT_TRUE(e.description().endsWith(tooLong));
  }
  EXPECT_EQ(rows, QStringList{"a"});
}

TEST(ReadListFile, RefusesWhatIsNoRegularFileWithoutOpeningIt) {
  TempTree tree;
  const QString fifo = tree.Fifo("list.fifo");  // opening it for reading would wait forever
  for (const QString& path : {fifo, tree.Dir("folder")})
    EXPECT_THROW(ReadListFile(path, [](const QStringList&) {}), TessalyError) << path.toStdString();
}

// ---- The extension prompt's answer ------------------------------------------------

TEST(ExtensionPatterns, OneAsTypedSeveralTrimmedOnceEach) {
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"txt", {"*.txt"}},
      {"*", {"*.*"}},
      {".txt", {"*..txt"}},  // one extension is taken as typed
      {" txt", {"*. txt"}},
      {"txt;csv;log", {"*.txt", "*.csv", "*.log"}},
      {"txt,csv,log", {"*.txt", "*.csv", "*.log"}},
      {" txt ; csv, ,log;", {"*.txt", "*.csv", "*.log"}},
      {"txt;TXT;Txt", {"*.txt"}},
      {"txt;*", {"*.txt", "*.*"}},
      {";", {}},
      {" , ; ", {}},
  };
  for (const auto& [answer, patterns] : cases) EXPECT_EQ(ExtensionPatterns(answer), patterns) << answer.toStdString();
}

// ---- The open dialog's selection ----------------------------------------------

TEST(SelectionParts, FolderAndNamesInTheDialogsOrder) {
  EXPECT_TRUE(SelectionParts({}).isEmpty());
  // One pick: the path as the dialog gave it, not normalised.
  EXPECT_EQ(SelectionParts({"/d//a.txt"}), QStringList{"/d//a.txt"});
  const QStringList several = SelectionParts({"/d/b.txt", "/d/a.txt", "/d/c d.txt"});
  EXPECT_EQ(several, (QStringList{"/d", "b.txt", "a.txt", "c d.txt"}));
  EXPECT_EQ(JoinedSelectionPath(several, 1), QStringLiteral("/d/b.txt"));
  // Picks in the root: "/" + "/" + name is normalised to one separator.
  const QStringList inRoot = SelectionParts({"/a.txt", "/b.txt"});
  EXPECT_EQ(inRoot, (QStringList{"/", "a.txt", "b.txt"}));
  EXPECT_EQ(JoinedSelectionPath(inRoot, 2), QStringLiteral("/b.txt"));
  // Picks from different folders (recent files, searches) still name each file.
  const QStringList mixed = SelectionParts({"/d/x/a.txt", "/d/xy/b.txt", "/d/c.txt"});
  EXPECT_EQ(mixed, (QStringList{"/d", "x/a.txt", "xy/b.txt", "c.txt"}));
  EXPECT_EQ(JoinedSelectionPath(mixed, 2), QStringLiteral("/d/xy/b.txt"));
  EXPECT_EQ(SelectionParts({"/x/a", "/y/b"}), (QStringList{"/", "x/a", "y/b"}));
}

// Picks that share no folder at all (on Windows, picks on different drives)
// have an empty folder part and are each added as they are.
TEST(SelectionParts, PicksSharingNoFolderAreJoinedAsTheyAre) {
  const QStringList parts = SelectionParts({"a/x.txt", "b/y.txt"});
  EXPECT_EQ(parts, (QStringList{"", "a/x.txt", "b/y.txt"}));
  EXPECT_EQ(JoinedSelectionPath(parts, 1), QStringLiteral("a/x.txt"));
  EXPECT_EQ(JoinedSelectionPath(parts, 2), QStringLiteral("b/y.txt"));
}

TEST(SelectionParts, NameBufferOf30000CharactersAtItsEdge) {
  // Folder "/d" and two names: 2+1 + n1+1 + n2+1 + 1 characters.
  const QString n1 = QString(14993, u'a') + QStringLiteral(".txt");
  const QString n2 = QString(14993, u'b') + QStringLiteral(".txt");
  const QStringList atEdge = SelectionParts({"/d/" + n1, "/d/" + n2});
  EXPECT_EQ(SelectionBufferChars(atEdge), 30000);
  EXPECT_TRUE(SelectionFitsNameBuffer(atEdge));
  const QStringList over = SelectionParts({"/d/" + n1, "/d/x" + n2});
  EXPECT_EQ(SelectionBufferChars(over), 30001);
  EXPECT_FALSE(SelectionFitsNameBuffer(over));
  // One pick: the path, its NUL and the final NUL.
  EXPECT_TRUE(SelectionFitsNameBuffer(SelectionParts({"/" + QString(29997, u'p')})));
  EXPECT_FALSE(SelectionFitsNameBuffer(SelectionParts({"/" + QString(29998, u'p')})));
  EXPECT_TRUE(SelectionFitsNameBuffer({}));
}

// ---- Name tests ---------------------------------------------------------------

struct OddCase {
  const char* name;
  QString text;
  bool odd;
};

class HasOddCharsTest : public ::testing::TestWithParam<OddCase> {};

TEST_P(HasOddCharsTest, ControlCharactersAndQuestionMark) {
  EXPECT_EQ(HasOddChars(GetParam().text), GetParam().odd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HasOddCharsTest,
    ::testing::Values(OddCase{"Plain", QStringLiteral("Reports 2021"), false},
                      OddCase{"Empty", QString(), false},
                      OddCase{"QuestionMark", QStringLiteral("why?"), true},
                      OddCase{"Tab", QStringLiteral("a\tb"), true},
                      OddCase{"Code1", QStringLiteral("a\x01"), true},
                      OddCase{"Code31", QStringLiteral("\x1F"), true},
                      OddCase{"Space", QStringLiteral(" "), false},
                      OddCase{"Tilde", QStringLiteral("~a~"), false},
                      OddCase{"Delete127", QStringLiteral("a\x7F"), true},
                      OddCase{"C1Code128", QStringLiteral("a\u0080"), true},
                      OddCase{"C1Code159", QStringLiteral("\u009F"), true},
                      OddCase{"NoBreakSpace160", QStringLiteral("a\u00A0b"), false},
                      OddCase{"Accented", QStringLiteral("Résumé"), false},
                      OddCase{"EnDash", QStringLiteral("a\u2013b"), false},
                      OddCase{"Cyrillic", QStringLiteral("Документы"), false},
                      OddCase{"Emoji", QStringLiteral("\U0001F600"), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct WildcardCase {
  const char* name;
  const char* file;
  const char* pattern;
  bool match;
};

class MatchesWildcardTest : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(MatchesWildcardTest, CaseIgnored) {
  const WildcardCase& c = GetParam();
  EXPECT_EQ(MatchesWildcard(QString::fromUtf8(c.file), QString::fromUtf8(c.pattern)), c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchesWildcardTest,
    ::testing::Values(WildcardCase{"StarDotStarWithPoint", "a.txt", "*.*", true},
                      WildcardCase{"StarDotStarWithoutPoint", "README", "*.*", true},
                      WildcardCase{"SameExtension", "a.txt", "*.txt", true},
                      WildcardCase{"MixedCaseExtension", "Notes.TxT", "*.txt", true},
                      WildcardCase{"HiddenNamedLikeExtension", ".txt", "*.txt", true},
                      WildcardCase{"LaterExtension", "a.txt.bak", "*.txt", false},
                      WildcardCase{"NoPoint", "atxt", "*.txt", false},
                      WildcardCase{"LongerExtension", "a.txts", "*.txt", false},
                      WildcardCase{"TypedPointGivesTwo", "a.txt", "*..txt", false},
                      WildcardCase{"QuestionMarkOneCharacter", "a.TXT", "*.t?t", true},
                      WildcardCase{"QuestionMarkNeedsOne", "a.tt", "*.t?t", false},
                      WildcardCase{"InnerStar", "a.TeXt", "*.t*t", true},
                      WildcardCase{"NonAscii", "файл.ТХТ", "*.тхт", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileOpenable, RegularFilesOnlyAndNeverOpened) {
  TempTree tree;
  const QString file = tree.File("f.txt");
  const QString folder = tree.Dir("d");
  EXPECT_TRUE(FileOpenable(file));
  EXPECT_TRUE(FileOpenable(tree.Link("to-file", file)));
  EXPECT_FALSE(FileOpenable(folder));
  EXPECT_FALSE(FileOpenable(tree.Link("to-folder", folder)));
  EXPECT_FALSE(FileOpenable(tree.Fifo("fifo")));
  EXPECT_FALSE(FileOpenable(tree.Socket("sock")));
  EXPECT_FALSE(FileOpenable(QStringLiteral("/dev/null")));
  EXPECT_FALSE(FileOpenable(tree.Link("dangling", tree.Path("missing"))));
  EXPECT_FALSE(FileOpenable(tree.Link("loop", tree.Path("loop"))));
  EXPECT_FALSE(FileOpenable(tree.Path("missing")));
  EXPECT_FALSE(FileOpenable(QString()));
}

// ---- Folder collection --------------------------------------------------------

class FolderScanTest : public ::testing::Test {
 protected:
  QStringList Collect(const QString& start, bool recurse = true) {
    QStringList folders{start + u'/'};
    GetSubDirectories2016(folders, recurse, hooks);
    return Relative(folders);
  }
  // Paths relative to the tree, "" for its root.
  QStringList Relative(const QStringList& paths) const {
    QStringList out;
    for (QString p : paths) out << (p.startsWith(tree.Root()) ? p.mid(tree.Root().size() + 1) : p);
    return out;
  }
  QStringList Rows(const QStringList& folders, const QString& pattern) {
    QStringList rows;
    AddFilesOfFolders(
        folders, pattern,
        [&](const QStringList& batch) {
          rows << batch;
          ++batches;
        },
        [&](const QString& description) { listErrors << description; });
    return Relative(rows);
  }

  TempTree tree;
  int yields = 0;
  std::vector<std::pair<QString, int>> errors;
  QStringList listErrors;
  int batches = 0;
  ScanHooks hooks{[this] { ++yields; },
                  [this](const QString& description, int step) { errors.emplace_back(description, step); },
                  {}};
};

TEST_F(FolderScanTest, BreadthFirstWithHiddenFoldersAndOneYieldPerStep) {
  tree.Dir("A/A1/deep");
  tree.Dir("B/B1");
  tree.Dir(".hidden/h1");
  const QStringList got = Collect(tree.Root());
  ASSERT_EQ(got.size(), 8) << got.join(u' ').toStdString();
  EXPECT_EQ(got[0], QString());
  // Level 1 in the listing's order, then each parent's subfolders in that
  // same order, then the next level.
  const QStringList level1 = got.mid(1, 3);
  EXPECT_EQ(QSet<QString>(level1.begin(), level1.end()), (QSet<QString>{"A/", "B/", ".hidden/"}));
  const QHash<QString, QString> child{{"A/", "A/A1/"}, {"B/", "B/B1/"}, {".hidden/", ".hidden/h1/"}};
  EXPECT_EQ(got.mid(4, 3), (QStringList{child[level1[0]], child[level1[1]], child[level1[2]]}));
  EXPECT_EQ(got[7], QStringLiteral("A/A1/deep/"));
  // One yield per folder visited (8) and per subfolder listed (7), and one
  // per folder each level appends below itself (7 + 4 + 1).
  EXPECT_EQ(yields, 27);
  EXPECT_TRUE(errors.empty());

  EXPECT_EQ(Collect(tree.Root() + "/B", false), (QStringList{"B/", "B/B1/"}));
}

TEST_F(FolderScanTest, OddNamesAreLeftOutWithEverythingBelow) {
  for (const QString& name : {QStringLiteral("ok"), QStringLiteral("en\u2013dash"), QStringLiteral("ctl\x01"),
                              QStringLiteral("nel\u0085"), QStringLiteral("why?")})
    tree.File(name + "/below/f.txt");
  tree.RawDir(QString(), "bad\xFFutf8");
  tree.RawFile(QString(), "file\xFEname.txt");
  const QStringList got = Collect(tree.Root());
  EXPECT_EQ(QSet<QString>(got.begin(), got.end()),
            (QSet<QString>{"", "ok/", QStringLiteral("en\u2013dash/"), "ok/below/",
                           QStringLiteral("en\u2013dash/below/")}));
  // A file name the code page cannot carry names no file once decoded.
  EXPECT_TRUE(ListFilesInFolder(tree.Root(), QStringLiteral("*.*")).isEmpty());
  EXPECT_TRUE(errors.empty());
}

// Names that are not UTF-8 cannot be carried, but are counted so the scan
// can say so: a folder once (with its tree), a file when it would have been
// a row (its pattern and type as the others', "~" names not at all).
TEST_F(FolderScanTest, NamesThatAreNotUtf8AreCountedWhereTheyWouldHaveCounted) {
  tree.File("ok.txt");
  tree.RawDir(QString(), "bad\xFF" "folder");
  tree.RawDir(QString(), "dir\xFE.txt");
  tree.RawFile(QString(), "file\xFEname.txt");
  tree.RawFile(QString(), "other\xFE.doc");
  tree.RawFile(QString(), "~tmp\xFE.txt");
  int skipped = 0;
  hooks.nameSkipped = [&] { ++skipped; };
  EXPECT_EQ(Collect(tree.Root()), QStringList{""});
  EXPECT_EQ(skipped, 2);  // the two folders
  for (const auto& [pattern, count] : {std::pair{"*.txt", 1}, std::pair{"*.*", 2}, std::pair{"*.log", 0}}) {
    skipped = 0;
    QStringList rows;
    AddFilesOfFolders({tree.Root() + "/"}, pattern, [&](const QStringList& batch) { rows << batch; },
                      [&](const QString& description) { listErrors << description; }, hooks.nameSkipped);
    EXPECT_EQ(skipped, count) << pattern;
    EXPECT_EQ(Relative(rows), QString(pattern) == "*.log" ? QStringList{} : QStringList{"ok.txt"}) << pattern;
  }
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(listErrors.empty());
  EXPECT_EQ(SkippedNamesText(1), QStringLiteral("1 file or folder was left out: its name is not valid UTF-8, so no "
                                                "path can name it. Rename it to add it."));
  EXPECT_TRUE(SkippedNamesText(3).startsWith(QStringLiteral("3 files or folders were left out")));
}

TEST_F(FolderScanTest, LinkLoopsAreCutAndLinkedFoldersListedOnce) {
  TempTree outside;
  outside.File("o.txt");
  tree.File("A/a.txt");
  tree.File("A/B/b.txt");
  tree.Link("A/up", "..");        // back to the root
  tree.Link("A/B/self", ".");     // to itself
  tree.Link("A/B/top", tree.Root());
  tree.Link("twin", "A");         // a second way into A
  tree.Link("out", outside.Root());
  tree.Link("out-again", outside.Root());
  const QStringList got = Collect(tree.Root());
  EXPECT_EQ(got.size(), 4) << got.join(u' ').toStdString();
  EXPECT_TRUE(got.contains("A/") && got.contains("A/B/"));
  EXPECT_TRUE(got.contains("out/") != got.contains("out-again/"));  // whichever came first
  EXPECT_TRUE(errors.empty());
  QStringList fullPaths;
  for (const QString& r : got) fullPaths << tree.Path(r);
  const QStringList rows = Rows(fullPaths, QStringLiteral("*.*"));
  EXPECT_EQ(rows.size(), 3) << rows.join(u' ').toStdString();  // a.txt, b.txt, o.txt once each
}

TEST_F(FolderScanTest, DeepPathsStayButAreNotDescendedInto) {
  const QString name(50, u'n');
  QString relative;
  QStringList chain;
  for (int i = 0; i < 8; ++i) {
    relative += (relative.isEmpty() ? "" : "/") + name + QString::number(i);
    chain << relative + u'/';
    tree.File(relative + "/f.txt");
  }
  const QStringList got = Collect(tree.Root());
  // The first folder whose path (with its separator) reaches 260 characters
  // is the last one taken: it is in the set, and its files are listed.
  qsizetype last = 0;
  while (tree.Path(chain[last]).size() < kMaxFolderPathChars) ++last;
  ASSERT_LT(last, chain.size() - 1);
  EXPECT_EQ(got.mid(1), chain.mid(0, last + 1));
  QStringList fullPaths;
  for (const QString& r : got) fullPaths << tree.Path(r);
  EXPECT_EQ(Rows(fullPaths, QStringLiteral("*.txt")).size(), last + 1);
}

TEST_F(FolderScanTest, FoldersWithoutRightsAreSkippedSilently) {
  tree.File("open/o.txt");
  tree.File("locked/l.txt");
  tree.Dir("locked/sub");
  ASSERT_TRUE(QFile::setPermissions(tree.Path("locked"), {}));
  {
    test::Unprivileged nobody;
    if (!nobody.ok()) GTEST_SKIP() << "cannot act as an unprivileged user";
    EXPECT_EQ(Collect(tree.Root()), (QStringList{"", "open/"}));
    EXPECT_TRUE(Collect(tree.Path("locked")).isEmpty());  // the chosen folder itself
    EXPECT_TRUE(errors.empty());
    // Listed directly, the folder fails loudly; in a set, it is reported and skipped.
    EXPECT_THROW(ListFilesInFolder(tree.Path("locked"), QStringLiteral("*.*")), TessalyError);
    EXPECT_EQ(Rows({tree.Path("locked/"), tree.Path("open/")}, QStringLiteral("*.*")), QStringList{"open/o.txt"});
    EXPECT_EQ(listErrors.size(), 1);
  }
  QFile::setPermissions(tree.Path("locked"), QFile::Permissions(0x7755));
}

// A folder that can be listed but not entered names its files, but their
// metadata cannot be read: none is openable, so neither the scan nor a drop
// adds them.
TEST_F(FolderScanTest, FilesOfAFolderThatCannotBeEnteredAreNotAdded) {
  tree.File("listed/l.txt");
  tree.File("listed/sub/s.txt");
  tree.File("open/o.txt");
  ASSERT_TRUE(QFile::setPermissions(tree.Path("listed"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  {
    test::Unprivileged nobody;
    if (!nobody.ok()) GTEST_SKIP() << "cannot act as an unprivileged user";
    ASSERT_FALSE(FileOpenable(tree.Path("listed/l.txt")));
    EXPECT_TRUE(ListFilesInFolder(tree.Path("listed"), QStringLiteral("*.*")).isEmpty());
    EXPECT_EQ(Rows({tree.Path("listed/"), tree.Path("open/")}, QStringLiteral("*.txt")), QStringList{"open/o.txt"});
    QStringList dropped;
    AddDroppedPaths({tree.Path("listed"), tree.Path("open")}, hooks, [&](const QStringList& batch) { dropped << batch; },
                    [&](const QString& description) { listErrors << description; });
    EXPECT_EQ(Relative(dropped), QStringList{"open/o.txt"});
    EXPECT_TRUE(listErrors.isEmpty());
  }
  QFile::setPermissions(tree.Path("listed"), QFile::Permissions(0x7755));
}

TEST_F(FolderScanTest, AVanishedFolderIsReportedAtStep110AndRemoved) {
  tree.Dir("here");
  QStringList folders{tree.Path("gone/"), tree.Path("here/")};
  GetSubDirectories2016(folders, true, hooks);
  EXPECT_EQ(Relative(folders), QStringList{"here/"});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, QStringLiteral("Path not found: ") + tree.Path("gone/"));
  EXPECT_EQ(errors[0].second, 110);
}

// ---- Files of the folder set --------------------------------------------------

TEST_F(FolderScanTest, FilesPassTheNameAndTypeTestsInOneBatch) {
  for (const char* name : {"r.txt", "R2.TXT", "~tmp.txt", "a~b.txt", ".hidden.txt", "notes.doc", "sub/s.txt"})
    tree.File(name);
  tree.Fifo("pipe.txt");
  tree.Socket("sock.txt");
  // A device node (root may make one; others skip it): never a file to list.
  ::mknod(QFile::encodeName(tree.Path("device.txt")).constData(), S_IFCHR | 0644, makedev(1, 3));
  tree.Dir("folder.txt");
  tree.Link("link.txt", "r.txt");
  tree.Link("dangling.txt", "missing");
  const QStringList names = ListFilesInFolder(tree.Root(), QStringLiteral("*.txt"));
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
            (QSet<QString>{"r.txt", "R2.TXT", "~tmp.txt", "a~b.txt", ".hidden.txt", "link.txt"}));
  // The root entry ends in a doubled separator, as a drive root's does:
  // the rows come out normalised. "~" names are left out.
  const QStringList rows = Rows({tree.Root() + "//", tree.Path("sub/"), tree.Path("missing/")}, "*.txt");
  QStringList expected = names;
  expected.removeAll(QStringLiteral("~tmp.txt"));
  expected << "sub/s.txt";
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(batches, 1);
  EXPECT_TRUE(listErrors.empty());  // a missing folder has no files, and is no failure
}

// ---- Drop ----------------------------------------------------------------------

TEST(DroppedLocalPaths, OnlyListsOfLocalFiles) {
  QMimeData text;
  text.setText(QStringLiteral("/etc/hosts"));
  EXPECT_TRUE(DroppedLocalPaths(&text).isEmpty());
  QMimeData web;
  web.setUrls({QUrl::fromLocalFile("/a"), QUrl(QStringLiteral("https://example.com/b"))});
  EXPECT_TRUE(DroppedLocalPaths(&web).isEmpty());
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/b/~x y"), QUrl::fromLocalFile("/a")});
  EXPECT_EQ(DroppedLocalPaths(&files), (QStringList{"/b/~x y", "/a"}));
  EXPECT_TRUE(DroppedLocalPaths(nullptr).isEmpty());
}

TEST_F(FolderScanTest, DroppedPathsInTheirOrder) {
  const QString first = tree.File("~first.TXT");
  tree.File("folder/in.doc");
  tree.File("folder/~skipped.txt");
  tree.File("folder/sub/deeper");
  const QString last = tree.File("last");
  QStringList rows;
  AddDroppedPaths({first, tree.Path("missing"), tree.Link("loop", tree.Path("loop")), tree.Path("folder"), last},
                  hooks, [&](const QStringList& batch) { rows << batch; },
                  [&](const QString& description) { listErrors << description; });
  // A path that names nothing, or that cannot be read, is a row as it was
  // dropped: the search says why it cannot read it.
  EXPECT_EQ(Relative(rows), (QStringList{"~first.TXT", "missing", "loop", "folder/in.doc", "folder/sub/deeper", "last"}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
