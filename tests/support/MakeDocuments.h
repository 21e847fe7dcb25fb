#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Small documents made on the spot, for the tests and the bench: Office
// Open XML and OpenDocument files (zip files of XML parts), PDFs of plain
// text pages, and single-stream compressed files.
namespace tessaly::docs {

using Members = std::vector<std::pair<QString, QByteArray>>;

// Each returns false when the file cannot be written.
bool WriteZip(const QString& path, const Members& members);
// body: the XML inside <w:body> (paragraphs "<w:p>...</w:p>", tables);
// extra: further parts (headers, footnotes) with their XML.
bool WriteDocx(const QString& path, const QByteArray& body, const Members& extra = {});
// A paragraph of word runs: each element one run ("Quil", "lon").
QByteArray WordParagraph(const QStringList& runs);
// sheets: each sheet's rows, each row's cells; a cell that starts with '#'
// is stored as a number, the others as shared strings.
bool WriteXlsx(const QString& path, const std::vector<std::vector<QStringList>>& sheets);
// slides: each slide's paragraphs.
bool WritePptx(const QString& path, const std::vector<QStringList>& slides);
// mimetype: "application/vnd.oasis.opendocument.text" and so on; body: the
// XML inside <office:body>.
bool WriteOpenDocument(const QString& path, const QByteArray& mimetype, const QByteArray& body,
                       const QByteArray& stylesMasterPages = {});
// pages: each page's lines (Latin-1 characters). encrypted: a standard
// security handler whose user password is not empty.
bool WritePdf(const QString& path, const std::vector<QStringList>& pages, bool encrypted = false);
// filter: "gzip", "bzip2", "xz" or "zstd".
bool WriteCompressed(const QString& path, const QByteArray& content, const char* filter);
// An OLE compound file as Office writes a document saved with a password.
bool WriteEncryptedOffice(const QString& path);

QByteArray Escape(const QString& text);

}  // namespace tessaly::docs
