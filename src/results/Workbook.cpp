#include "results/Workbook.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <vector>

#include "common/Error.h"
#include "search/ResultModel.h"

namespace tessaly {

namespace {

constexpr double kDefaultWidth = 8.43;  // a sheet's standard column width
constexpr double kMaxWidth = 255;       // the widest column a sheet allows

[[noreturn]] void Fail(const QString& path, const QString& reason) {
  throw TessalyError(QStringLiteral("Cannot write the workbook %1: %2").arg(path, reason));
}

QString CellText(const ResultModel& list, int row, int column) {
  QString text = list.CellText(row, column);
  if (column > 0) text.remove(u'=');
  return text;
}

// The text a string cell stores for text. The format writes a character as
// "_xHHHH_" (libxlsxwriter does so for control characters), and readers
// decode every such run, so an underscore that starts one in the text itself
// is written as its own escape, "_x005F_": "_x0041_" then reads back as it is.
QByteArray CellBytes(const QString& text) {
  static const QRegularExpression escapeShaped(QStringLiteral("_(?=[xX][0-9A-Fa-f]{4}_)"));
  if (!text.contains(u'_')) return text.toUtf8();
  QString escaped = text;
  return escaped.replace(escapeShaped, QStringLiteral("_x005F_")).toUtf8();
}

}  // namespace

double SheetColumnWidth(qsizetype longestText) {
  return std::min(kMaxWidth, std::max(kDefaultWidth, double(longestText) * 1.1 + 2));
}

void WriteResultsWorkbook(const QString& path, const ResultModel& list) {
  const int columns = list.columnCount();
  const int rows = list.rowCount();

  // Sizes first: widths go before the rows in the sheet, and a checked row
  // beyond the sheet's last row must stop the export before anything is written.
  std::vector<qsizetype> longest(size_t(columns), 0);
  for (int c = 0; c < columns; ++c) longest[size_t(c)] = list.ColumnTitle(c).size();
  for (int r = 0; r < rows; ++r) {
    if (!list.Row(r).checked) continue;
    if (r + 1 >= LXW_ROW_MAX)
      throw TessalyError(QStringLiteral("Result row %1 is beyond the last row a worksheet holds (%2).")
                             .arg(r + 1)
                             .arg(LXW_ROW_MAX - 1));
    for (int c = 0; c < columns; ++c) longest[size_t(c)] = std::max(longest[size_t(c)], CellText(list, r, c).size());
  }

  const QByteArray file = QFile::encodeName(path);
  QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
  // Rows are written in order, so each can go to disk as soon as it is done.
  lxw_workbook_options options = {LXW_TRUE, tmpdir.data(), LXW_FALSE};
  lxw_workbook* book = workbook_new_opt(file.constData(), &options);
  if (!book) Fail(path, QStringLiteral("the workbook cannot be created"));
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;

  for (int c = 0; c < columns && !error; ++c)
    error = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), SheetColumnWidth(longest[size_t(c)]), nullptr);
  // worksheet_write_string always makes a string cell: a text that begins
  // with "=" is shown as it is, never evaluated.
  for (int c = 0; c < columns && !error; ++c)
    error = worksheet_write_string(sheet, 0, lxw_col_t(c), CellBytes(list.ColumnTitle(c)).constData(), nullptr);
  for (int r = 0; r < rows && !error; ++r) {
    if (!list.Row(r).checked) continue;  // its sheet row stays empty
    for (int c = 0; c < columns && !error; ++c)
      error = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), CellBytes(CellText(list, r, c)).constData(),
                                     nullptr);
  }

  const lxw_error closed = workbook_close(book);  // also frees the workbook
  if (!error) error = closed;
  if (error) Fail(path, QString::fromUtf8(lxw_strerror(error)));
}

QString NewTemporaryWorkbookPath() {
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/Tessaly-XXXXXX.xlsx"));
  file.setAutoRemove(false);
  if (!file.open())
    throw TessalyError(QStringLiteral("Cannot create a temporary file in %1: %2")
                           .arg(QDir::toNativeSeparators(QDir::tempPath()), file.errorString()));
  return file.fileName();
}

}  // namespace tessaly
