#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

#include "common/Error.h"
#include "results/PhraseDetails.h"
#include "results/Workbook.h"
#include "search/RunReport.h"
#include "support/ResultRows.h"

using namespace tessaly;

namespace {

// Reads a workbook back with an independent reader (Debian's python3-openpyxl;
// the system interpreter, where the Debian module lives): every cell of the
// active sheet as [value, type] by row, and the column widths.
QJsonObject ReadBack(const QString& path) {
  static const char* script = R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
rows = [[[c.value, c.data_type] for c in row]
        for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column)]
widths = {k: d.width for k, d in ws.column_dimensions.items()}
print(json.dumps({"sheets": len(wb.worksheets), "rows": rows, "widths": widths}))
)";
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    ADD_FAILURE() << "openpyxl failed: " << python.readAllStandardError().toStdString();
    return {};
  }
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QJsonArray S(const QString& text) { return {text, QStringLiteral("s")}; }
QJsonArray Empty() { return {QJsonValue(), QStringLiteral("n")}; }

}  // namespace

TEST(ResultsWorkbook, TitleRowOneSheetRowPerResultRowAllStringCells) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("r.xlsx"));
  ResultModel model;
  const QString nonAscii = QStringLiteral("/tmp/Grüße/Жук 😀.txt");
  test::FillResults(model, true,
                    {{"/data/a.txt", 7, true},
                     {"/data/unchecked-and-much-longer-than-the-others.txt", 12, false},
                     {"=1+2", 3, true},  // text, never a formula
                     {"/data/long.log", qint64(1) << 32, true},  // past 32 bits
                     {nonAscii, 0, true}});
  WriteResultsWorkbook(path, model);

  const QJsonObject book = ReadBack(path);
  EXPECT_EQ(book.value("sheets").toInt(), 1);
  const QJsonArray expected = {
      QJsonArray{S("Results"), S("Line")},
      QJsonArray{S("/data/a.txt"), S("7")},
      QJsonArray{Empty(), Empty()},  // the unchecked row keeps its sheet row, empty
      QJsonArray{S("=1+2"), S("3")},
      QJsonArray{S("/data/long.log"), S("4294967296")},
      QJsonArray{S(nonAscii), Empty()},
  };
  EXPECT_EQ(book.value("rows").toArray(), expected) << QJsonDocument(book).toJson().toStdString();

  // Columns fitted to the written texts; the unchecked row does not count.
  // The file stores a width with the cell margins added (under one unit).
  const QJsonObject widths = book.value("widths").toObject();
  EXPECT_NEAR(widths.value("A").toDouble(), SheetColumnWidth(nonAscii.size()) + 0.5, 0.5);
  EXPECT_NEAR(widths.value("B").toDouble(), SheetColumnWidth(10) + 0.5, 0.5);  // "4294967296"
}

// Text shaped like the format's escape of a character ("_x0041_") is shown
// as it is by the readers that honour that escape (Excel, LibreOffice): the
// cells read back from the sheet's own XML and decoded by the format's rule
// give the paths unchanged.
TEST(ResultsWorkbook, TextShapedLikeTheFormatsCharacterEscapeStaysAsItIs) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("r.xlsx"));
  const QStringList paths = {"/data/Q1_x0020_report.txt", "/data/_x005F_.txt", "/data/_x0041_x0042_.txt",
                             "/data/_X00e9__xBEEF_x.txt", "/data/_x12_ and _x123G_.txt"};
  std::vector<ResultRow> rows;
  for (const QString& p : paths) rows.push_back({p, 0, true});
  ResultModel model;
  test::FillResults(model, false, rows);
  WriteResultsWorkbook(path, model);

  static const char* script = R"(
import re, sys, zipfile, xml.etree.ElementTree as ET
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
sheet = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml"))
for cell in sheet.iterfind(".//m:c", ns):
    text = "".join(t.text or "" for t in cell.iterfind(".//m:t", ns))
    print(re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text))
)";
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
  ASSERT_TRUE(python.waitForFinished(60000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QStringList{"Results"} + paths);
}

// A workbook written to an .xltx name is a template (spreadsheet programs open
// it as a new, untitled document): the template content type, a sound
// archive, and the same cells.
TEST(ResultsWorkbook, AnXltxNameGivesATemplateWithTheSameCells) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("r.xltx"));
  ResultModel model;
  test::FillResults(model, true, {{"/data/a.txt", 7, true}, {"/data/b.txt", 9, true}});
  WriteResultsWorkbook(path, model);
  static const char* script = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
types = z.read("[Content_Types].xml").decode()
assert 'PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"' in types, types
print("template")
)";
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
  ASSERT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("template")) << python.readAllStandardError().toStdString();
  const QJsonArray expected = {QJsonArray{S("Results"), S("Line")}, QJsonArray{S("/data/a.txt"), S("7")},
                               QJsonArray{S("/data/b.txt"), S("9")}};
  EXPECT_EQ(ReadBack(path).value("rows").toArray(), expected);
}

TEST(ResultsWorkbook, OneColumnNothingCheckedGivesTheTitleRowOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("r.xlsx"));
  ResultModel model;
  test::FillResults(model, false, {{"/a", 0, false}, {"/b", 0, false}});
  WriteResultsWorkbook(path, model);
  EXPECT_EQ(ReadBack(path).value("rows").toArray(), (QJsonArray{QJsonArray{S("Results")}}));
}

TEST(ResultsWorkbook, ColumnWidthsStayWithinTheSheetLimits) {
  EXPECT_GE(SheetColumnWidth(0), 8.43);
  EXPECT_GE(SheetColumnWidth(40), 40);
  EXPECT_EQ(SheetColumnWidth(100000), 255);
}

TEST(ResultsWorkbook, ACheckedRowBeyondTheLastSheetRowIsRefusedBeforeWriting) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("r.xlsx"));
  // 1,048,576 sheet rows: the title and 1,048,575 result rows.
  std::vector<ResultRow> rows(1048576, ResultRow{QStringLiteral("/a"), 0, false});
  rows.back().checked = true;
  ResultModel model;
  test::FillResults(model, false, rows);
  EXPECT_THROW(WriteResultsWorkbook(path, model), TessalyError);
  EXPECT_FALSE(QFile::exists(path));
  model.SetChecked(1048575, false);
  model.SetChecked(1048574, true);  // the last row that fits
  EXPECT_NO_THROW(WriteResultsWorkbook(path, model));
  EXPECT_TRUE(QFile::exists(path));
}

TEST(ResultsWorkbook, UnwritablePlaceThrows) {
  ResultModel model;
  test::FillResults(model, false, {{"/a", 0, true}});
  EXPECT_THROW(WriteResultsWorkbook(QStringLiteral("/proc/tessaly-no/r.xlsx"), model), TessalyError);
}

TEST(NewTemporaryWorkbookPath, UniqueEmptyFilesInTheTemporaryFolder) {
  const QString a = NewTemporaryWorkbookPath(), b = NewTemporaryWorkbookPath();
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.endsWith(QStringLiteral(".xlsx")));
  EXPECT_TRUE(QFile::exists(a));
  QFile::remove(a);
  QFile::remove(b);
}

// The summary's details as a workbook: phrase and path as text (a path
// shaped like a number or a formula stays text), the line as a number, no
// line cell in whole-file mode or for a phrase found nowhere.
TEST(PhraseDetailsWorkbook, StringCellsPathAsTextLineAsNumber) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("d.xlsx"));
  RunReport report;
  report.Start({"/d/a.txt", "12345", "=1+2"}, SearchQuery{QStringLiteral("abc\nnowhere\n=x"), true, false});
  auto add = [&](qsizetype index, std::initializer_list<std::pair<int, std::vector<qint64>>> groups) {
    FileOutcome o;
    o.index = index;
    for (const auto& [phrase, lines] : groups) o.hits.AddGroup(phrase, lines);
    report.Add(o);
  };
  add(0, {{0, {3, 9}}, {2, {4}}});
  add(1, {{0, {1}}});
  add(2, {{2, {qint64(1) << 33}}});
  report.Finish(false, 0);
  WritePhraseDetailsWorkbook(path, PhraseDetails(report));
  auto N = [](double v) { return QJsonArray{v, QStringLiteral("n")}; };
  const QJsonArray expected = {
      QJsonArray{S("Phrase"), S("File"), S("Line")},
      QJsonArray{S("nowhere"), Empty(), Empty()},
      QJsonArray{S("abc"), S("/d/a.txt"), N(3)},
      QJsonArray{S("abc"), S("/d/a.txt"), N(9)},
      QJsonArray{S("abc"), S("12345"), N(1)},
      QJsonArray{S("=x"), S("/d/a.txt"), N(4)},
      QJsonArray{S("=x"), S("=1+2"), N(double(qint64(1) << 33))},
  };
  EXPECT_EQ(ReadBack(path).value("rows").toArray(), expected) << QJsonDocument(ReadBack(path)).toJson().toStdString();

  // Whole-file mode: no line cells; a new file replaces the old one whole.
  report.Start({"/d/a.txt"}, SearchQuery{QStringLiteral("two\nlines"), false, false});
  add(0, {{0, {0}}});
  report.Finish(false, 0);
  ReplaceWithWorkbook(path, [&](const QString& fresh) { WritePhraseDetailsWorkbook(fresh, PhraseDetails(report)); });
  EXPECT_EQ(ReadBack(path).value("rows").toArray(),
            (QJsonArray{QJsonArray{S("Phrase"), S("File"), S("Line")}, QJsonArray{S("two\nlines"), S("/d/a.txt"), Empty()}}));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"d.xlsx"});  // no leftovers
}

TEST(PhraseDetailsWorkbook, AFailedWriteLeavesTheOldFileAndNoLeftovers) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("d.xlsx"));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
  old.close();
  EXPECT_THROW(ReplaceWithWorkbook(path, [](const QString&) { throw TessalyError(QStringLiteral("disk full")); }),
               TessalyError);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("old"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"d.xlsx"});
  // A folder is never replaced.
  EXPECT_THROW(ReplaceWithWorkbook(dir.path(), [](const QString&) {}), TessalyError);
}

// From a copy of the rows, as the window's worker writes it: the same sheet,
// and the progress reaches every row.
TEST(ResultsWorkbook, ACopyOfTheCheckedRowsGivesTheSameSheet) {
  QTemporaryDir dir;
  ResultModel model;
  std::vector<ResultRow> rows;
  for (int i = 0; i < 9000; ++i) rows.push_back({QStringLiteral("/d/f%1.txt").arg(i / 3), i + 1, i % 4 != 1});
  test::FillResults(model, true, rows);
  const QString direct = dir.filePath(QStringLiteral("a.xlsx")), copied = dir.filePath(QStringLiteral("b.xlsx"));
  WriteResultsWorkbook(direct, model);
  const WorkbookRows copy = TakeWorkbookRows(model);
  model.Clear();  // the list may change meanwhile
  std::vector<qsizetype> progress;
  WriteResultsWorkbook(copied, copy, [&](qsizetype written) { progress.push_back(written); });
  EXPECT_EQ(ReadBack(copied), ReadBack(direct));
  EXPECT_EQ(progress.back(), qsizetype(copy.rows.size()));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}
