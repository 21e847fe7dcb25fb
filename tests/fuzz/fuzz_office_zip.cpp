// Office Open XML parts from arbitrary bytes: the first byte picks the part
// (a Word body, a sheet, a slide, shared strings), the rest is its XML,
// packed into a well-formed package so that the fuzzer works on the XML
// readers rather than on the zip container.
#include "support/MakeDocuments.h"
#include "tests/fuzz/FuzzDocument.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const QByteArray xml(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
  const QByteArray rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Target=\"part.xml\"/></Relationships>";
  docs::Members m{{QStringLiteral("[Content_Types].xml"), "<Types/>"}};
  switch (data[0] % 4) {
    case 0: m.push_back({QStringLiteral("word/document.xml"), xml}); break;
    case 1:
      m.push_back({QStringLiteral("xl/workbook.xml"),
                   "<workbook xmlns:r=\"r\"><sheets><sheet r:id=\"rId1\"/></sheets></workbook>"});
      m.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
      m.push_back({QStringLiteral("xl/sharedStrings.xml"),
                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>s0</t></si></sst>"});
      m.push_back({QStringLiteral("xl/part.xml"), xml});
      break;
    case 2:
      m.push_back({QStringLiteral("ppt/presentation.xml"),
                   "<p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldIdLst><p:sldId r:id=\"rId1\"/></p:sldIdLst>"
                   "</p:presentation>"});
      m.push_back({QStringLiteral("ppt/_rels/presentation.xml.rels"), rels});
      m.push_back({QStringLiteral("ppt/part.xml"), xml});
      break;
    default:
      m.push_back({QStringLiteral("xl/workbook.xml"),
                   "<workbook xmlns:r=\"r\"><sheets><sheet r:id=\"rId1\"/></sheets></workbook>"});
      m.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
      m.push_back({QStringLiteral("xl/sharedStrings.xml"), xml});
      m.push_back({QStringLiteral("xl/part.xml"),
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                   "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row></sheetData></worksheet>"});
      break;
  }
  if (docs::WriteZip(fuzz::InputPath(), m)) fuzz::CheckDocument(data[1]);
  return 0;
}
