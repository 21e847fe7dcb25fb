#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The results workbook handed to the spreadsheet program, and the phrase
// summary's details as a workbook.
namespace tessaly {

class PhraseDetails;
class ResultModel;

// The rows a sheet holds below its title row (1,048,576 in all).
constexpr qsizetype kSheetDataRows = 1'048'575;

// The checked rows of a result list, copied, so that the workbook can be
// written away from the list (on a worker) while the list changes: 16 bytes
// a row, the paths shared with the list's own table.
struct WorkbookRows {
  QStringList titles;  // the column titles
  std::vector<QString> paths;
  struct Row {
    qint32 row = 0;      // its place in the list: sheet row row + 2
    quint32 path = 0;    // index into paths
    qint64 line = 0;     // 0: no "Line" cell
  };
  std::vector<Row> rows;  // the checked rows, in list order
};
WorkbookRows TakeWorkbookRows(const ResultModel& list);

// The first checked row (0-based) that lies past the sheet's last row, or
// -1 when every checked row fits.
qsizetype FirstCheckedRowPastSheet(const ResultModel& list);

// As WriteResultsWorkbook below, from a copy of the rows. progress, when
// given, is told how many of the rows are written now and then (every few
// thousand rows, from any thread).
void WriteResultsWorkbook(const QString& path, const WorkbookRows& rows,
                          const std::function<void(qsizetype written)>& progress = {});

// Writes an .xlsx workbook of one sheet to path (replacing what is there),
// or a workbook template when path ends in ".xltx" (opened by spreadsheet
// programs as a new, untitled document):
// sheet row 1 holds the column titles; sheet row r + 1 belongs to result row
// r, filled when the row is checked and left empty when not. The first cell
// is written as it is; the later cells (the line number) lose every "=".
// Every cell is a string cell, never a formula. Columns are sized from the
// length of their longest text. Throws TessalyError when the file cannot be
// written or a checked row lies beyond the last row a sheet can hold.
void WriteResultsWorkbook(const QString& path, const ResultModel& list);

// Writes a workbook to path by way of a new file beside it, which replaces
// path only once it is whole: a failure leaves what was there. Refuses a
// path that names a folder or anything but a regular file. write gets the
// new file's name. Throws TessalyError.
void ReplaceWithWorkbook(const QString& path, const std::function<void(const QString& newFile)>& write);

// The phrase summary's details as an .xlsx workbook of one sheet: row 1
// "Phrase", "File", "Line", then one row per detail line
// (PhraseDetails::ForEachDetail): phrase and path as string cells, the line
// as a number cell (no cell in whole-file mode or for a phrase found
// nowhere). Throws TessalyError, also when the lines do not fit a sheet.
void WritePhraseDetailsWorkbook(const QString& path, const PhraseDetails& details);

// Creates a new, empty file in the user's temporary folder for a workbook
// ("Tessaly-XXXXXX.xlsx"; on Windows the template "Tessaly-XXXXXX.xltx",
// which the desktop opens as a new workbook) and returns its path. The file
// is left for the spreadsheet program to read; it is not removed. Throws
// TessalyError.
QString NewTemporaryWorkbookPath();

// Width of a sheet column, in the sheet's character units, for a longest
// text of the given length: roomy enough for the text, within the limits a
// sheet allows.
double SheetColumnWidth(qsizetype longestText);

}  // namespace tessaly
