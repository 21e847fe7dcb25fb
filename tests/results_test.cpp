/*
 * Tests for the result-list operations: the path filters on both list models, plain text export
 * and the writer that replaces a file, the clipboard table, the phrase filters and phrase files.
 * Table cases run through parameterized tests whose case names become the test names. The filter
 * tests expect a file list and a result model given the same paths to end with the same path list.
 * The large-list tests use QSignalSpy to count how many removal signals or resets a filter emits.
 * The SafeFileWriter tests check that the target changes only at Commit, and that each failure
 * throws TessalyError and leaves earlier files and folder entries as they were.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>

#include "common/Error.h"
#include "filelist/FileListModel.h"
#include "results/ClipboardTable.h"
#include "results/PhraseFile.h"
#include "results/RowFilters.h"
#include "results/TextExport.h"
#include "support/ResultRows.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"

using namespace tessaly;

namespace {

// Collects each row's path in model order, so a ResultModel can be compared with the QStringList
// that FileListModel::Paths gives.
QStringList PathsOf(const ResultModel& model) {
  QStringList out;
  for (const ResultRow& r : model.Rows()) out << r.path;
  return out;
}

// A failed open yields a marker rather than empty bytes, so a missing file shows up in the failure
// message instead of comparing as empty.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ---- Row filters -----------------------------------------------------------

struct FilterCase {
  std::string name;
  std::vector<ResultRow> rows;  // the file list holds the paths alone
  // x is the text filtered on. afterContaining lists the paths expected after
  // RemoveRowsContaining, and afterNotContaining the paths expected after RemoveRowsNotContaining.
  QString x;
  QStringList afterContaining, afterNotContaining;
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

// Each name becomes the test's parameter name through the lambda passed to
// INSTANTIATE_TEST_SUITE_P, so names must be unique and made only of letters and digits.
std::vector<FilterCase> FilterCases() {
  return {
      {"KeptRowsKeepTheirOrder", {{"/a"}, {"/bx"}, {"/c"}, {"/dx"}}, "x", {"/a", "/c"}, {"/bx", "/dx"}},
      {"CaseIgnoredBothWays", {{"/data/Report1.txt"}, {"/other"}}, "REPORT", {"/other"}, {"/data/Report1.txt"}},
      {"CaseIgnoredBeyondAscii", {{QStringLiteral("/Grüße/ÄRGER.txt")}, {"/b"}}, QStringLiteral("ärger"), {"/b"},
       {QStringLiteral("/Grüße/ÄRGER.txt")}},
      {"OneSpaceIsARealFilter", {{"/my docs/a"}, {"/b"}}, " ", {"/b"}, {"/my docs/a"}},
      {"EmptyRowContainsNothing", {{""}, {"/a"}}, "a", {""}, {"/a"}},
      {"DuplicatesShareOneFate", {{"/a"}, {"/b"}, {"/a"}}, "/A", {"/b"}, {"/a", "/a"}},
      {"OnlyTheFirstCellIsTested", {{"/a", 12}, {"/b12", 3}}, "12", {"/a"}, {"/b12"}},
      {"EveryRowMatches", {{"/x1"}, {"/x2"}}, "x", {}, {"/x1", "/x2"}},
      {"NoRowMatches", {{"/a"}, {"/b"}}, "zz", {"/a", "/b"}, {}},
      {"EmptyList", {}, "a", {}, {}},
      // The search's lower-casing: QString::toLower would turn the lone
      // surrogate into U+FFFD here, since another letter changes.
      {"LoneSurrogateKeptByTheSearchsLowerCasing", {{QStringLiteral("/A") + QChar(0xDC00)}, {"/b"}},
       QString(QChar(0xDC00)), {"/b"}, {QStringLiteral("/A") + QChar(0xDC00)}},
  };
}

}  // namespace

// Each case runs four times, once for each routine on each model; the file list gets the paths
// alone, the result model the full rows.
TEST_P(FilterTest, BothRoutinesOnBothLists) {
  const FilterCase& c = GetParam();
  QStringList paths;
  for (const ResultRow& r : c.rows) paths << r.path;
  for (const bool containing : {true, false}) {
    SCOPED_TRACE(containing ? "RemoveRowsContaining" : "RemoveRowsNotContaining");
    const QStringList& expected = containing ? c.afterContaining : c.afterNotContaining;

    // A fresh model is built for each routine, so the second routine never sees the first one's
    // removals.
    FileListModel files;
    files.AppendRows(paths);
    containing ? RemoveRowsContaining(files, c.x) : RemoveRowsNotContaining(files, c.x);
    EXPECT_EQ(files.Paths(), expected);

    ResultModel results;
    test::FillResults(results, true, c.rows);
    containing ? RemoveRowsContaining(results, c.x) : RemoveRowsNotContaining(results, c.x);
    EXPECT_EQ(PathsOf(results), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FilterTest, ::testing::ValuesIn(FilterCases()),
                         [](const auto& info) { return info.param.name; });

// Rows go in blocks of 50,000; (i / 50000) % 2 puts "DROP" in blocks 1 and 3 (i = 50000 gives 1, i
// = 100000 gives 2 % 2 = 0). The filter "drop" matches them regardless of case, and each
// contiguous run costs one rowsRemoved signal.
TEST(RowFilters, HalfOfALargeListGoesInOneOperationPerRun) {
  // 200,000 rows; rows 50,000 to 99,999 and 150,000 to 199,999 hold "drop".
  QStringList paths;
  paths.reserve(200000);
  for (int i = 0; i < 200000; ++i)
    paths << QStringLiteral("/data/%1/%2.txt").arg((i / 50000) % 2 ? "DROP" : "keep").arg(i);
  FileListModel files;
  files.AppendRows(paths);
  // The spy starts after AppendRows, so only the filter's signals are counted.
  QSignalSpy removed(&files, &QAbstractItemModel::rowsRemoved);
  RemoveRowsContaining(files, QStringLiteral("drop"));
  EXPECT_EQ(removed.count(), 2);
  ASSERT_EQ(files.rowCount(), 100000);
  EXPECT_EQ(files.Text(49999), QStringLiteral("/data/keep/49999.txt"));
  // Row 50,000 now holds the first row of block 2, which was at index 100,000.
  EXPECT_EQ(files.Text(50000), QStringLiteral("/data/keep/100000.txt"));

  std::vector<ResultRow> rows;
  for (const QString& p : paths) rows.push_back({p, 1, false});
  ResultModel results;
  test::FillResults(results, true, rows);
  QSignalSpy resultsRemoved(&results, &QAbstractItemModel::rowsRemoved);
  // RemoveRowsNotContaining drops blocks 0 and 2 instead, which is again two runs.
  RemoveRowsNotContaining(results, QStringLiteral("drop"));
  EXPECT_EQ(resultsRemoved.count(), 2);
  EXPECT_EQ(results.rowCount(), 100000);
}

// Alternate rows give 100,000 separate runs; these are expected as one modelReset and no
// rowsRemoved.
TEST(RowFilters, EveryOtherRowOfALargeListGoesInOneReset) {
  std::vector<ResultRow> rows;
  for (int i = 0; i < 200000; ++i)
    rows.push_back({QStringLiteral("/data/%1/%2.txt").arg(i % 2 ? "DROP" : "keep").arg(i), i + 1, i % 4 == 0});
  ResultModel results;
  test::FillResults(results, true, rows);
  QSignalSpy removed(&results, &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(&results, &QAbstractItemModel::modelReset);
  RemoveRowsContaining(results, QStringLiteral("drop"));
  EXPECT_EQ(removed.count(), 0);
  EXPECT_EQ(reset.count(), 1);
  ASSERT_EQ(results.rowCount(), 100000);
  // Kept row k was input row 2k, so its line is 2k + 1, and its flag (set when 2k % 4 == 0) is
  // true exactly when k is even.
  for (int k : {0, 1, 99999}) {
    EXPECT_EQ(results.Row(k).path, rows[size_t(2 * k)].path);
    EXPECT_EQ(results.Row(k).line, 2 * k + 1);
    EXPECT_EQ(results.Row(k).checked, k % 2 == 0);  // checked flags stay with their rows
  }

  QStringList paths;
  for (const ResultRow& r : rows) paths << r.path;
  FileListModel files;
  files.AppendRows(paths);
  RemoveRowsNotContaining(files, QStringLiteral("drop"));
  ASSERT_EQ(files.rowCount(), 100000);
  // Keeping only "DROP" rows leaves the odd inputs, so row 0 is input 1.
  EXPECT_EQ(files.Text(0), QStringLiteral("/data/DROP/1.txt"));
  EXPECT_EQ(files.Text(99999), QStringLiteral("/data/DROP/199999.txt"));
}

// ---- Results text file ------------------------------------------------------

TEST(ResultsTextBytes, OneLinePerRowFirstCellCrLfInTheSystemCodePage) {
  auto bytesOf = [](const std::vector<ResultRow>& rows) {
    ResultModel model;
    test::FillResults(model, true, rows);
    return ResultsTextBytes(model);
  };
  // An empty model gives no bytes at all, not even a lone line break.
  EXPECT_EQ(bytesOf({}), QByteArray());
  // Three hits in one file: three identical lines; the line number and the
  // checked flag never show.
  EXPECT_EQ(bytesOf({{"/d/f.txt", 2, false}, {"/d/f.txt", 5, true}, {"/d/f.txt", 9, false}}),
            QByteArray("/d/f.txt\r\n/d/f.txt\r\n/d/f.txt\r\n"));
  // UTF-8 is the system code page here; no byte-order mark.
  EXPECT_EQ(bytesOf({{QStringLiteral("/tmp/Grüße/Жук 😀.txt")}, {"/a b"}, {"/a b"}, {QStringLiteral("/tmp/Grüße/Жук 😀.txt")}}),
            QByteArray("/tmp/Gr\xC3\xBC\xC3\x9F" "e/\xD0\x96\xD1\x83\xD0\xBA \xF0\x9F\x98\x80.txt\r\n/a b\r\n/a b\r\n"
                       "/tmp/Gr\xC3\xBC\xC3\x9F" "e/\xD0\x96\xD1\x83\xD0\xBA \xF0\x9F\x98\x80.txt\r\n"));
}

// The owner-only permissions set here must survive the replacement. The single entry left in the
// folder shows that nothing else is left behind after the commit.
TEST(SafeFileWriter, ReplacesTheWholeFileAndKeepsItsPermissions) {
  QTemporaryDir dir;
  const QString path = test::WriteFile(dir.path(), QStringLiteral("out.txt"), "old old old old\r\n");
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  SafeFileWriter writer;
  writer.Open(path);
  writer.Write("new\r\n");
  EXPECT_EQ(ReadAll(path), QByteArray("old old old old\r\n"));  // untouched until the commit
  writer.Commit();
  EXPECT_EQ(ReadAll(path), QByteArray("new\r\n"));
  // Qt reports the user flags as well as the owner flags because the test runs as the file's
  // owner.
  EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                          QFileDevice::WriteUser);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.txt"});
}

TEST(SafeFileWriter, EveryFailureThrowsAndLeavesWhatWasThere) {
  QTemporaryDir dir;
  // A folder named like a file, with content inside that must survive the failed attempt.
  const QString folder = dir.path() + QStringLiteral("/taken.txt");
  test::WriteFile(folder, QStringLiteral("inside"), "kept");
  const QString plainFile = test::WriteFile(dir.path(), QStringLiteral("plain"), "plain");
  // The process id makes the name specific to this run; nothing can be created under /proc.
  const QString procPath = QStringLiteral("/proc/tessaly-%1.txt").arg(QCoreApplication::applicationPid());
  struct Case {
    const char* name;
    QString path;
  } cases[] = {
      {"AFolderOfThatName", folder},
      {"ParentIsARegularFile", plainFile + QStringLiteral("/out.txt")},
      {"FolderNoOneMayCreateIn", procPath},  // fails even for root
      {"ADeviceIsNeverReplaced", QStringLiteral("/dev/full")},
      {"MissingFolder", dir.path() + QStringLiteral("/missing/out.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SafeFileWriter writer;
    try {
      writer.Open(c.path);
      writer.Write("data\r\n");
      writer.Commit();
      // Reaching this line means Open, Write and Commit all returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const TessalyError& e) {
      EXPECT_TRUE(e.description().startsWith(QStringLiteral("Cannot write ") + c.path + QStringLiteral(": ")))
          << e.description().toStdString();
    }
  }
  // After the loop, every target must be as it was, and the temporary folder must hold only its
  // two setup entries.
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/inside")), QByteArray("kept"));
  EXPECT_EQ(ReadAll(plainFile), QByteArray("plain"));
  EXPECT_FALSE(QFileInfo::exists(procPath));
  EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/dev/full")));
  EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/full")).isFile());  // still the device
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"plain", "taken.txt"}));
}

// The test expects the size limit to make writes fail with "File too large", so a full disk can be
// tried without one.
TEST(SafeFileWriter, ADiskThatFillsUpMidwayLeavesTheOldFileAsItWas) {
  // A file size limit makes writes fail for root as well, like a full disk.
  QTemporaryDir dir;
  const QString path = test::WriteFile(dir.path(), QStringLiteral("out.txt"), "the old results\r\n");
  QStringList reasons;
  {
    // The limit lasts only for this block, so the checks after it read and list files without it.
    test::FileSizeLimit limit(4096);
    // One write past the limit, and small writes that fail when flushed.
    for (const QByteArray& bytes : {QByteArray(64 * 1024, 'x'), QByteArray(5000, 'y')}) {
      try {
        SafeFileWriter writer;
        writer.Open(path);
        writer.Write(bytes);
        writer.Commit();
      } catch (const TessalyError& e) {
        reasons << e.description();
      }
    }
  }
  const QString why = QStringLiteral("Cannot write ") + path + QStringLiteral(": File too large");
  // Both attempts must report the same reason, whichever step failed.
  EXPECT_EQ(reasons, (QStringList{why, why}));
  EXPECT_EQ(ReadAll(path), QByteArray("the old results\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.txt"});
}

TEST(SafeFileWriter, ReadOnlyFolderKeepsTheOldFile) {
  // Permission bits stop only a non-root writer, so the case is meaningless as root.
  if (geteuid() == 0) GTEST_SKIP() << "root writes through any permission";
  QTemporaryDir dir;
  const QString path = test::WriteFile(dir.path(), QStringLiteral("out.txt"), "old");
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  SafeFileWriter writer;
  EXPECT_THROW(writer.Open(path), TessalyError);
  // Write permission is restored so QTemporaryDir can delete the folder.
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(ReadAll(path), QByteArray("old"));
}

// ---- Clipboard table ---------------------------------------------------------

struct ClipboardCase {
  std::string name;
  // lineColumn selects the two-column table: path, tab, line.
  bool lineColumn;
  std::vector<ResultRow> rows;
  // The exact text expected, compared unit by unit.
  QString text;
};

class ClipboardTest : public ::testing::TestWithParam<ClipboardCase> {};

// Widths count every row, checked or not, but only checked rows appear. For example, "c:\a.txt" (8
// units) is padded with 3 spaces to the 11 of "c:\bb\c.txt". "/😀" is 3 UTF-16 units, so it gets 2
// spaces to reach the 5 of "/abcd". The last cell is never padded.
std::vector<ClipboardCase> ClipboardCases() {
  return {
      {"OneColumnBarePaths", false, {{"/a", 0, true}, {"/bbbb", 0, true}, {"/cc", 0, false}}, "/a\r\n/bbbb\r\n"},
      {"TwoColumnsPaddedToOneColumn",
       true,
       {{"c:\\a.txt", 7, true}, {"c:\\bb\\c.txt", 12, true}},
       "c:\\a.txt   \t7\r\nc:\\bb\\c.txt\t12\r\n"},
      {"WidestRowUncheckedStillSetsTheWidth",
       true,
       {{"/a", 1, true}, {"/longest", 2, false}},
       "/a      \t1\r\n"},
      {"NoSpacesAfterTheShorterLastCell", true, {{"/a", 9, true}, {"/b", 10, true}}, "/a\t9\r\n/b\t10\r\n"},
      {"EmptyLineCellEndsInTheTab", true, {{"/a", 0, true}, {"/bbb", 3, false}}, "/a  \t\r\n"},
      {"NothingChecked", true, {{"/a", 1, false}, {"/b", 2, false}}, ""},
      {"WidthsInUtf16Units", true, {{QStringLiteral("/😀"), 1, true}, {"/abcd", 2, true}},
       QStringLiteral("/😀  \t1\r\n/abcd\t2\r\n")},
      // A path's own trailing space is part of the path, not padding.
      {"PathEndingInASpaceKeepsIt", false, {{"/dir/a ", 0, true}, {"/dir/bbbbb", 0, false}}, "/dir/a \r\n"},
  };
}

TEST_P(ClipboardTest, TextByteForByte) {
  ResultModel model;
  test::FillResults(model, GetParam().lineColumn, GetParam().rows);
  EXPECT_EQ(ClipboardTableText(model), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, ClipboardTest, ::testing::ValuesIn(ClipboardCases()),
                         [](const auto& info) { return info.param.name; });

// Rows of one phrase, known by its text across runs: kept, or removed.
TEST(RowFilters, KeepOrRemoveTheRowsOfOnePhrase) {
  ResultModel model;
  model.RebuildColumns(true);
  // AddPhrases returns the index of a run's first phrase, and the rows below refer to phrases by
  // that index plus an offset, with -1 for none. Matching is by the phrase's exact text, so
  // "Müller" from either run counts but "MÜLLER" does not.
  const int run1 = model.AddPhrases({{"abc", "Müller"}, true, false});
  const int run2 = model.AddPhrases({{"Müller", "MÜLLER"}, true, true});
  // Each filter starts again from the same five rows.
  auto fill = [&] {
    model.Clear();
    model.AppendRows({{"/a", 1, false, run1},
                      {"/a", 2, true, run1 + 1},  // Müller
                      {"/b", 3, false, run2},     // Müller, a later run
                      {"/b", 4, false, run2 + 1}, // MÜLLER: another text
                      {"/c", 5, false, -1}});     // no phrase
  };
  auto lines = [&] {
    std::vector<qint64> out;
    for (const ResultRow& r : model.Rows()) out.push_back(r.line);
    return out;
  };
  fill();
  KeepRowsOfPhrase(model, QStringLiteral("Müller"));
  EXPECT_EQ(lines(), (std::vector<qint64>{2, 3}));
  EXPECT_TRUE(model.IsChecked(0));  // flags stay with their rows
  fill();
  RemoveRowsOfPhrase(model, QStringLiteral("Müller"));
  EXPECT_EQ(lines(), (std::vector<qint64>{1, 4, 5}));
  fill();
  // A phrase no row refers to: keeping its rows empties the model, while removing them keeps all
  // five.
  KeepRowsOfPhrase(model, QStringLiteral("nowhere"));
  EXPECT_EQ(model.rowCount(), 0);
  fill();
  RemoveRowsOfPhrase(model, QStringLiteral("nowhere"));
  EXPECT_EQ(model.rowCount(), 5);
}

// ---- Phrase files ----------------------------------------------------------------

namespace {
// Writes each UTF-16 unit as two bytes in the chosen order. A surrogate pair is already two units,
// and callers add any byte-order mark themselves.
QByteArray Utf16(const QString& text, bool bigEndian) {
  QByteArray out;
  for (const QChar c : text) {
    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
    out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
  }
  return out;
}
}  // namespace

TEST(PhraseFile, LinesByMarkWithEveryLineBreakAndEmptyLinesKept) {
  // The source mixes CR LF, an empty line, a lone CR and a lone LF; the decoded text uses LF
  // alone.
  const QString text = QStringLiteral("Müller\r\n\r\nпривет\rID-12\nlast");
  const QString box = QStringLiteral("Müller\n\nпривет\nID-12\nlast");
  struct Case {
    const char* name;
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {"UTF-8 without a mark", text.toUtf8(), box},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + text.toUtf8(), box},
      {"UTF-16 LE", "\xFF\xFE" + Utf16(text, false), box},
      {"UTF-16 BE", "\xFE\xFF" + Utf16(text, true), box},
      {"final line break adds no phrase", "a\r\nb\r\n", "a\nb"},
      {"an empty last line is kept", "a\r\n\r\n", "a\n"},
      {"lone CRs", "a\r\rb\r", "a\n\nb"},
      {"a mark further on is text", "\xEF\xBB\xBF" "a\n\xEF\xBB\xBF" "b", QStringLiteral("a\n\uFEFFb")},
      {"empty file", "", ""},
      {"only a mark", "\xFF\xFE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PhraseFileText(c.bytes), c.expected);
  }
}

TEST(PhraseFile, BytesAreUtf8LinesWithCrLfAndReadBackAlike) {
  // Every line ends in CR LF, the last one included. For example, "a\nÄ" gives "a", CR LF, then
  // Ä's two UTF-8 bytes and CR LF.
  EXPECT_EQ(PhraseFileBytes(QString()), QByteArray());
  EXPECT_EQ(PhraseFileBytes(QStringLiteral("a\nÄ")), QByteArray("a\r\n\xC3\x84\r\n"));
  // Round trips must be exact. "a\n" is written as "a\r\n\r\n", and reading it back keeps the
  // empty last line, giving "a\n" again.
  for (const QString& box : {QStringLiteral("one"), QStringLiteral("a\n"), QStringLiteral("\n"),
                             QStringLiteral("x\n\ny"), QStringLiteral("\n\nend"), QStringLiteral("Zoë 😀\nпривет  ")}) {
    SCOPED_TRACE(box.toStdString());
    EXPECT_EQ(PhraseFileText(PhraseFileBytes(box)), box);
  }
  // A lone surrogate cannot be stored in UTF-8: refused, not turned into '?'.
  EXPECT_THROW(PhraseFileBytes(QStringLiteral("ok\nbad") + QChar(0xD800)), TessalyError);
}

TEST(PhraseFile, LoadRefusesWhatIsNoPhraseFile) {
  QTemporaryDir dir;
  const QString path = test::WriteFile(dir.path(), QStringLiteral("p.txt"), "\xEF\xBB\xBF" "a\r\nb\r\n");
  // The mark is dropped, and the final CR LF adds no phrase.
  EXPECT_EQ(LoadPhraseFile(path), QStringLiteral("a\nb"));
  EXPECT_THROW(LoadPhraseFile(dir.filePath(QStringLiteral("missing.txt"))), TessalyError);
  EXPECT_THROW(LoadPhraseFile(dir.path()), TessalyError);  // a folder
  // Larger than the box takes (sparse, so it costs no disk).
  QFile big(dir.filePath(QStringLiteral("big.txt")));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Resizing without writing makes the file one byte over the limit without filling the disk.
  ASSERT_TRUE(big.resize(kMaxPhraseFileBytes + 1));
  big.close();
  // Only "too large" in the message is checked, not the full wording.
  try {
    LoadPhraseFile(big.fileName());
    ADD_FAILURE() << "no error";
  } catch (const TessalyError& e) {
    EXPECT_TRUE(e.description().contains(QStringLiteral("too large"))) << e.description().toStdString();
  }
}
