/*
 * Builds small document files for the tests from parts held in memory. The zip-based writers
 * (word-processing, spreadsheet, presentation and OpenDocument) each put together a Members list
 * of part names and XML bytes and hand it to WriteZip. WriteZip and WriteCompressed both go
 * through WriteArchive and libarchive: WriteZip writes a zip, and WriteCompressed writes one raw
 * member through a compression filter. WritePdf lays out its objects and cross-reference table by
 * hand, and WriteEncryptedOffice writes fixed bytes, both through QFile. Each writer returns false
 * when a step of writing fails.
 */
#include "support/MakeDocuments.h"

#include <archive.h>
#include <archive_entry.h>

#include <QFile>

namespace tessaly::docs {

namespace {

// With a filter name, writes the raw format, which stores only one member's data, through that
// compression filter; without one, writes a zip. Once ok turns false no later step runs, but the
// archive is still closed and freed.
bool WriteArchive(const QString& path, const Members& members, const char* filter) {
  archive* a = archive_write_new();
  if (!a) return false;
  bool ok = true;
  if (filter) {
    ok = archive_write_set_format_raw(a) == ARCHIVE_OK &&
         archive_write_add_filter_by_name(a, filter) == ARCHIVE_OK;
  } else {
    ok = archive_write_set_format_zip(a) == ARCHIVE_OK;
  }
  // Opening is skipped when the format or filter could not be set.
  ok = ok && archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
  // Each member becomes a regular file with mode 0644, and its byte size is declared in the header
  // before its data.
  for (const auto& [name, data] : members) {
    if (!ok) break;
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.toUtf8().constData());
    archive_entry_set_size(e, data.size());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // An empty member writes only a header. For the others the write must report every byte
    // written, or the archive counts as failed.
    ok = archive_write_header(a, e) == ARCHIVE_OK &&
         (data.isEmpty() || archive_write_data(a, data.constData(), size_t(data.size())) == data.size());
    // The entry is freed on every pass, whether the write failed or not.
    archive_entry_free(e);
  }
  // Close comes first in the expression so that it runs even after a failure, which testing ok
  // first would skip. Close finishes writing the file, so its failure counts too.
  ok = archive_write_close(a) == ARCHIVE_OK && ok;
  archive_write_free(a);
  return ok;
}

// Namespace shared by document.xml and any extra parts of a WriteDocx file.
const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Declares a single default content type, for part names ending in .xml.
QByteArray ContentTypes() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
}

// Each (id, target) pair becomes one Relationship with that Id and Target, and a Type made from
// the id; the targets are written as given.
QByteArray Rels(const std::vector<std::pair<QByteArray, QByteArray>>& idTargets) {
  QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, target] : idTargets)
    x += "<Relationship Id=\"" + id + "\" Type=\"http://x/" + id + "\" Target=\"" + target + "\"/>";
  return x + "</Relationships>";
}

}  // namespace

// Escapes &, <, > and the double quote, so that the text can sit in element content or in a quoted
// attribute, then encodes it as UTF-8.
QByteArray Escape(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

bool WriteZip(const QString& path, const Members& members) { return WriteArchive(path, members, nullptr); }

// Each run carries xml:space preserve, so spaces at its ends survive. {"Quil", "lon"} gives two
// runs, and the word reads whole only to a reader that joins them.
QByteArray WordParagraph(const QStringList& runs) {
  QByteArray p = "<w:p>";
  for (const QString& r : runs) p += "<w:r><w:t xml:space=\"preserve\">" + Escape(r) + "</w:t></w:r>";
  return p + "</w:p>";
}

// The package relationship rId1 points at word/document.xml, which wraps body in w:document and
// w:body. Each extra part keeps its name and has its XML wrapped in a w:root element that declares
// the w namespace; no relationship is added for it.
bool WriteDocx(const QString& path, const QByteArray& body, const Members& extra) {
  Members m{{QStringLiteral("[Content_Types].xml"), ContentTypes()},
            {QStringLiteral("_rels/.rels"), Rels({{"rId1", "word/document.xml"}})},
            {QStringLiteral("word/document.xml"),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document xmlns:w=\"") +
                 kWordNs + "\"><w:body>" + body + "</w:body></w:document>"}};
  for (const auto& [name, xml] : extra)
    m.push_back({name, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:root xmlns:w=\"") + kWordNs +
                           "\">" + xml + "</w:root>"});
  return WriteZip(path, m);
}

bool WriteXlsx(const QString& path, const std::vector<std::vector<QStringList>>& sheets) {
  const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  QStringList shared;
  Members parts;
  QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " + ns + "><sheets>";
  std::vector<std::pair<QByteArray, QByteArray>> rels;
  // Sheets are listed in the workbook in reverse name order: the order is
  // the workbook's, not the part names'.
  for (size_t s = 0; s < sheets.size(); ++s) {
    // Sheet s (from 0) is named S<s>, with sheetId and rId s + 1, but its part is numbered from
    // the other end. With 3 sheets, S0 is sheet3.xml, S1 is sheet2.xml and S2 is sheet1.xml.
    const QByteArray id = "rId" + QByteArray::number(qulonglong(s + 1));
    const QByteArray target = "worksheets/sheet" + QByteArray::number(qulonglong(sheets.size() - s)) + ".xml";
    workbook += "<sheet name=\"S" + QByteArray::number(qulonglong(s)) + "\" sheetId=\"" +
                QByteArray::number(qulonglong(s + 1)) + "\" r:id=\"" + id + "\"/>";
    rels.push_back({id, target});
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet " + ns + "><sheetData>";
    // Rows are numbered from 1, in the order given.
    int r = 0;
    for (const QStringList& row : sheets[s]) {
      xml += "<row r=\"" + QByteArray::number(++r) + "\">";
      int c = 0;
      for (const QString& cell : row) {
        // The column letter advances before an empty cell is skipped, so the row {"x", "", "#3"}
        // writes A1 and C1 and leaves out B1. Each reference uses one letter, counting from A.
        const QByteArray ref = QByteArray(1, char('A' + c++)) + QByteArray::number(r);
        if (cell.isEmpty()) continue;
        // The leading # is dropped, and the rest is written as the value with no type attribute.
        if (cell.startsWith(QLatin1Char('#'))) {
          xml += "<c r=\"" + ref + "\"><v>" + Escape(cell.mid(1)) + "</v></c>";
        } else {
          // Shared strings are deduplicated across all sheets: a text seen before reuses its first
          // index, and a new one is appended.
          qsizetype i = shared.indexOf(cell);
          if (i < 0) {
            i = shared.size();
            shared << cell;
          }
          xml += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(i) + "</v></c>";
        }
      }
      xml += "</row>";
    }
    // Part names are the relationship targets under xl/, the folder of the workbook those targets
    // are relative to.
    parts.push_back({QString::fromLatin1("xl/" + target), xml + "</sheetData></worksheet>"});
  }
  workbook += "</sheets></workbook>";
  QByteArray sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst " + ns + ">";
  for (const QString& s : shared) sst += "<si><t xml:space=\"preserve\">" + Escape(s) + "</t></si>";
  sst += "</sst>";
  // The fixed parts come first and the worksheets after them. The shared string part is written
  // even when no cell holds text.
  Members m{{QStringLiteral("[Content_Types].xml"), ContentTypes()},
            {QStringLiteral("_rels/.rels"), Rels({{"rId1", "xl/workbook.xml"}})},
            {QStringLiteral("xl/workbook.xml"), workbook},
            {QStringLiteral("xl/_rels/workbook.xml.rels"), Rels(rels)},
            {QStringLiteral("xl/sharedStrings.xml"), sst}};
  m.insert(m.end(), parts.begin(), parts.end());
  return WriteZip(path, m);
}

bool WritePptx(const QString& path, const std::vector<QStringList>& slides) {
  const QByteArray ns = "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  QByteArray presentation = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:presentation " + ns + "><p:sldIdLst>";
  std::vector<std::pair<QByteArray, QByteArray>> rels;
  Members m{{QStringLiteral("[Content_Types].xml"), ContentTypes()},
            {QStringLiteral("_rels/.rels"), Rels({{"rId1", "ppt/presentation.xml"}})}};
  for (size_t s = 0; s < slides.size(); ++s) {
    // Relationship ids start at rId10 and slide ids at 256, one each per slide. Slide parts are
    // numbered from 1 in slide order.
    const QByteArray id = "rId" + QByteArray::number(qulonglong(s + 10));
    presentation += "<p:sldId id=\"" + QByteArray::number(qulonglong(256 + s)) + "\" r:id=\"" + id + "\"/>";
    const QByteArray target = "slides/slide" + QByteArray::number(qulonglong(s + 1)) + ".xml";
    rels.push_back({id, target});
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:sld " + ns +
                     "><p:cSld><p:spTree><p:sp><p:txBody>";
    // Each paragraph is one a:p holding a single run of escaped text.
    for (const QString& para : slides[s]) xml += "<a:p><a:r><a:t>" + Escape(para) + "</a:t></a:r></a:p>";
    m.push_back({QString::fromLatin1("ppt/" + target), xml + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>"});
  }
  presentation += "</p:sldIdLst></p:presentation>";
  // presentation.xml and its relationships are appended after every slide part, so they are the
  // last members of the zip.
  m.push_back({QStringLiteral("ppt/presentation.xml"), presentation});
  m.push_back({QStringLiteral("ppt/_rels/presentation.xml.rels"), Rels(rels)});
  return WriteZip(path, m);
}

bool WriteOpenDocument(const QString& path, const QByteArray& mimetype, const QByteArray& body,
                       const QByteArray& stylesMasterPages) {
  const QByteArray ns =
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\"";
  // mimetype is the first member and holds the given bytes unchanged. content.xml wraps body in
  // office:document-content and office:body, and the manifest is an empty element.
  Members m{{QStringLiteral("mimetype"), mimetype},
            {QStringLiteral("content.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content " +
                                                ns + "><office:body>" + body +
                                                "</office:body></office:document-content>"},
            {QStringLiteral("META-INF/manifest.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
             "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"/>"}};
  // styles.xml is added only for a non-empty stylesMasterPages, which it wraps in
  // office:master-styles.
  if (!stylesMasterPages.isEmpty())
    m.push_back({QStringLiteral("styles.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles " +
                                                   ns + "><office:master-styles>" + stylesMasterPages +
                                                   "</office:master-styles></office:document-styles>"});
  return WriteZip(path, m);
}

bool WritePdf(const QString& path, const std::vector<QStringList>& pages, bool encrypted) {
  // Object numbers are fixed: 1 is the catalog, 2 the page tree and 3 the font, then page i is
  // object 4 + 2i and its content stream 5 + 2i. With two pages, Kids lists 4 and 6, and the
  // contents are 5 and 7.
  std::vector<QByteArray> objects;  // object i + 1
  const int n = int(pages.size());
  QByteArray kids;
  for (int i = 0; i < n; ++i) kids += QByteArray::number(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int i = 0; i < n; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " +
                      QByteArray::number(5 + 2 * i) + " 0 R >>");
    // Text starts at 72, 740 in 12-point Helvetica with a leading of 14. Each line is shown, then
    // T* moves down to the next line.
    QByteArray content = "BT /F1 12 Tf 72 740 Td 14 TL\n";
    for (const QString& line : pages[size_t(i)]) {
      // Each line is converted to Latin-1 bytes.
      QByteArray s = line.toLatin1();
      // Backslashes are doubled before the parentheses get theirs; in the other order the
      // backslashes added for ( and ) would be doubled too.
      s.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
      content += "(" + s + ") Tj T*\n";
    }
    content += "ET";
    // Length counts the content alone, not the newlines placed around it.
    objects.push_back("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  // The encryption dictionary is the last object, so its number equals the object count, which the
  // trailer uses for /Encrypt.
  if (encrypted)
    objects.push_back("<< /Filter /Standard /V 1 /R 2 /O <" + QByteArray(64, '1') + "> /U <" + QByteArray(64, '2') +
                      "> /P -4 >>");
  QByteArray pdf = "%PDF-1.4\n";
  std::vector<qsizetype> offsets;
  // Each offset is the byte position where object i + 1 begins, taken before that object is
  // appended.
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += QByteArray::number(qulonglong(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  // The table opens with the free entry for object 0, so it has one more entry than there are
  // objects. Each in-use entry is a 10-digit zero-padded offset with generation 00000.
  pdf += "xref\n0 " + QByteArray::number(qulonglong(objects.size() + 1)) + "\n0000000000 65535 f \n";
  for (qsizetype o : offsets) pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(qulonglong(objects.size() + 1)) + " /Root 1 0 R";
  if (encrypted)
    pdf += " /Encrypt " + QByteArray::number(qulonglong(objects.size())) + " 0 R /ID [<" + QByteArray(32, 'a') +
           "> <" + QByteArray(32, 'a') + ">]";
  pdf += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(pdf) == pdf.size();
}

// One member named data in the raw format, so the file holds only the content compressed by
// filter.
bool WriteCompressed(const QString& path, const QByteArray& content, const char* filter) {
  return WriteArchive(path, {{QStringLiteral("data"), content}}, filter);
}

// Writes an 8-byte signature, zeros up to byte 512, the name EncryptedPackage as 16-bit code units
// in host byte order, and then 4096 filler bytes.
bool WriteEncryptedOffice(const QString& path) {
  QByteArray cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  cfb += QByteArray(504, '\0');
  const char16_t* name = u"EncryptedPackage";
  for (const char16_t* c = name; *c; ++c) cfb += QByteArray(reinterpret_cast<const char*>(c), 2);
  cfb += QByteArray(4096, '\x11');
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(cfb) == cfb.size();
}

}  // namespace tessaly::docs
