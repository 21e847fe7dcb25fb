// The text inside documents and compressed files: each kind and each rule
// of what a line is, documents that cannot be extracted, and hostile ones.
// Every case runs through the fast and the reference engine, in line mode
// and in whole-file mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "search/DocumentText.h"
#include "search/FastSearch.h"
#include "results/RunReportText.h"
#include "search/HitLines.h"
#include "search/RunReport.h"
#include "search/SearchRun.h"
#include "support/MakeDocuments.h"

using namespace tessaly;
using Problem = SourceInfo::Problem;

namespace {

// The OpenDocument text mimetype. The lambdas capture it by copy, because a lambda cannot capture
// a namespace-scope variable by name.
const QString kOdt = QStringLiteral("application/vnd.oasis.opendocument.text");

// Wraps paragraph XML in the office:text element that WriteOpenDocument is given as the document
// body.
QByteArray OdtBody(const QByteArray& paragraphs) { return "<office:text>" + paragraphs + "</office:text>"; }

// A 13-byte first line holding the hit, then size bytes of 'a' with no line break. With 8 << 20
// this is 8,388,608 more bytes, so any extraction limit falls well after the needle.
QByteArray BigText(qsizetype size) {
  QByteArray text = "needle first\n";
  text += QByteArray(size, 'a');
  return text;
}

// One scenario. make writes the file at the given path and returns false if writing fails. In line
// mode, lines lists the expected hit lines. In whole-file mode, a non-empty list means a single
// row is expected. kind and problem are compared with the searcher's LastSourceInfo.
struct Case {
  const char* name;
  std::function<bool(const QString&)> make;
  const char* phrase;
  std::vector<qint64> lines;  // line mode; whole-file mode: a row when not empty
  ContentKind kind;
  Problem problem = Problem::None;
};

std::vector<Case> Cases() {
  using namespace docs;
  // Each paragraph ends its own line. The "alpha beta" case therefore expects no hit, because the
  // phrase crosses the break. The damaged-document case reuses these bytes.
  const QByteArray twoParagraphs = WordParagraph({QStringLiteral("first line ends alpha")}) +
                                   WordParagraph({QStringLiteral("beta starts the second")});
  return {
      {"word runs split inside a word",
       [](const QString& p) {
         return WriteDocx(p, WordParagraph({QStringLiteral("Intro")}) +
                                 WordParagraph({QStringLiteral("Mr Quil"), QStringLiteral("lon signed")}));
       },
       "Quillon", {2}, ContentKind::WordDocument},
      {"word phrase across two paragraphs",
       [twoParagraphs](const QString& p) { return WriteDocx(p, twoParagraphs); }, "alpha beta", {},
       ContentKind::WordDocument},
      {"word table cells and tab stops",
       [](const QString& p) {
         return WriteDocx(p,
                          "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                          "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>"
                          "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell one</w:t></w:r></w:p>"
                          "<w:p><w:r><w:t>cell two</w:t></w:r></w:p></w:tc>"
                          "<w:tc><w:p><w:r><w:t>other cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
       },
       "other cell", {4}, ContentKind::WordDocument},
      {"word tab inside a run", [](const QString& p) {
         // A w:tab element inside a run becomes a tab character between the texts around it.
         return WriteDocx(p, "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>");
       },
       "a\tb", {1}, ContentKind::WordDocument},
      {"word header and footnote after the body",
       [](const QString& p) {
         return WriteDocx(p, WordParagraph({QStringLiteral("body one")}) + WordParagraph({QStringLiteral("body two")}),
                          {{QStringLiteral("word/header1.xml"), WordParagraph({QStringLiteral("Header text")})},
                           {QStringLiteral("word/footnotes.xml"), WordParagraph({QStringLiteral("note XYZ-1")})}});
       },
       "XYZ-1", {4}, ContentKind::WordDocument},
      {"word non-ASCII text", [](const QString& p) {
         // The two runs join into one line. The lowercase phrase must match "Müller" and "Ивану",
         // so case is ignored beyond ASCII.
         return WriteDocx(p, WordParagraph({QStringLiteral("Grüße an Herrn Müller"), QStringLiteral(" и Ивану")}));
       },
       "müller и иван", {1}, ContentKind::WordDocument},
      {"excel shared strings, numbers, two sheets in workbook order",
       [](const QString& p) {
         return WriteXlsx(p, {{{QStringLiteral("ID"), QStringLiteral("Name")},
                               {QStringLiteral("#12345"), QStringLiteral("Müller")}},
                              {{QStringLiteral("gap"), QString(), QStringLiteral("C-col")}}});
       },
       "12345\tMüller", {2}, ContentKind::ExcelWorkbook},
      {"excel gap between cells keeps its tab",
       [](const QString& p) {
         return WriteXlsx(p, {{{QStringLiteral("x")}}, {{QStringLiteral("gap"), QString(), QStringLiteral("C-col")}}});
       },
       "gap\t\tC-col", {2}, ContentKind::ExcelWorkbook},
      {"powerpoint slides in order",
       [](const QString& p) {
         return WritePptx(p, {{QStringLiteral("Title one"), QStringLiteral("point")},
                              {QStringLiteral("Second slide ID-77")}});
       },
       "ID-77", {3}, ContentKind::PowerPointPresentation},
      {"opendocument text: spans, note after body and header",
       [kOdt = kOdt](const QString& p) {
         return WriteOpenDocument(
             p, kOdt.toLatin1(),
             OdtBody("<text:p>Hello <text:span>Quil</text:span>lon</text:p>"
                     "<text:p>next<text:note><text:note-citation>1</text:note-citation><text:note-body>"
                     "<text:p>footnote NOTE1</text:p></text:note-body></text:note></text:p>"
                     "<text:p>a<text:s text:c=\"3\"/>b</text:p>"),
             "<style:master-page><style:header><text:p>Head ODT</text:p></style:header></style:master-page>");
       },
       "NOTE1", {5}, ContentKind::OpenDocumentText},
      {"opendocument text: spaces element", [kOdt = kOdt](const QString& p) {
         // text:s with text:c="3" expands to three spaces.
         return WriteOpenDocument(p, kOdt.toLatin1(), OdtBody("<text:p>a<text:s text:c=\"3\"/>b</text:p>"));
       },
       "a   b", {1}, ContentKind::OpenDocumentText},
      {"opendocument spreadsheet: repeated cells and stored numbers",
       [](const QString& p) {
         // A repeat count of 2 yields two empty cells, hence three tabs before the float. The
         // float cell contributes its office:value "3.5", not the displayed "3,50". The trailing
         // run of 1000 repeated empty cells must not disturb the match.
         return WriteOpenDocument(
             p, "application/vnd.oasis.opendocument.spreadsheet",
             "<office:spreadsheet><table:table><table:table-row>"
             "<table:table-cell office:value-type=\"string\"><text:p>A1</text:p></table:table-cell>"
             "<table:table-cell table:number-columns-repeated=\"2\"/>"
             "<table:table-cell office:value-type=\"float\" office:value=\"3.5\"><text:p>3,50</text:p>"
             "</table:table-cell><table:table-cell table:number-columns-repeated=\"1000\"/></table:table-row>"
             "</table:table></office:spreadsheet>");
       },
       "A1\t\t\t3.5", {1}, ContentKind::OpenDocumentSpreadsheet},
      {"opendocument presentation without its notes",
       [](const QString& p) {
         // The slide text is kept and the presentation:notes text is dropped, so "notes" finds
         // nothing in either mode.
         return WriteOpenDocument(
             p, "application/vnd.oasis.opendocument.presentation",
             "<office:presentation><draw:page><draw:frame><draw:text-box><text:p>Slide ODP</text:p>"
             "</draw:text-box></draw:frame><presentation:notes><draw:frame><draw:text-box>"
             "<text:p>secret notes</text:p></draw:text-box></draw:frame></presentation:notes></draw:page>"
             "</office:presentation>");
       },
       "notes", {}, ContentKind::OpenDocumentPresentation},
      {"pdf two pages",
       [](const QString& p) {
         return WritePdf(p, {{QStringLiteral("first page"), QStringLiteral("M\u00fcller here")},
                             {QStringLiteral("second page ID-9")}});
       },
       "ID-9", {3}, ContentKind::Pdf},
      {"pdf non-ASCII text", [](const QString& p) {
         return WritePdf(p, {{QStringLiteral("first page"), QStringLiteral("M\u00fcller here")}});
       },
       "müller", {2}, ContentKind::Pdf},
      {"gzip of UTF-16 text with its mark",
       [](const QString& p) {
         const QString text = QStringLiteral("x\ny Müller\n");
         QByteArray bytes("\xFF\xFE", 2);
         bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
         return WriteCompressed(p, bytes, "gzip");
       },
       "müller", {2}, ContentKind::Gzip},
      {"gzip of two members, then padding",
       [](const QString& p) {
         QByteArray all;
         for (const char* part : {"one\ntwo\n", "three ID-5\n"}) {
           if (!WriteCompressed(p, part, "gzip")) return false;
           QFile f(p);
           if (!f.open(QIODevice::ReadOnly)) return false;
           all += f.readAll();
         }
         // Zero bytes after the last member must not turn the file into a failure.
         all += QByteArray(512, '\0');
         QFile f(p);
         return f.open(QIODevice::WriteOnly) && f.write(all) == all.size();
       },
       "ID-5", {3}, ContentKind::Gzip},
      {"bzip2 log", [](const QString& p) { return WriteCompressed(p, "one\ntwo ID-5\n", "bzip2"); }, "ID-5", {2},
       ContentKind::Bzip2},
      {"xz log", [](const QString& p) { return WriteCompressed(p, "one\ntwo ID-5\n", "xz"); }, "ID-5", {2},
       ContentKind::Xz},
      {"zstd log", [](const QString& p) { return WriteCompressed(p, "one\ntwo ID-5\n", "zstd"); }, "ID-5", {2},
       ContentKind::Zstd},
      {"encrypted office document", [](const QString& p) { return WriteEncryptedOffice(p); }, "a", {},
       ContentKind::EncryptedOfficeDocument, Problem::NotExtracted},
      {"encrypted pdf", [](const QString& p) { return WritePdf(p, {{QStringLiteral("secret ID-1")}}, true); }, "ID-1",
       {}, ContentKind::Pdf, Problem::NotExtracted},
      {"damaged word document",
       [twoParagraphs](const QString& p) {
         // Cutting the archive to half its size is expected to make extraction fail with
         // NotExtracted, not to yield partial text.
         if (!WriteDocx(p, twoParagraphs)) return false;
         QFile f(p);
         return f.open(QIODevice::ReadWrite) && f.resize(f.size() / 2);
       },
       "alpha", {}, ContentKind::WordDocument, Problem::NotExtracted},
      {"damaged gzip",
       [](const QString& p) {
         // The gzip trailer is 8 bytes, so dropping 12 also removes part of the compressed data.
         // No hit is expected in either mode.
         if (!WriteCompressed(p, QByteArray(50000, 'x') + "ID-5", "gzip")) return false;
         QFile f(p);
         return f.open(QIODevice::ReadWrite) && f.resize(f.size() - 12);
       },
       "ID-5", {}, ContentKind::Gzip, Problem::NotExtracted},
      {"word document declaring entities",
       [](const QString& p) {
         // The DOCTYPE declares entities, with b expanding to thirty a's. The document is expected
         // to be refused rather than expanded, so even "a" is not found.
         return WriteZip(p, {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                             {QStringLiteral("word/document.xml"),
                              "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                              "<w:body><w:p><w:r><w:t>&b;</w:t></w:r></w:p></w:body></w:document>"}});
       },
       "a", {}, ContentKind::WordDocument, Problem::NotExtracted},
      {"compression bomb: the text before the limit is searched",
       [](const QString& p) { return WriteCompressed(p, BigText(qsizetype(8) << 20), "zstd"); }, "needle", {1},
       ContentKind::Zstd, Problem::TooLarge},
      {"zip of other files is binary, searched as bytes",
       [](const QString& p) { return docs::WriteZip(p, {{QStringLiteral("a.txt"), QByteArray(1000, 'q')}}); },
       "qqqq", {}, ContentKind::Binary},
      {"file with NUL bytes is binary", [](const QString& p) {
         QFile f(p);
         return f.open(QIODevice::WriteOnly) && f.write(QByteArray("ELFish\0\0\0 needle\n", 17)) == 17;
       },
       "needle", {1}, ContentKind::Binary},
      {"plain text stays text", [](const QString& p) {
         QFile f(p);
         return f.open(QIODevice::WriteOnly) && f.write("one\nneedle\n") == 11;
       },
       "needle", {2}, ContentKind::Text},
      {"UTF-16 without a mark stays text", [](const QString& p) {
         const QString text = QStringLiteral("one line\nneedle here\n");
         QFile f(p);
         return f.open(QIODevice::WriteOnly) &&
                f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) == text.size() * 2;
       },
       "needle", {2}, ContentKind::Text},
  };
}

// Builds the expected line-mode result: the given lines under group 0, the single phrase.
FileHits Rows(const std::vector<qint64>& lines) {
  FileHits hits;
  hits.AddGroup(0, lines);
  return hits;
}

SearchQuery Query(const char* phrase, bool lineMode) {
  // insideDocuments is switched on so that documents and compressed files are read as their
  // extracted text.
  SearchQuery q{QString::fromUtf8(phrase), lineMode, false};
  q.insideDocuments = true;
  return q;
}

}  // namespace

TEST(DocumentText, EveryKindAndRuleThroughBothEngines) {
  QTemporaryDir dir;
  int n = 0;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Paths carry no extension, so each kind must be recognised from the bytes alone.
    const QString path = dir.path() + QStringLiteral("/doc") + QString::number(++n);
    ASSERT_TRUE(c.make(path));
    for (bool lineMode : {true, false}) {
      SCOPED_TRACE(lineMode ? "line mode" : "whole-file mode");
      const SearchQuery query = Query(c.phrase, lineMode);
      FileSearcher searcher(query);
      // The fast engine and ReferenceSearchFile must both produce the same expected rows.
      const FileHits fast = searcher.SearchFile(path);
      const FileHits expected = lineMode ? Rows(c.lines) : c.lines.empty() ? FileHits() : FileHits{0};
      EXPECT_EQ(fast.lines, expected.lines);
      EXPECT_EQ(ReferenceSearchFile(path, query).lines, expected.lines);
      EXPECT_EQ(searcher.LastSourceInfo().kind, c.kind);
      // Whole-file mode stops at the first hit, before any limit.
      const Problem problem = !lineMode && c.problem == Problem::TooLarge ? Problem::None : c.problem;
      EXPECT_EQ(searcher.LastSourceInfo().problem, problem) << searcher.LastSourceInfo().reason.toStdString();
      if (problem != Problem::None) {
        // Any problem must come with a reason for the user.
        EXPECT_FALSE(searcher.LastSourceInfo().reason.isEmpty());
      }
    }
  }
}

TEST(DocumentText, SmallReadsGiveTheSameRows) {
  // Reads smaller than the sniff and than a page of extracted text.
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/d.docx");
  QByteArray body;
  // There are 3000 paragraphs, each "para i Quil" plus "lon", so each line reads "para i Quillon".
  // "9 Quillon" matches only when i ends in 9, giving the 300 rows expected below.
  for (int i = 0; i < 3000; ++i) body += docs::WordParagraph({QStringLiteral("para %1 Quil").arg(i), QStringLiteral("lon")});
  ASSERT_TRUE(docs::WriteDocx(path, body));
  const SearchQuery query = Query("9 Quillon", true);
  // The two small sizes force many reads. The result must still equal the reference engine's.
  FileSearcher small(query, 16, 8);
  const FileHits hits = small.SearchFile(path);
  EXPECT_EQ(hits, ReferenceSearchFile(path, query));
  EXPECT_EQ(hits.size(), 300u);
}

TEST(DocumentText, OffSearchesEveryFileAsItsBytes) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/d.gz");
  ASSERT_TRUE(docs::WriteCompressed(path, "needle\n", "gzip"));
  SearchQuery query = Query("needle", true);
  // With this off, the gzip is scanned as its compressed bytes, where "needle" is not expected to
  // appear.
  query.insideDocuments = false;
  FileSearcher searcher(query);
  EXPECT_TRUE(searcher.SearchFile(path).empty());
  EXPECT_TRUE(ReferenceSearchFile(path, query).empty());
}

TEST(DocumentText, StopTakesEffectInsideADocument) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/bomb.zst");
  // 16 MiB of text that never contains the phrase, so only the stop callback can end the search
  // early.
  ASSERT_TRUE(docs::WriteCompressed(path, BigText(qsizetype(16) << 20), "zstd"));
  FileSearcher searcher(Query("zzz", true));
  int asked = 0;
  // The callback allows two calls and asks to stop on the third. Fewer than 10 calls shows the
  // stop is honoured during decompression, not only after it.
  const FileHits hits = searcher.SearchFile(path, [&] { return ++asked < 3; });
  EXPECT_TRUE(hits.empty());
  EXPECT_LT(asked, 10);
}

TEST(DocumentText, PdfPageOfLine) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/p.pdf");
  ASSERT_TRUE(docs::WritePdf(path, {{QStringLiteral("one"), QStringLiteral("two")}, {QStringLiteral("three")}}));
  EXPECT_EQ(PdfPageOfLine(path, 2), 1);
  EXPECT_EQ(PdfPageOfLine(path, 3), 2);
  EXPECT_EQ(PdfPageOfLine(path, 99), 0);
}

TEST(DocumentText, ExtractedLines) {
  QTemporaryDir dir;
  const QString pdf = dir.path() + QStringLiteral("/p.pdf");
  ASSERT_TRUE(docs::WritePdf(pdf, {{QStringLiteral("first page"), QStringLiteral("M\u00fcller here")},
                                   {QStringLiteral("second page ID-9")}}));
  // The extracted text starts with the UTF-8 mark, each line ends in "\n", and ü is the two bytes
  // C3 BC.
  EXPECT_EQ(ExtractDocumentText(pdf), QByteArray("\xEF\xBB\xBF" "first page\nM\xC3\xBCller here\nsecond page ID-9\n"));
}

// A Word document of many paragraphs, its part deflated over many pieces;
// where its bytes are changed, the part's checksum is failed or its data
// damaged halfway: either way libarchive's own error.
TEST(DocumentText, APartThatFailsItsChecksumOrIsDamagedIsRefused) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/big.docx");
  // expected follows the same shape as the extracted text: the UTF-8 mark, then each paragraph and
  // a newline.
  QByteArray body, expected = "\xEF\xBB\xBF";
  quint32 seed = 1;
  for (int i = 0; i < 20000; ++i) {
    // A linear congruential step varies the IDs, so the part does not deflate to a tiny size. The
    // assertion on the compressed size below relies on this.
    seed = seed * 1103515245u + 12345u;
    const QString line = QStringLiteral("paragraph %1 ID-%2").arg(i).arg(seed % 1000003);
    body += docs::WordParagraph({line});
    expected += line.toUtf8() + '\n';
  }
  ASSERT_TRUE(docs::WriteDocx(path, body));
  // The intact file must extract exactly before any bytes are changed.
  EXPECT_EQ(ExtractDocumentText(path), expected);

  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  // The part's entry in the central directory: its checksum and local header.
  const QByteArray name = "word/document.xml";
  qsizetype entry = -1;
  // Scans the central directory headers, which start with PK\x01\x02. The file name starts 46
  // bytes into each header, and the last match is kept.
  for (qsizetype at = good.indexOf("PK\x01\x02"); at >= 0; at = good.indexOf("PK\x01\x02", at + 4))
    if (good.mid(at + 46, name.size()) == name) entry = at;
  ASSERT_GE(entry, 0);
  // Reads n bytes at the given offset as a little-endian number.
  auto le = [&](qsizetype at, int n) {
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | uchar(good[at + i]);
    return v;
  };
  // Offset 42 of the central entry holds the local header's position. That header has 30 fixed
  // bytes, then the name and extra field, whose lengths are at offsets 26 and 28. The compressed
  // data begins after them.
  const qsizetype local = le(entry + 42, 4);
  const qsizetype data = local + 30 + le(local + 26, 2) + le(local + 28, 2);
  const qsizetype compressed = le(entry + 20, 4);
  // Offset 20 holds the compressed size, which must exceed 32768 bytes so that the middle of the
  // data lies deep in the stream.
  ASSERT_GT(compressed, 4 * 65536 / 8);

  // Overwrites the file with the given bytes. It returns "read" if extraction succeeds, or the
  // DocumentError description if extraction throws.
  auto refused = [&](const QByteArray& bytes) -> std::string {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return "not written";
    out.close();
    try {
      ExtractDocumentText(path);
      return "read";
    } catch (const DocumentError& e) {
      return e.description().toStdString();
    }
  };
  QByteArray badChecksum = good;
  // Offset 16 is the stored CRC-32. XOR with 0x55 changes it, while the data itself stays intact.
  badChecksum[entry + 16] = char(badChecksum[entry + 16] ^ 0x55);
  EXPECT_THAT(refused(badChecksum), ::testing::HasSubstr("CRC"));
  QByteArray damaged = good;
  // Overwrites 64 bytes in the middle of the compressed data, so decompression itself fails.
  for (qsizetype i = data + compressed / 2; i < data + compressed / 2 + 64; ++i) damaged[i] = char(0xFF);
  EXPECT_THAT(refused(damaged), ::testing::HasSubstr("The document is damaged"));
}

TEST(DocumentText, HitLinesShowTheExtractedText) {
  QTemporaryDir dir;
  const QString docx = dir.path() + QStringLiteral("/d.docx");
  ASSERT_TRUE(docs::WriteDocx(docx, docs::WordParagraph({QStringLiteral("Intro")}) +
                                        docs::WordParagraph({QStringLiteral("Mr Quil"), QStringLiteral("lon signed")})));
  HitLinesRequest request;
  request.path = docx;
  request.phrases = {QStringLiteral("quillon")};
  request.line = 2;
  request.phrase = 0;
  request.insideDocuments = true;
  HitLines answer = ReadHitLines(request);
  EXPECT_EQ(answer.status, HitStatus::Fine) << answer.reason.toStdString();
  // reading describes the source of the lines shown.
  EXPECT_EQ(answer.reading, QStringLiteral("Text of a Word document"));
  ASSERT_GE(answer.lines.size(), 2u);
  EXPECT_EQ(answer.lines[1].text, QStringLiteral("Mr Quillon signed"));

  const QString pdf = dir.path() + QStringLiteral("/p.pdf");
  ASSERT_TRUE(docs::WritePdf(pdf, {{QStringLiteral("one")}, {QStringLiteral("two ID-9")}}));
  request.path = pdf;
  request.phrases = {QStringLiteral("id-9")};
  answer = ReadHitLines(request);
  EXPECT_EQ(answer.status, HitStatus::Fine) << answer.reason.toStdString();
  EXPECT_EQ(answer.reading, QStringLiteral("Page 2 of a PDF"));

  // With documents off the file is its bytes, as before.
  request.insideDocuments = false;
  // An empty reading means the lines come straight from the file's bytes.
  EXPECT_TRUE(ReadHitLines(request).reading.isEmpty());
}

TEST(DocumentText, RunReportListsDocumentsAndBinaryFilesApart) {
  QTemporaryDir dir;
  auto file = [&](const char* name) { return dir.path() + QLatin1Char('/') + QLatin1String(name); };
  ASSERT_TRUE(docs::WriteDocx(file("hit.docx"), docs::WordParagraph({QStringLiteral("needle")})));
  ASSERT_TRUE(docs::WriteEncryptedOffice(file("locked.docx")));
  // This zip holds only a text file, so it counts as binary, not as a document.
  ASSERT_TRUE(docs::WriteZip(file("other.zip"), {{QStringLiteral("a.txt"), QByteArray(100, 'q')}}));
  QFile text(file("plain.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly) && text.write("nothing here\n") > 0);
  text.close();
  const QStringList paths{file("hit.docx"), file("locked.docx"), file("other.zip"), file("plain.txt")};

  SearchQuery query = Query("needle", true);
  SearchRun run(paths, query, {});
  run.Start();
  RunReport report;
  report.Start(paths, query);
  // Outcomes are drained in batches of at most 1000 and added to the report as they arrive, until
  // the run reports it has finished.
  while (!run.Finished())
    for (const FileOutcome& o : run.TakeReady(1000)) report.Add(o);
  report.Finish(false, 0);

  EXPECT_EQ(report.FilesWithHits(), 1);
  EXPECT_EQ(FilesWithoutHitsPaths(report), QStringList{file("plain.txt")});
  // other.zip has no hits and is listed apart from plain.txt. locked.docx appears in neither list.
  EXPECT_EQ(BinaryFilesWithoutHitsPaths(report), QStringList{file("other.zip")});
  ASSERT_EQ(report.DocumentProblems().size(), 1u);
  EXPECT_EQ(report.Paths()[report.DocumentProblems()[0].index], file("locked.docx"));
  // The encrypted file is a document problem, with text that begins "Not searched: ".
  EXPECT_TRUE(DocumentProblemText(report.DocumentProblems()[0]).startsWith(QStringLiteral("Not searched: ")));
  EXPECT_TRUE(report.UnreadableFiles().empty());  // no error box for a document
  EXPECT_TRUE(FilesWithoutHitsHeadline(report).contains(QStringLiteral("1 document not searched whole")));
  EXPECT_TRUE(PhraseSummaryHeadline(report).contains(QStringLiteral("1 file was searched as bytes")));
}
