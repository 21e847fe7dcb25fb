#include "results/Workbook.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX  // MSVC's windows.h would make min and max macros
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "common/Error.h"
#include "results/PhraseDetails.h"
#include "search/ResultModel.h"

namespace tessaly {

namespace {

constexpr double kDefaultWidth = 8.43;  // a sheet's standard column width
constexpr double kMaxWidth = 255;       // the widest column a sheet allows

[[noreturn]] void Fail(const QString& path, const QString& reason) {
  throw TessalyError(QStringLiteral("Cannot write the workbook %1: %2").arg(path, reason));
}

// File names as libxlsxwriter takes them. Its Windows build opens the
// workbook with the wide API from a UTF-8 name, but makes its scratch files
// with the ANSI calls: the folder for those is given in the ANSI code page,
// by its short (8.3) name when its long one does not fit that code page.
QByteArray LibraryFileName(const QString& path) {
#ifdef Q_OS_WIN
  return QDir::toNativeSeparators(path).toUtf8();
#else
  return QFile::encodeName(path);
#endif
}

QByteArray LibraryFolderName(const QString& folder) {
#ifdef Q_OS_WIN
  const QString native = QDir::toNativeSeparators(folder);
  QByteArray ansi = native.toLocal8Bit();
  if (QString::fromLocal8Bit(ansi) == native) return ansi;
  wchar_t shortName[MAX_PATH];
  const DWORD n = GetShortPathNameW(reinterpret_cast<LPCWSTR>(native.utf16()), shortName, MAX_PATH);
  if (n > 0 && n < MAX_PATH) ansi = QString::fromWCharArray(shortName, int(n)).toLocal8Bit();
  return ansi;
#else
  return QFile::encodeName(folder);
#endif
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

// ---- Template: the archive with the workbook's content type changed ----

quint16 U16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 U32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
void PutU16(QByteArray& b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void PutU32(QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }

// The raw deflate stream (or stored bytes) of an archive member, expanded.
QByteArray Expand(QByteArrayView data, quint16 method, quint32 size) {
  if (method == 0) return data.toByteArray();
  if (method != 8) return {};
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return result == Z_STREAM_END && z.total_out == size ? out : QByteArray();
}

// Rewrites the archive at path so that its workbook part has the template
// content type; every other member is copied byte for byte. Spreadsheet
// programs open such a file as a new, untitled document based on it.
void MakeTemplate(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) Fail(path, file.errorString());
  const QByteArray zip = file.readAll();
  file.close();
  const auto broken = [&] { Fail(path, QStringLiteral("the written archive cannot be made a template")); };

  // The end record (no archive comment is written), then the central directory.
  qsizetype end = zip.size() - 22;
  while (end >= 0 && U32(zip, end) != 0x06054b50) --end;
  if (end < 0) broken();
  const quint16 count = U16(zip, end + 10);
  const quint32 directoryAt = U32(zip, end + 16);
  if (directoryAt > quint32(end)) broken();
  struct Member {
    qsizetype entryAt, entryLength;
    quint32 localAt;
  };
  std::vector<Member> members;
  qsizetype types = -1;
  qsizetype at = directoryAt;
  for (quint16 i = 0; i < count; ++i) {
    if (at + 46 > end || U32(zip, at) != 0x02014b50) broken();
    const quint16 nameLength = U16(zip, at + 28);
    const qsizetype length = 46 + nameLength + U16(zip, at + 30) + U16(zip, at + 32);
    const quint32 localAt = U32(zip, at + 42);
    if (at + length > end || localAt + 30 > directoryAt) broken();
    if (zip.sliced(at + 46, nameLength) == "[Content_Types].xml") types = qsizetype(members.size());
    members.push_back({at, length, localAt});
    at += length;
  }
  if (types < 0 || count == 0xFFFF || directoryAt == 0xFFFFFFFF) broken();  // no zip64 archives here

  // Each member's local record runs to the next one, or to the directory.
  std::vector<size_t> byPlace(members.size());
  for (size_t i = 0; i < byPlace.size(); ++i) byPlace[i] = i;
  std::sort(byPlace.begin(), byPlace.end(), [&](size_t a, size_t b) { return members[a].localAt < members[b].localAt; });

  const Member& typesMember = members[size_t(types)];
  const qsizetype local = typesMember.localAt;
  const qsizetype dataAt = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
  const quint32 packed = U32(zip, typesMember.entryAt + 20);
  if (dataAt + packed > zip.size()) broken();
  QByteArray typesXml = Expand(QByteArrayView(zip).sliced(dataAt, packed), U16(zip, typesMember.entryAt + 10),
                               U32(zip, typesMember.entryAt + 24));
  static const QByteArray sheet = "spreadsheetml.sheet.main+xml", workbookTemplate = "spreadsheetml.template.main+xml";
  if (!typesXml.contains(sheet)) broken();
  typesXml.replace(sheet, workbookTemplate);
  const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typesXml.constData()),
                                    uInt(typesXml.size())));
  const QByteArray typesName = "[Content_Types].xml";

  QByteArray out;
  out.reserve(zip.size() + typesXml.size());
  std::vector<quint32> newLocal(members.size());
  for (size_t k = 0; k < byPlace.size(); ++k) {
    const size_t i = byPlace[k];
    newLocal[i] = quint32(out.size());
    if (qsizetype(i) == types) {
      // A fresh local header: stored, no data descriptor, no extra field.
      QByteArray header(30, '\0');
      PutU32(header, 0, 0x04034b50);
      PutU16(header, 4, 20);
      PutU16(header, 10, U16(zip, local + 10));  // time and date as written
      PutU16(header, 12, U16(zip, local + 12));
      PutU32(header, 14, crc);
      PutU32(header, 18, quint32(typesXml.size()));
      PutU32(header, 22, quint32(typesXml.size()));
      PutU16(header, 26, quint16(typesName.size()));
      out += header + typesName + typesXml;
      continue;
    }
    const qsizetype next = k + 1 < byPlace.size() ? members[byPlace[k + 1]].localAt : qsizetype(directoryAt);
    out += zip.sliced(members[i].localAt, next - members[i].localAt);
  }
  const quint32 newDirectoryAt = quint32(out.size());
  for (size_t i = 0; i < members.size(); ++i) {
    QByteArray entry = zip.sliced(members[i].entryAt, members[i].entryLength);
    if (qsizetype(i) == types) {
      entry = entry.first(46) + typesName;
      PutU16(entry, 8, 0);    // flags
      PutU16(entry, 10, 0);   // stored
      PutU32(entry, 16, crc);
      PutU32(entry, 20, quint32(typesXml.size()));
      PutU32(entry, 24, quint32(typesXml.size()));
      PutU16(entry, 28, quint16(typesName.size()));
      PutU16(entry, 30, 0);   // extra field
      PutU16(entry, 32, 0);   // comment
    }
    PutU32(entry, 42, newLocal[i]);
    out += entry;
  }
  QByteArray endRecord = zip.sliced(end);
  PutU32(endRecord, 12, quint32(out.size()) - newDirectoryAt);
  PutU32(endRecord, 16, newDirectoryAt);
  out += endRecord;

  QSaveFile save(path);
  if (!save.open(QIODevice::WriteOnly) || save.write(out) != out.size() || !save.commit()) Fail(path, save.errorString());
}

}  // namespace

double SheetColumnWidth(qsizetype longestText) {
  return std::min(kMaxWidth, std::max(kDefaultWidth, double(longestText) * 1.1 + 2));
}

WorkbookRows TakeWorkbookRows(const ResultModel& list) {
  WorkbookRows out;
  for (int c = 0; c < list.columnCount(); ++c) out.titles << list.ColumnTitle(c);
  out.paths.reserve(size_t(list.PathCount()));
  for (qsizetype p = 0; p < list.PathCount(); ++p) out.paths.push_back(list.PathAt(p));
  const int rows = list.rowCount();
  for (int r = 0; r < rows; ++r)
    if (list.IsChecked(r)) out.rows.push_back({r, list.PathIndexOf(r), list.LineOf(r)});
  return out;
}

qsizetype FirstCheckedRowPastSheet(const ResultModel& list) {
  for (qsizetype r = kSheetDataRows; r < list.rowCount(); ++r)
    if (list.IsChecked(int(r))) return r;
  return -1;
}

namespace {

// The "Line" cell of a row: digits, or nothing (no "=" to remove).
QByteArray LineCell(qint64 line) { return line > 0 ? QByteArray::number(line) : QByteArray(); }

struct Book {
  explicit Book(const QString& path) : path_(path) {
    const QByteArray file = LibraryFileName(path);
    tmpdir_ = LibraryFolderName(QDir::tempPath());
    // Rows are written in order, so each can go to disk as soon as it is done.
    lxw_workbook_options options = {LXW_TRUE, tmpdir_.data(), LXW_FALSE};
    book = workbook_new_opt(file.constData(), &options);
    if (!book) Fail(path, QStringLiteral("the workbook cannot be created"));
    sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet) error = LXW_ERROR_MEMORY_MALLOC_FAILED;
  }
  ~Book() {
    if (book) workbook_close(book);
  }
  void Close() {
    const lxw_error closed = workbook_close(book);  // also frees the workbook
    book = nullptr;
    if (!error) error = closed;
    if (error) Fail(path_, QString::fromUtf8(lxw_strerror(error)));
  }
  QString path_;
  QByteArray tmpdir_;
  lxw_workbook* book = nullptr;
  lxw_worksheet* sheet = nullptr;
  lxw_error error = LXW_NO_ERROR;
};

}  // namespace

void WriteResultsWorkbook(const QString& path, const WorkbookRows& rows,
                          const std::function<void(qsizetype written)>& progress) {
  const int columns = int(rows.titles.size());
  if (!rows.rows.empty() && rows.rows.back().row >= kSheetDataRows)
    throw TessalyError(QStringLiteral("Result row %1 is beyond the last row a worksheet holds (%2).")
                           .arg(rows.rows.back().row + 1)
                           .arg(kSheetDataRows));

  // Rows share their file's path: its cell is made once per path.
  std::vector<QByteArray> pathCells(rows.paths.size());
  std::vector<char> pathDone(rows.paths.size(), 0);
  auto pathCell = [&](quint32 p) -> const QByteArray& {
    if (!pathDone[p]) {
      pathCells[p] = CellBytes(rows.paths[p]);
      pathDone[p] = 1;
    }
    return pathCells[p];
  };

  // Sizes first: widths go before the rows in the sheet.
  std::vector<qsizetype> longest(size_t(columns), 0);
  for (int c = 0; c < columns; ++c) longest[size_t(c)] = rows.titles[c].size();
  if (columns > 0) {
    std::vector<char> pathMeasured(rows.paths.size(), 0);
    qint64 mostLine = 0;
    for (const WorkbookRows::Row& row : rows.rows) {
      if (!std::exchange(pathMeasured[row.path], 1)) longest[0] = std::max(longest[0], rows.paths[row.path].size());
      mostLine = std::max(mostLine, row.line);
    }
    if (columns > 1) longest[1] = std::max(longest[1], LineCell(mostLine).size());
  }

  Book book(path);
  lxw_error& error = book.error;
  for (int c = 0; c < columns && !error; ++c)
    error = worksheet_set_column(book.sheet, lxw_col_t(c), lxw_col_t(c), SheetColumnWidth(longest[size_t(c)]), nullptr);
  // worksheet_write_string always makes a string cell: a text that begins
  // with "=" is shown as it is, never evaluated.
  for (int c = 0; c < columns && !error; ++c)
    error = worksheet_write_string(book.sheet, 0, lxw_col_t(c), CellBytes(rows.titles[c]).constData(), nullptr);
  qsizetype written = 0;
  for (const WorkbookRows::Row& row : rows.rows) {
    if (error) break;
    const lxw_row_t at = lxw_row_t(row.row + 1);
    error = worksheet_write_string(book.sheet, at, 0, pathCell(row.path).constData(), nullptr);
    if (columns > 1 && !error) error = worksheet_write_string(book.sheet, at, 1, LineCell(row.line).constData(), nullptr);
    if (progress && (++written & 4095) == 0) progress(written);
  }
  book.Close();
  if (progress) progress(qsizetype(rows.rows.size()));
  if (path.endsWith(QStringLiteral(".xltx"), Qt::CaseInsensitive)) MakeTemplate(path);
}

void WriteResultsWorkbook(const QString& path, const ResultModel& list) {
  const qsizetype past = FirstCheckedRowPastSheet(list);
  if (past >= 0)
    throw TessalyError(QStringLiteral("Result row %1 is beyond the last row a worksheet holds (%2).")
                           .arg(past + 1)
                           .arg(kSheetDataRows));
  WriteResultsWorkbook(path, TakeWorkbookRows(list));
}

void ReplaceWithWorkbook(const QString& path, const std::function<void(const QString& newFile)>& write) {
  const QFileInfo target(path);
  if (target.exists() && !target.isFile())
    Fail(path, QStringLiteral("it is a folder or not a regular file"));
  QTemporaryFile file(target.absolutePath() + QStringLiteral("/.Tessaly-XXXXXX.xlsx"));
  if (!file.open()) Fail(path, file.errorString());
  file.close();
  file.setAutoRemove(false);
  const QString fresh = file.fileName();
  try {
    write(fresh);
    std::error_code failed;
    std::filesystem::rename(std::filesystem::path(fresh.toStdU16String()), std::filesystem::path(path.toStdU16String()),
                            failed);
    if (failed) Fail(path, QString::fromLocal8Bit(failed.message()));
  } catch (...) {
    QFile::remove(fresh);
    throw;
  }
}

void WritePhraseDetailsWorkbook(const QString& path, const PhraseDetails& details) {
  if (details.DetailCount() > kSheetDataRows)
    throw TessalyError(QStringLiteral("The details have %1 lines; a worksheet holds %2 below its title row.")
                           .arg(details.DetailCount())
                           .arg(kSheetDataRows));
  const QStringList titles = {QStringLiteral("Phrase"), QStringLiteral("File"), QStringLiteral("Line")};
  // Widths from the longest texts, each phrase and file measured once.
  qsizetype longest[3] = {titles[0].size(), titles[1].size(), titles[2].size()};
  qint64 mostLine = 0;
  qsizetype lastLine = -1, lastFile = -2;
  details.ForEachDetail([&](qsizetype line, qsizetype k, qint64 number) {
    if (line != lastLine) longest[0] = std::max(longest[0], details.Lines()[size_t(line)].text.size());
    if (k >= 0 && (line != lastLine || k != lastFile)) longest[1] = std::max(longest[1], details.FileAt(line, k).path.size());
    lastLine = line;
    lastFile = k;
    mostLine = std::max(mostLine, number);
  });
  longest[2] = std::max(longest[2], LineCell(mostLine).size());

  Book book(path);
  lxw_error& error = book.error;
  for (int c = 0; c < 3 && !error; ++c) {
    error = worksheet_set_column(book.sheet, lxw_col_t(c), lxw_col_t(c), SheetColumnWidth(longest[c]), nullptr);
    if (!error) error = worksheet_write_string(book.sheet, 0, lxw_col_t(c), CellBytes(titles[c]).constData(), nullptr);
  }
  lxw_row_t row = 0;
  QByteArray phraseCell, fileCell;
  lastLine = -1;
  lastFile = -2;
  details.ForEachDetail([&](qsizetype line, qsizetype k, qint64 number) {
    if (error) return;
    if (line != lastLine) phraseCell = CellBytes(details.Lines()[size_t(line)].text);
    if (line != lastLine || k != lastFile) fileCell = k >= 0 ? CellBytes(details.FileAt(line, k).path) : QByteArray();
    lastLine = line;
    lastFile = k;
    ++row;
    error = worksheet_write_string(book.sheet, row, 0, phraseCell.constData(), nullptr);
    if (!error && !fileCell.isEmpty()) error = worksheet_write_string(book.sheet, row, 1, fileCell.constData(), nullptr);
    if (!error && number > 0) error = worksheet_write_number(book.sheet, row, 2, double(number), nullptr);
  });
  book.Close();
}

QString NewTemporaryWorkbookPath() {
#ifdef Q_OS_WIN
  // A template: the desktop's spreadsheet program opens it as a new, untitled
  // workbook, so saving asks for a name instead of writing to the temporary
  // folder. (On Linux LibreOffice is asked for that with "-n".)
  const QString name = QStringLiteral("/Tessaly-XXXXXX.xltx");
#else
  const QString name = QStringLiteral("/Tessaly-XXXXXX.xlsx");
#endif
  QTemporaryFile file(QDir::tempPath() + name);
  file.setAutoRemove(false);
  if (!file.open())
    throw TessalyError(QStringLiteral("Cannot create a temporary file in %1: %2")
                           .arg(QDir::toNativeSeparators(QDir::tempPath()), file.errorString()));
  return file.fileName();
}

}  // namespace tessaly
