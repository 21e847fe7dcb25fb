#pragma once
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "common/Error.h"
#include "search/FastSearch.h"

// The text inside documents and compressed files. A searched file is
// recognised by its content, never by its name: Office Open XML and
// OpenDocument files give the text of their XML parts, PDFs the text of
// their pages, single-stream compressed files (gzip, bzip2, xz, zstd) their
// content, which is then read as any file is (mark, UTF-16 test, code page).
// Every other file is read as its bytes; those that are not text are called
// binary, for the run's report.
//
// What a line of extracted text is:
// - Word, OpenDocument text: a paragraph (a line break inside it ends a line
//   too); a table cell's paragraphs are lines of their own; headers,
//   footers, footnotes, endnotes and comments come after the body;
// - Excel, OpenDocument spreadsheet: a sheet row, its cells joined by a TAB
//   (a gap between cells keeps its TABs), sheets in the workbook's order;
// - PowerPoint, OpenDocument presentation: a paragraph of a slide, slides in
//   order;
// - PDF: a line of a page's text in reading order; a page ends a line.
// Text split over runs or spans of one paragraph is joined; paragraphs never
// join. Extracted text is handed to the search as UTF-8 with its mark.
namespace tessaly {

enum class ContentKind : unsigned char {
  Text,
  Binary,
  WordDocument,
  ExcelWorkbook,
  PowerPointPresentation,
  OpenDocumentText,
  OpenDocumentSpreadsheet,
  OpenDocumentPresentation,
  EncryptedOfficeDocument,
  Pdf,
  Gzip,
  Bzip2,
  Xz,
  Zstd,
};

// A document or compressed file: its text is extracted for the search.
bool IsExtracted(ContentKind kind);
bool IsCompressed(ContentKind kind);
// "Text of a Word document", "Content of a gzip file", ...
QString DescribeContent(ContentKind kind);

// A document that cannot be extracted: encrypted, damaged, a compression
// that cannot be read. Its description is the reason the user reads.
class DocumentError : public TessalyError {
 public:
  using TessalyError::TessalyError;
};

// What a file opened for the search turned out to be, and what kept part of
// its text from the search.
struct SourceInfo {
  ContentKind kind = ContentKind::Text;
  enum class Problem : unsigned char {
    None,
    NotExtracted,  // nothing was searched; reason says why
    TooLarge,      // the text passed the limit; what came before it was searched
  };
  Problem problem = Problem::None;
  QString reason;
};

// The limit of one file's extracted text: the smaller of maxText and ratio
// times the file's size. It also bounds the bytes a document's parts may
// decompress to, so a compression bomb ends early.
struct ExtractLimits {
  qint64 maxText = qint64(2) << 30;
  qint64 ratio = 200;
  qint64 For(qint64 fileSize) const;
};

// Recognises a file from its first bytes (as many as were read, up to a
// few KiB); path is opened again only for zip files (their members name the
// kind) and compound files (an encrypted Office document).
ContentKind SniffContent(const QString& path, QByteArrayView head);

// Opens path for the search. With documents on, a document gives its
// extracted text and a compressed file its content; any other file, and
// every file with documents off, gives its bytes. info, when given, is
// filled as the source is read: its kind once the first read is done, its
// problem when extraction fails or passes the limit. A source that cannot
// extract throws DocumentError from Read. keepGoing is asked while a
// document's parts are read, so a stop takes effect inside one.
std::unique_ptr<ByteSource> OpenSearchSource(const QString& path, bool documents, SourceInfo* info,
                                             std::function<bool()> keepGoing = {}, ExtractLimits limits = {});

// The whole extracted text of a document (UTF-8 with its mark), for the
// reference engine and tests. Throws DocumentError or TessalyError.
QByteArray ExtractDocumentText(const QString& path, SourceInfo* info = nullptr, ExtractLimits limits = {});

// For a PDF, the 1-based page whose text holds 1-based line; 0 when path is
// no PDF or the line is past its text.
int PdfPageOfLine(const QString& path, qint64 line);

}  // namespace tessaly
