// Evidence for list-driven searches, engine side: which phrase made each
// row (both engines and the result list), the run's report and its texts,
// and the hit lines read again from a file.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "results/PhraseDetails.h"
#include "results/RunReportText.h"
#include "search/FastSearch.h"
#include "search/HitLines.h"
#include "search/ResultModel.h"
#include "search/RunReport.h"
#include "search/Search.h"
#include "support/Encodings.h"
#include "support/TestEnv.h"

using namespace tessaly;

namespace {

using test::Utf16;

// (line, phrase) of each row, in row order.
using Rows = std::vector<std::pair<qint64, int>>;

// RowsOf flattens a FileHits into (line, phrase) pairs. The groups take entries from hits.lines in
// order, g.rows entries each. Any lines left after the last group are paired with -1, the tests'
// value for "no phrase". Example: groups {phrase 0, 2 rows} and {phrase 1, 1 row} with lines {1,
// 1, 2} give {{1,0},{1,1},{2,1}}.
Rows RowsOf(const FileHits& hits) {
  Rows rows;
  // The index is shared by both loops and only moves forward. lines.at() throws if the groups
  // claim more rows than there are lines, so a miscounted group fails the test instead of reading
  // past the end.
  size_t at = 0;
  for (const PhraseGroup& g : hits.groups)
    for (qsizetype k = 0; k < g.rows; ++k) rows.emplace_back(hits.lines.at(at++), g.phrase);
  // Lines no group claims are kept with phrase -1, so they still show up in the comparison.
  for (; at < hits.lines.size(); ++at) rows.emplace_back(hits.lines[at], -1);
  return rows;
}

// One row of the phrase-recording table: the file's bytes, the search box text (split into phrases
// at its line breaks), the two search options, and the expected rows in row order.
struct PhraseCase {
  std::string name;
  QByteArray bytes;
  QString searchText;
  bool lineMode;
  bool matchCase;
  Rows expected;
};

std::vector<PhraseCase> PhraseCases() {
  // The UTF-16 little-endian byte-order mark. It is put in front of the cases that detect UTF-16
  // by its mark; the big-endian case carries none.
  const QByteArray mark16("\xFF\xFE");
  return {
      {"SeveralPhrasesOnOneLine", "one abc xyz\nxyz only", "abc\nxyz", true, false, {{1, 0}, {1, 1}, {2, 1}}},
      {"PhraseInsideAnotherLongerFirst", "abcdef\nxx cd", "abcdef\ncd", true, false, {{1, 0}, {1, 1}, {2, 1}}},
      {"PhraseInsideAnotherShorterFirst", "xx cd\nabcdef", "cd\nabcdef", true, false, {{1, 0}, {2, 0}, {2, 1}}},
      {"OnlyTheSecondPhraseHits", "nothing\nxyz", "abc\nxyz", true, false, {{2, 1}}},
      {"EmptyPhraseBetweenTwo", "abc\n\nq", "abc\n\nzzz", true, false, {{1, 0}, {1, 1}, {3, 1}}},
      {"TrailingBreakGivesAnEmptyPhrase", "abc\nq", "q\n", true, false, {{2, 0}, {1, 1}, {2, 1}}},
      {"SamePhraseTwice", "abc", "abc\nabc", true, false, {{1, 0}, {1, 1}}},
      {"CaseIgnored", "ABC\nabc", "abc\nABC", true, false, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
      {"MatchCase", "ABC\nabc", "abc\nABC", true, true, {{2, 0}, {1, 1}}},
      {"Utf16WithMark", mark16 + Utf16(QStringLiteral("Жук\r\nlast жук"), false), QStringLiteral("ЖУК\nlast"), true,
       false, {{1, 0}, {2, 0}, {2, 1}}},
      {"Utf16BigEndianWithoutMark", Utf16(QStringLiteral("plain text for the heuristic\nЖук"), true),
       QStringLiteral("жук\nplain"), true, false, {{2, 0}, {1, 1}}},
      {"WholeFileIsOnePhrase", "abc\r\nxyz", "abc\nxyz", false, false, {{0, 0}}},
      {"WholeFileNotFound", "abc", "abc\nxyz", false, false, {}},
      {"WholeFileUtf16", mark16 + Utf16(QStringLiteral("Жук\nзд"), false), QStringLiteral("жук\nЗД"), false, false,
       {{0, 0}}},
  };
}

// Parameterised fixture. The instantiation below names each test after its case.
class PhraseRecording : public ::testing::TestWithParam<PhraseCase> {};

}  // namespace

// Runs one case through every engine, then through the result list, and checks that each row names
// the phrase that made it.
TEST_P(PhraseRecording, BothEnginesAndTheResultListNameThePhrase) {
  const PhraseCase& c = GetParam();
  // The temporary directory, and the case file in it, are removed when the test ends.
  QTemporaryDir dir;
  const QString path = test::WriteFile(dir.path(), QStringLiteral("case.txt"), c.bytes);
  const SearchQuery query{c.searchText, c.lineMode, c.matchCase};
  // Two reference searches (from the file and from the bytes) and two runs of the fast searcher.
  // The streamed run is built with the extra arguments 4096 and 3 and fed the bytes directly.
  const std::vector<std::pair<const char*, FileHits>> engines = {
      {"ReferenceFile", ReferenceSearchFile(path, query)},
      {"ReferenceBytes", ReferenceSearchBytes(c.bytes, query)},
      {"FastFile", FileSearcher(query).SearchFile(path)},
      {"FastStreamed", FileSearcher(query, 4096, 3).SearchBytes(c.bytes)},
  };
  // The engine's name goes into the failure message, so a mismatch says which engine differs.
  for (const auto& [name, hits] : engines) EXPECT_EQ(RowsOf(hits), c.expected) << name;

  // Into the list, after an earlier search, so the run's phrases do not
  // start at 0.
  ResultModel model;
  // AddPhrases takes {phrases, lineMode, matchCase} and, as its use below shows, returns the id of
  // the first phrase it adds. This earlier set pushes the run's ids past 0.
  model.AddPhrases({{QStringLiteral("earlier"), QStringLiteral("run")}, true, true});
  // The same split the engines make, so phrases[i] is the text of phrase index i in the expected
  // rows.
  const QStringList phrases = QueryPhrases(query);
  const int first = model.AddPhrases({phrases, c.lineMode, c.matchCase});
  const FileHits hits = FileSearcher(query).SearchFile(path);
  // AppendFileHits receives the offset `first`, which turns the hits' phrase indices 0..n-1 into
  // the list ids first..first+n-1. It takes a pointer to hits.
  model.AppendFileHits({{path, &hits}}, first);
  // ASSERT ends the test on a count mismatch, so the loop never indexes past the end of the
  // expected rows.
  ASSERT_EQ(model.rowCount(), int(c.expected.size()));
  for (int r = 0; r < model.rowCount(); ++r) {
    // PhraseOf gives the list's id. PlaceInSearch maps that id back to its index within its own
    // search, which must equal the table's index despite the offset.
    const int phrase = model.PhraseOf(r);
    EXPECT_EQ(model.PlaceInSearch(phrase), c.expected[size_t(r)].second) << r;
    // The text looked up by id must be this run's phrase, not one from the earlier search.
    EXPECT_EQ(model.PhraseText(phrase), phrases[c.expected[size_t(r)].second]) << r;
    EXPECT_EQ(model.PhraseSearch(phrase).lineMode, c.lineMode);
    EXPECT_EQ(model.LineOf(r), c.expected[size_t(r)].first);
  }
}

// Case names hold only letters and digits, as gtest requires of test names.
INSTANTIATE_TEST_SUITE_P(Table, PhraseRecording, ::testing::ValuesIn(PhraseCases()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- the run's report

namespace {

// An outcome for the file at `index` in the run's list, holding the given hits and not marked
// failed. Callers set the failure fields where they need them.
FileOutcome Outcome(qsizetype index, FileHits hits) {
  FileOutcome o;
  o.index = index;
  o.hits = std::move(hits);
  return o;
}

FileHits Groups(std::initializer_list<std::pair<int, std::vector<qint64>>> groups) {
  FileHits hits;
  for (const auto& [phrase, lines] : groups) hits.AddGroup(phrase, lines);
  return hits;
}

}  // namespace

TEST(RunReportText, FullRunCountsPhrasesAndFilesInListOrder) {
  const QStringList paths = {"/d/a.txt", "/d/b.txt", "/d/c.txt", "/d/d.txt", "/d/e.txt"};
  RunReport report;
  report.Start(paths, SearchQuery{QStringLiteral("abc\nnone\nxyz"), true, false});
  report.Add(Outcome(0, Groups({{0, {1, 3}}, {2, {2}}})));
  report.Add(Outcome(1, {}));
  // The failed file still counts as searched (the headline says all 5), but it is listed as
  // unreadable, not as a file without hits.
  FileOutcome failed = Outcome(2, {});
  failed.failed = true;
  failed.error = QStringLiteral("File not found: /d/c.txt");
  report.Add(failed);
  report.Add(Outcome(3, Groups({{0, {5}}})));
  report.Add(Outcome(4, {}));
  // false marks a run that was not stopped; compare the stopped run below.
  report.Finish(false, 1.5);

  // Phrases found nowhere come first ("none", index 1), then the rest in index order. Fields:
  // index, text, files with a hit, rows. abc: files a and d, so 2 files and 2+1 = 3 rows. xyz:
  // file a only, so 1 and 1.
  EXPECT_EQ(PhraseSummaryLines(report), (std::vector<PhraseSummaryLine>{
                                            {1, "none", 0, 0}, {0, "abc", 2, 3}, {2, "xyz", 1, 1}}));
  // A header, then one tab-separated line per summary line, every line ending in CR LF.
  EXPECT_EQ(PhraseSummaryTable(report),
            QStringLiteral("Phrase\tFiles with a hit\tRows\r\nnone\t0\t0\r\nabc\t2\t3\r\nxyz\t1\t1\r\n"));
  EXPECT_EQ(PhraseSummaryHeadline(report),
            QStringLiteral("The run searched all 5 files of its list.\n1 of 3 phrases found nowhere: listed first."));
  // b and e are in list order. The failed c is not among them.
  EXPECT_EQ(FilesWithoutHitsPaths(report), (QStringList{"/d/b.txt", "/d/e.txt"}));
  ASSERT_EQ(report.UnreadableFiles().size(), 1u);
  EXPECT_EQ(report.UnreadableFiles()[0].index, 2);
  EXPECT_EQ(report.UnreadableFiles()[0].error, QStringLiteral("File not found: /d/c.txt"));
  // Files with no row (2) and files that could not be read (1) are counted apart.
  EXPECT_EQ(FilesWithoutHitsHeadline(report),
            QStringLiteral("The run searched all 5 files of its list.\n2 files of the 5 searched gave no row; 1 could "
                           "not be read."));
  EXPECT_EQ(PathLinesText(FilesWithoutHitsPaths(report)), QStringLiteral("/d/b.txt\r\n/d/e.txt\r\n"));
  // 3 rows from a plus 1 from d. Files with hits: a and d.
  EXPECT_EQ(report.Rows(), 4);
  EXPECT_EQ(report.FilesWithHits(), 2);
}

TEST(RunReportText, StoppedRunNamesItsLastFileAndListsOnlySearchedFiles) {
  const QStringList paths = {"/d/a.txt", "/d/b.txt", "/d/c.txt"};
  RunReport report;
  EXPECT_EQ(RunStateText(report), QStringLiteral("No search has been run yet."));
  report.Start(paths, SearchQuery{QStringLiteral("abc"), true, false});
  // Right after Start, no outcome has been added.
  EXPECT_EQ(RunStateText(report), QStringLiteral("The search is still running: 0 of 3 files searched so far."));
  report.Add(Outcome(0, {}));
  report.Add(Outcome(1, Groups({{0, {1}}})));
  // Stopped (true). The message names the last file added, index 1, counted from 1 as "file 2",
  // and its path.
  report.Finish(true, 0.1);
  EXPECT_EQ(RunStateText(report), QStringLiteral("The run was stopped after file 2 of 3: /d/b.txt"));
  // Only added outcomes count as searched, so the totals below are of 2 files.
  EXPECT_EQ(FilesWithoutHitsPaths(report), QStringList{"/d/a.txt"});  // c.txt was never searched
  EXPECT_EQ(FilesWithoutHitsHeadline(report).section(QLatin1Char('\n'), 1),
            QStringLiteral("1 file of the 2 searched gave no row; 0 could not be read."));

  // Start resets the report. The second run, stopped at once, keeps none of the first run's
  // outcomes.
  report.Start(paths, SearchQuery{QStringLiteral("abc"), true, false});
  report.Finish(true, 0);
  EXPECT_EQ(RunStateText(report), QStringLiteral("The run was stopped before any file was searched."));
  // Even with no outcome added, every phrase is listed with zero counts.
  EXPECT_EQ(PhraseSummaryTable(report), QStringLiteral("Phrase\tFiles with a hit\tRows\r\nabc\t0\t0\r\n"));
}

// A cell is quoted when it holds a tab or a line break, or when it starts with a quote. Quoting
// wraps the cell in quotes and doubles every quote inside. A quote in the middle alone changes
// nothing. Example: "lead with a leading quote becomes quote, two quotes, lead, quote.
TEST(RunReportText, CellsThatWouldBreakTheTableAreQuoted) {
  EXPECT_EQ(TabSeparatedCell(QStringLiteral("plain \"quoted\" words")), QStringLiteral("plain \"quoted\" words"));
  EXPECT_EQ(TabSeparatedCell(QStringLiteral("a\tb")), QStringLiteral("\"a\tb\""));
  EXPECT_EQ(TabSeparatedCell(QStringLiteral("\"lead")), QStringLiteral("\"\"\"lead\""));
  // An empty string stays empty; it gets no pair of quotes.
  EXPECT_EQ(TabSeparatedCell(QString()), QString());
  // Whole-file mode: the one phrase holds the search box's line breaks.
  RunReport report;
  // In whole-file mode the search text is a single phrase with its line break and quotes, so its
  // cell must be quoted.
  report.Start({"/d/a.txt"}, SearchQuery{QStringLiteral("two\n\"lines\""), false, false});
  // An outcome giving one row in one file, as the expected table's 1 and 1 show.
  report.Add(Outcome(0, FileHits{0}));
  report.Finish(false, 0);
  EXPECT_EQ(PhraseSummaryTable(report),
            QStringLiteral("Phrase\tFiles with a hit\tRows\r\n\"two\n\"\"lines\"\"\"\t1\t1\r\n"));
  // With a single phrase, the headline's second line is a sentence about that phrase, not "n of m
  // phrases".
  EXPECT_EQ(PhraseSummaryHeadline(report).section(QLatin1Char('\n'), 1), QStringLiteral("The phrase was found."));
}

// ---------------------------------------------------------------- the details per phrase

namespace {

// The details as the result rows give them: for each phrase in the
// summary's order, the rows of that phrase in list order.
QString ReferenceDetails(const ResultModel& model, int first, const RunReport& report) {
  // The reference is built from the list's rows, not from the report. For each summary line in
  // summary order, it takes the rows whose id is first + phrase index, in list order.
  QString text = QStringLiteral("Phrase\tFile\tLine\r\n");
  for (const PhraseSummaryLine& line : PhraseSummaryLines(report)) {
    bool any = false;
    for (int r = 0; r < model.rowCount(); ++r) {
      // This skips rows of other phrases, including the earlier search's phrase, which sits below
      // the offset.
      if (model.PhraseOf(r) != first + line.phrase) continue;
      any = true;
      // Phrase and path both go through TabSeparatedCell, so the file named with a tab and the
      // phrase with a quote test quoting here too. The Line cell is empty when the list has no
      // line column (whole-file mode).
      text += TabSeparatedCell(line.text) + QLatin1Char('\t') + TabSeparatedCell(model.PathOf(r)) + QLatin1Char('\t') +
              (model.HasLineColumn() ? QString::number(model.LineOf(r)) : QString()) + QStringLiteral("\r\n");
    }
    // A phrase with no row still gets one line, with empty File and Line cells.
    if (!any) text += TabSeparatedCell(line.text) + QStringLiteral("\t\t\r\n");
  }
  return text;
}

// Which search mode, and which engine makes the hits.
struct DetailsCase {
  std::string name;
  bool lineMode;
  bool fastEngine;
};

class PhraseDetailsTable : public ::testing::TestWithParam<DetailsCase> {};

}  // namespace

// A run made as the window makes it (outcomes into the report, rows into
// the list, after an earlier search): the details equal what the rows say.
TEST_P(PhraseDetailsTable, DetailsEqualAReferenceBuiltFromTheResultRows) {
  const DetailsCase& c = GetParam();
  QTemporaryDir dir;
  // In list order: a file with many hits, one with none, one never created, a name holding a tab,
  // and a short file. Report and rows both follow this order.
  const QStringList paths = {
      test::WriteFile(dir.path(), QStringLiteral("a.txt"), "abc\nxyz abc\n\nABC\n"),
      test::WriteFile(dir.path(), QStringLiteral("no hit.txt"), "nothing here"),
      dir.filePath(QStringLiteral("missing.txt")),
      test::WriteFile(dir.path(), QStringLiteral("tab\tname.txt"), "xyz\r\nq\"uote\r\nabc"),
      test::WriteFile(dir.path(), QStringLiteral("d.txt"), "xyz"),
  };
  // Line mode has four phrases, one found nowhere and one holding a quote. Whole-file mode has
  // only "xyz".
  const QString searchText = c.lineMode ? QStringLiteral("abc\nnowhere\nxyz\nq\"uote") : QStringLiteral("xyz");
  // The fourth field sets the query's code page, kWindows1252.
  const SearchQuery query{searchText, c.lineMode, false, kWindows1252};
  ResultModel model;
  // Sets whether the list has a line column, which ReferenceDetails reads through HasLineColumn.
  model.RebuildColumns(c.lineMode);
  model.AddPhrases({{QStringLiteral("earlier")}, true, false});
  const int first = model.AddPhrases({QueryPhrases(query), c.lineMode, false});
  RunReport report;
  report.Start(paths, query);
  for (qsizetype i = 0; i < paths.size(); ++i) {
    FileOutcome o;
    o.index = i;
    // A missing file becomes a failed outcome. Its hits stay empty, so it adds no rows.
    if (!QFileInfo::exists(paths[i])) {
      o.failed = true;
      o.error = QStringLiteral("File not found");
    } else {
      o.hits = c.fastEngine ? FileSearcher(query).SearchFile(paths[i]) : ReferenceSearchFile(paths[i], query);
    }
    report.Add(o);
    // Only files with hits append rows, one call per file in list order, so row order follows list
    // order.
    if (!o.hits.empty()) model.AppendFileHits({{paths[i], &o.hits}}, first);
  }
  report.Finish(false, 0);
  // Makes sure the run produced rows, so the comparisons below check something.
  ASSERT_GT(model.rowCount(), 2);

  // Built from the finished report alone. The list is only used to build the reference.
  const PhraseDetails details(report);
  const QString reference = ReferenceDetails(model, first, report);
  EXPECT_EQ(details.DetailsText(), reference);
  // Data lines of the reference: its CR LF count minus the header.
  EXPECT_EQ(details.DetailCount(), reference.count(QStringLiteral("\r\n")) - 1);
  // Pieces: the same bytes however the sink takes them.
  QByteArray pieces;
  // WriteDetails hands its output to a sink in pieces. Joined, they must equal the UTF-8 of the
  // whole reference.
  details.WriteDetails([&](const QByteArray& piece) { pieces += piece; });
  EXPECT_EQ(pieces, reference.toUtf8());
  // Files under each phrase: their rows add up to the phrase's count.
  for (qsizetype l = 0; l < qsizetype(details.Lines().size()); ++l) {
    qsizetype rows = 0;
    for (qsizetype k = 0; k < details.FileCount(l); ++k) {
      const PhraseDetails::File file = details.FileAt(l, k);
      rows += file.rows;
      // A file keeps line numbers only in line mode, one per row. In whole-file mode it keeps
      // none.
      EXPECT_EQ(qsizetype(file.lines.size()), c.lineMode ? file.rows : 0);
    }
    EXPECT_EQ(rows, details.Lines()[size_t(l)].rows);
    EXPECT_EQ(details.FileCount(l), details.Lines()[size_t(l)].files);
  }
  // The next run does not change the details made from this one.
  report.Start(paths, SearchQuery{QStringLiteral("other"), true, false});
  EXPECT_EQ(details.DetailsText(), reference);
}

INSTANTIATE_TEST_SUITE_P(Table, PhraseDetailsTable,
                         ::testing::Values(DetailsCase{"LineModeFast", true, true},
                                           DetailsCase{"LineModeReference", true, false},
                                           DetailsCase{"WholeFileFast", false, true},
                                           DetailsCase{"WholeFileReference", false, false}),
                         [](const auto& info) { return info.param.name; });

// Details built while a run goes on keep what the report held at that moment.
TEST(PhraseDetails, AReportMadeWhileTheRunGoesOnKeepsWhatWasThere) {
  RunReport report;
  report.Start({"/d/a.txt", "/d/b.txt"}, SearchQuery{QStringLiteral("abc\nxyz"), true, false});
  report.Add(Outcome(0, Groups({{0, {1, 3}}, {1, {2}}})));
  // Built after file a only. The later Add and Finish must not reach it.
  const PhraseDetails early(report);
  report.Add(Outcome(1, Groups({{0, {7}}})));
  report.Finish(false, 0);
  // Only file a's three rows, abc's rows before xyz's.
  EXPECT_EQ(early.DetailsText(), QStringLiteral("Phrase\tFile\tLine\r\nabc\t/d/a.txt\t1\r\nabc\t/d/a.txt\t3\r\n"
                                                "xyz\t/d/a.txt\t2\r\n"));
  // Details built from the finished report see both files: 3 + 1 = 4 rows.
  EXPECT_EQ(PhraseDetails(report).DetailCount(), 4);
  // Default-constructed details give the header alone.
  EXPECT_EQ(PhraseDetails().DetailsText(), QStringLiteral("Phrase\tFile\tLine\r\n"));  // no run yet
}

// ---------------------------------------------------------------- hit lines

namespace {

// Serves a byte array through the ByteSource interface, at most `max` bytes per Read. The read
// size given to ReadHitLines therefore sets the block edges exactly.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
  qsizetype Read(char* dst, qsizetype max) override {
    // Bytes left, capped at max. At the end n is 0: nothing is copied and Read returns 0.
    const qsizetype n = std::min(max, bytes_.size() - at_);
    if (n > 0) std::memcpy(dst, bytes_.constData() + at_, size_t(n));
    at_ += n;
    return n;
  }
  bool AtEnd() const override { return at_ >= bytes_.size(); }
  // Reports the full length up front, as a file's size would.
  qint64 Size() const override { return bytes_.size(); }

 private:
  QByteArray bytes_;
  qsizetype at_ = 0;
};

// Builds an expected line. By default it is a context line with no marks and nothing cut.
// cutBefore and cutAfter count what is left out of the line's start and end, as the huge-line
// cases' numbers show.
HitLine Line(qint64 number, const QString& text, std::vector<HitMark> marks = {}, bool hitLine = false,
             qint64 cutBefore = 0, qint64 cutAfter = 0) {
  HitLine line;
  line.number = number;
  line.text = text;
  line.marks = std::move(marks);
  line.hitLine = hitLine;
  line.cutBefore = cutBefore;
  line.cutAfter = cutAfter;
  return line;
}

// Hit is the occurrence that made the row (flag true). Also is any other occurrence shown on the
// same lines.
HitMark Hit(qsizetype start, qsizetype length, int phrase = 0) { return {start, length, phrase, true}; }
HitMark Also(qsizetype start, qsizetype length, int phrase = 0) { return {start, length, phrase, false}; }

// A line-mode request: the phrases split from a search box text, the row's line (counted from 1),
// its phrase index and the context lines around it. The caller sets the path.
HitLinesRequest LineRow(const QString& phrases, qint64 line, int phrase, int context = 2, bool matchCase = false) {
  HitLinesRequest r;
  r.phrases = SplitPhrases(phrases);
  r.lineMode = true;
  r.matchCase = matchCase;
  r.line = line;
  r.phrase = phrase;
  r.context = context;
  return r;
}

// A whole-file request: one phrase with its line breaks, and no line or phrase set. The reader
// finds the hit itself; WholeFileShowsTheFirstHit expects the first occurrence.
HitLinesRequest WholeFileRow(const QString& text, int context = 2, bool matchCase = false) {
  HitLinesRequest r;
  r.phrases = {text};
  r.lineMode = false;
  r.matchCase = matchCase;
  r.context = context;
  return r;
}

struct HitCase {
  std::string name;
  QByteArray bytes;
  HitLinesRequest request;
  HitStatus status;
  std::vector<HitLine> lines;
  // Empty by default: Fine cases expect no reason.
  QString reason = {};
};

std::vector<HitCase> HitCases() {
  const QByteArray six = "l1\nl2\nl3 abc\nl4\nl5\nl6";
  const QByteArray longLine = QByteArray(100000, 'a') + "needle" + QByteArray(50000, 'b') + "\nnext";
  // 300 + 6 + 1694 = 2000 characters, with the hit at offset 300 in the window.
  const QString shownLong = QString(300, u'a') + "needle" + QString(2000 - 306, u'b');
  return {
      {"MiddleLineTwoAround", six, LineRow("abc", 3, 0), HitStatus::Fine,
       {Line(1, "l1"), Line(2, "l2"), Line(3, "l3 abc", {Hit(3, 3)}, true), Line(4, "l4"), Line(5, "l5")}},
      {"FirstLineHasNoneBefore", "abc\nx\ny\nz", LineRow("abc", 1, 0), HitStatus::Fine,
       {Line(1, "abc", {Hit(0, 3)}, true), Line(2, "x"), Line(3, "y")}},
      {"LastLineWithoutBreak", "a\nb\nlast abc", LineRow("abc", 3, 0), HitStatus::Fine,
       {Line(1, "a"), Line(2, "b"), Line(3, "last abc", {Hit(5, 3)}, true)}},
      {"NoContext", six, LineRow("abc", 3, 0, 0), HitStatus::Fine, {Line(3, "l3 abc", {Hit(3, 3)}, true)}},
      {"ContextAtMostTen", six, LineRow("abc", 3, 0, 50), HitStatus::Fine,
       {Line(1, "l1"), Line(2, "l2"), Line(3, "l3 abc", {Hit(3, 3)}, true), Line(4, "l4"), Line(5, "l5"),
        Line(6, "l6")}},
      {"EveryPhraseMarkedCaseIgnored", "Abc and XYZ and abc", LineRow("abc\nxyz", 1, 1, 0), HitStatus::Fine,
       {Line(1, "Abc and XYZ and abc", {Also(0, 3, 0), Hit(8, 3, 1), Also(16, 3, 0)}, true)}},
      {"MatchCaseMarksExactOnly", "Abc and XYZ and abc", LineRow("abc\nxyz", 1, 0, 0, true), HitStatus::Fine,
       {Line(1, "Abc and XYZ and abc", {Hit(16, 3, 0)}, true)}},
      {"LineEndsOfEveryKind", "a\r\nb\rc abc\nd\r\n", LineRow("ABC", 3, 0, 1), HitStatus::Fine,
       {Line(2, "b"), Line(3, "c abc", {Hit(2, 3)}, true), Line(4, "d")}},
      {"Utf16WithMark", "\xFF\xFE" + Utf16(QStringLiteral("x\r\nЖук здесь\r\ny"), false), LineRow("жук", 2, 0, 1),
       HitStatus::Fine, {Line(1, "x"), Line(2, QStringLiteral("Жук здесь"), {Hit(0, 3)}, true), Line(3, "y")}},
      {"Utf16WithoutMark", Utf16(QStringLiteral("plain text for the heuristic\nЖук"), true), LineRow("жук", 2, 0, 0),
       HitStatus::Fine, {Line(2, QStringLiteral("Жук"), {Hit(0, 3)}, true)}},
      {"Utf8MarkIsNotText", "\xEF\xBB\xBF" "abc", LineRow("abc", 1, 0, 0), HitStatus::Fine,
       {Line(1, "abc", {Hit(0, 3)}, true)}},
      {"LegacyByteAsWindows1252", "caf\xE9 \x80 abc", LineRow("CAFÉ", 1, 0, 0), HitStatus::Fine,
       {Line(1, QStringLiteral("café € abc"), {Hit(0, 4)}, true)}},
      {"FileWithoutAMarkInTheRunsCodePage", "x\r\n\xcf\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0",
       [] {
         // These bytes have no mark, so the request's code page 1251 decides how they are read.
         // They must come out as the expected text.
         HitLinesRequest r = LineRow(QStringLiteral("привет"), 2, 0, 0);
         r.codePage = 1251;
         return r;
       }(),
       HitStatus::Fine, {Line(2, QStringLiteral("Привет мир"), {Hit(0, 6)}, true)}},
      {"DottedCapitalIMarkedWhole", "\xC4\xB0STANBUL", LineRow("i", 1, 0, 0), HitStatus::Fine,
       {Line(1, QStringLiteral("İSTANBUL"), {Hit(0, 1)}, true)}},
      {"DotOfTheCapitalIAlone", "x\xC4\xB0", LineRow(QStringLiteral("\u0307"), 1, 0, 0), HitStatus::Fine,
       {Line(1, QStringLiteral("xİ"), {Hit(1, 1)}, true)}},
      {"SupplementaryFolded", QStringLiteral("a 𐐀 b").toUtf8(), LineRow(QStringLiteral("𐐨"), 1, 0, 0), HitStatus::Fine,
       {Line(1, QStringLiteral("a 𐐀 b"), {Hit(2, 2)}, true)}},
      {"EmptyPhraseRow", "abc\nq abc\n", LineRow("abc\n", 2, 1, 1), HitStatus::Fine,
       {Line(1, "abc", {Also(0, 3)}), Line(2, "q abc", {Also(2, 3)}, true), Line(3, "")}},
      {"NoPhraseRecorded", six, LineRow("", 2, -1, 0), HitStatus::Fine, {Line(2, "l2", {}, true)}},
      {"LineNoLongerHoldsThePhrase", six, LineRow("l4\nzzz", 3, 1, 1), HitStatus::Changed,
       {Line(2, "l2"), Line(3, "l3 abc", {}, true), Line(4, "l4", {Also(0, 2)})},
       "Line 3 no longer holds \"zzz\": the file has changed since the search."},
      {"LineIsGone", "a\nb abc", LineRow("abc", 5, 0), HitStatus::Changed, {},
       "The file ends at line 2 now, before line 5: it has changed since the search."},
      {"EmptyFileLineOne", "", LineRow("abc", 1, 0), HitStatus::Changed, {Line(1, "", {}, true)},
       "Line 1 no longer holds \"abc\": the file has changed since the search."},
      {"WholeFileHitSpansLines", "zero\none abc\r\nxyz two\nthree\nfour", WholeFileRow("ABC\nXYZ", 1), HitStatus::Fine,
       {Line(1, "zero"), Line(2, "one abc", {Hit(4, 3)}, true), Line(3, "xyz two", {Hit(0, 3)}, true),
        Line(4, "three")}},
      {"WholeFileShowsTheFirstHit", "x\nabc\ny\nabc abc", WholeFileRow("abc", 0), HitStatus::Fine,
       {Line(2, "abc", {Hit(0, 3)}, true)}},
      {"WholeFileHitFromALineBreak", "abc\r\nxyz", WholeFileRow("\nxyz", 0), HitStatus::Fine,
       {Line(1, "abc", {}, true), Line(2, "xyz", {Hit(0, 3)}, true)}},
      {"WholeFileNotFound", "abc\nxyz", WholeFileRow("abc xyz"), HitStatus::Changed, {},
       "The file no longer holds \"abc xyz\": it has changed since the search."},
      {"HugeLineCutAroundItsHit", longLine, LineRow("NEEDLE", 1, 0, 1), HitStatus::Fine,
       {Line(1, shownLong, {Hit(300, 6)}, true, 99700, 150006 - 99700 - 2000), Line(2, "next")}},
      {"HugeLineWholeFileMode", longLine, WholeFileRow("needle", 1), HitStatus::Fine,
       {Line(1, shownLong, {Hit(300, 6)}, true, 99700, 150006 - 99700 - 2000), Line(2, "next")}},
      {"WholeFileHitFromTheEndOfAHugeLine", QByteArray(100000, 'a') + "abc\r\nxyz end", WholeFileRow("ABC\nXYZ", 0),
       HitStatus::Fine,
       {Line(1, QString(300, u'a') + "abc", {Hit(300, 3)}, true, 99700, 0), Line(2, "xyz end", {Hit(0, 3)}, true)}},
      {"LongLineHitNearItsStart", QByteArray(10, 'a') + "needle" + QByteArray(5000, 'b'), LineRow("needle", 1, 0, 0),
       HitStatus::Fine, {Line(1, QString(10, u'a') + "needle" + QString(1984, u'b'), {Hit(10, 6)}, true, 0, 3016)}},
      {"LongContextLineCutAtItsEnd", QByteArray(5000, 'x') + "\nabc", LineRow("abc", 2, 0, 1), HitStatus::Fine,
       {Line(1, QString(2000, u'x'), {}, false, 0, 3000), Line(2, "abc", {Hit(0, 3)}, true)}},
  };
}

class HitLinesTable : public ::testing::TestWithParam<HitCase> {};

}  // namespace

// Each case is read from a real file, then from memory at several read sizes. Every read must
// equal the file's answer.
TEST_P(HitLinesTable, EveryBlockSizeAndTheFileGiveTheExpectedLines) {
  const HitCase& c = GetParam();
  QTemporaryDir dir;
  HitLinesRequest request = c.request;
  // The table's requests hold no path; it is set on a copy.
  request.path = test::WriteFile(dir.path(), QStringLiteral("case.txt"), c.bytes);
  const HitLines fromFile = ReadHitLines(request);
  EXPECT_EQ(fromFile.status, c.status);
  EXPECT_EQ(fromFile.reason, c.reason);
  // ASSERT keeps the loop from indexing past either vector.
  ASSERT_EQ(fromFile.lines.size(), c.lines.size());
  for (size_t i = 0; i < c.lines.size(); ++i) {
    const HitLine& got = fromFile.lines[i];
    const HitLine& want = c.lines[i];
    EXPECT_EQ(got.number, want.number) << i;
    EXPECT_EQ(got.text, want.text) << i;
    EXPECT_EQ(got.cutBefore, want.cutBefore) << i;
    EXPECT_EQ(got.cutAfter, want.cutAfter) << i;
    EXPECT_EQ(got.hitLine, want.hitLine) << i;
    EXPECT_EQ(got.marks, want.marks) << i;
  }
  // Block edges inside characters, CR LF pairs and the phrase.
  for (const qsizetype readSize : {1, 2, 3, 7, 4096}) {
    MemorySource source(c.bytes);
    EXPECT_EQ(ReadHitLines(source, request, {}, readSize), fromFile) << "read size " << readSize;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HitLinesTable, ::testing::ValuesIn(HitCases()),
                         [](const auto& info) { return info.param.name; });

// The reason names the path, and a folder gets a reason of its own.
TEST(HitLines, UnreadableFilesGiveTheReadersReason) {
  QTemporaryDir dir;
  HitLinesRequest request = LineRow("abc", 1, 0);
  request.path = dir.path() + QStringLiteral("/gone.txt");
  HitLines answer = ReadHitLines(request);
  EXPECT_EQ(answer.status, HitStatus::Unreadable);
  EXPECT_EQ(answer.reason, QStringLiteral("File not found: ") + request.path);
  EXPECT_TRUE(answer.lines.empty());
  request.path = dir.path();
  EXPECT_EQ(ReadHitLines(request).reason, QStringLiteral("Path is a folder, not a file: ") + dir.path());
}

TEST(HitLines, FilesLongerThanTheirSizeAreReadToTheEnd) {
  // stat says 0 for a /proc file: its hit is shown all the same, as the
  // search found it.
  const QString path = QStringLiteral("/proc/self/status");
  QFile file(path);
  // /proc is Linux-only, so elsewhere the test is skipped.
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no /proc";
  const QList<QByteArray> lines = file.readAll().split('\n');
  // Index of the "Threads:" line, counted from 0; the request asks for line at + 1.
  const qsizetype at = std::find_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("Threads:"); }) - lines.begin();
  // If no line matched, `at` equals the size and the test stops here.
  ASSERT_LT(at, lines.size());
  // Context 0, so exactly one line is expected.
  HitLinesRequest request = LineRow("threads:", at + 1, 0, 0);
  request.path = path;
  const HitLines answer = ReadHitLines(request);
  EXPECT_EQ(answer.status, HitStatus::Fine) << answer.reason.toStdString();
  ASSERT_EQ(answer.lines.size(), 1u);
  EXPECT_EQ(answer.lines[0].number, at + 1);
  EXPECT_TRUE(answer.lines[0].text.startsWith(QStringLiteral("Threads:")));
}

TEST(HitLines, AbandonedBetweenBlocks) {
  MemorySource source(QByteArray(100000, 'a') + "\nabc");
  int asked = 0;
  // 100004 bytes read in 1024-byte blocks. The callback is asked between blocks and returns true
  // twice, then false on the third call.
  const HitLines answer = ReadHitLines(source, LineRow("abc", 2, 0), [&] { return ++asked < 3; }, 1024);
  // The reader stops at the first false and asks no more.
  EXPECT_EQ(asked, 3);
  // An abandoned read answers Unreadable, not a partial result.
  EXPECT_EQ(answer.status, HitStatus::Unreadable);
  EXPECT_TRUE(answer.lines.empty());
}

// Thousands of phrases: every occurrence of every phrase in the lines shown
// is marked, as looking for each phrase in each line finds them.
TEST(HitLines, ManyPhrasesMarkWhatEachPhraseAloneFinds) {
  QStringList phrases;
  // Decoys built from i * 7919 % 100000. For example, i = 0 gives "ID-0", which the last line
  // holds.
  for (int i = 0; i < 3000; ++i) phrases << QStringLiteral("ID-%1").arg(i * 7919 % 100000);  // decoys, a few found
  // Phrases that overlap ("ID-12" inside "ID-123", "D-1" inside both), a repeat of "ID-12" at two
  // indices, an empty phrase, a lone combining dot, a supplementary letter and case pairs.
  phrases << QStringLiteral("i") << QStringLiteral("k") << QStringLiteral("ID-12") << QStringLiteral("ID-123")
          << QStringLiteral("D-1") << QStringLiteral("istanbul") << QStringLiteral("𐐨") << QStringLiteral("z")
          << QStringLiteral("ID-12") << QStringLiteral("\u0307") << QStringLiteral("ende") << QString()
          << QStringLiteral("Kelvin") << QStringLiteral("ё");
  const QString text = QStringLiteral(
      "ID-123 and ID-12 and id-1234\n"
      "\u0130STANBUL istanbul \u212Aelvin kelvin\n"
      "a 𐐀 b ID-700 ID-57 Ёж ёж\n"
      "no mark here\n"
      "ID-0 at the ende");
  for (const bool matchCase : {false, true}) {
    SCOPED_TRACE(matchCase ? "match case" : "case ignored");
    HitLinesRequest request;
    request.phrases = phrases;
    request.lineMode = true;
    request.matchCase = matchCase;
    request.line = 3;
    request.phrase = -1;
    request.context = 2;
    MemorySource source(text.toUtf8());
    const HitLines answer = ReadHitLines(source, request);
    ASSERT_EQ(answer.lines.size(), 5u);
    int marked = 0;
    for (const HitLine& line : answer.lines) {
      SCOPED_TRACE(line.text.toStdString());
      std::vector<std::pair<qsizetype, int>> expected, got;
      // The folded text plus `from`, which maps each folded position back to the shown text, so a
      // match in folded text is expected at its start in the line.
      const FoldedText folded = FoldWithMap(line.text);
      for (int j = 0; j < phrases.size(); ++j) {
        // Empty phrases mark nothing.
        if (phrases[j].isEmpty()) continue;
        const QString& in = matchCase ? line.text : folded.text;
        const QString needle = matchCase ? phrases[j] : LowerCase(phrases[j]);
        // Each search resumes after the previous match, so overlapping matches of one phrase are
        // not expected. Each phrase is searched alone, so a phrase inside another, or a repeated
        // phrase, gets its own marks.
        for (qsizetype at = in.indexOf(needle); at >= 0; at = in.indexOf(needle, at + needle.size()))
          expected.emplace_back(matchCase ? at : folded.from[size_t(at)], j);
      }
      for (const HitMark& mark : line.marks) got.emplace_back(mark.start, mark.phrase);
      // Sorting compares the marks as collections, whatever order the reader gives them in.
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, expected);
      marked += int(got.size());
    }
    // The lines must really hold marks, so two empty lists cannot pass.
    EXPECT_GT(marked, 10);
  }
}

TEST(HitLines, FoldingOneCharacterAtATimeIsTheProgramsLowerCase) {
  // Mixes letters whose case mapping depends on context or may change length with unpaired
  // surrogates at both ends.
  const QString text = QStringLiteral("ΣΑΣ İI K ẞ 𐐀Ǆǅ ﬃ ŉ ᾼ Ω Ab") + QChar(0xD800) + QStringLiteral("Ж") + QChar(0xDC00);
  const FoldedText folded = FoldWithMap(text);
  EXPECT_EQ(folded.text, LowerCase(text));
  // One entry per folded code unit plus one for the end, which maps to the original length. A
  // match ending at the folded text's end thus maps to the shown text's end.
  ASSERT_EQ(folded.from.size(), size_t(folded.text.size()) + 1);
  EXPECT_EQ(folded.from.back(), text.size());
  // `from` never decreases, so a mapped start never lands after its mapped end.
  for (size_t i = 1; i < folded.from.size(); ++i) EXPECT_LE(folded.from[i - 1], folded.from[i]);
}
