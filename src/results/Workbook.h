#pragma once
#include <QString>

// The results workbook handed to the spreadsheet program.
namespace tessaly {

class ResultModel;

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
