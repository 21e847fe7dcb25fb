// The XML reader of document parts: what it hands over, what it refuses,
// and that input cut anywhere reads the same.
#include "search/XmlScanner.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

// Every event as one line of text, so that runs compare as strings.
class Recorder : public XmlScanner::Events {
 public:
  // One line per event, so two runs compare as plain strings; text is held back in text_ and
  // written only when a tag or the end arrives.
  std::string log;
  XmlScanner* scanner = nullptr;
  bool pauseEveryEvent = false;
  // Pending text is flushed first so it is logged ahead of the tag that ends it; an attribute with
  // no prefix shows an empty namespace, as "{}r=1" in kSheetEvents.
  void Start(std::string_view uri, std::string_view local, const std::vector<XmlScanner::Attribute>& a) override {
    FlushText();
    log += "<{" + std::string(uri) + "}" + std::string(local);
    for (const auto& x : a) log += " {" + std::string(x.uri) + "}" + std::string(x.local) + "=" + std::string(x.value);
    log += ">\n";
    // A pause requested inside a callback makes Feed or Resume return false; Read then calls
    // Resume until it returns true, so each event stops and restarts the scanner.
    if (pauseEveryEvent) scanner->Pause();
  }
  void End(std::string_view uri, std::string_view local) override {
    FlushText();
    log += "</{" + std::string(uri) + "}" + std::string(local) + ">\n";
    if (pauseEveryEvent) scanner->Pause();
  }
  // Text may come in any number of calls; joining them here keeps the log the same however the
  // input was cut.
  void Text(std::string_view text) override { text_ += text; }
  void FlushText() {
    if (!text_.empty()) log += "text:" + text_ + "\n";
    text_.clear();
  }

 private:
  std::string text_;
};

// Feeds xml in pieces of pieceSize bytes (npos means all at once) and marks only the final piece
// as last; for example, 10 bytes in pieces of 4 go as 4, 4 and 2.
std::string Read(const std::string& xml, size_t pieceSize = std::string::npos, bool pause = false) {
  Recorder r;
  XmlScanner scanner(r);
  r.scanner = &scanner;
  r.pauseEveryEvent = pause;
  size_t at = 0;
  do {
    // The remaining size caps the last piece, and npos takes the whole rest.
    const size_t n = std::min(pieceSize, xml.size() - at);
    const bool last = at + n == xml.size();
    bool done = scanner.Feed(std::string_view(xml).substr(at, n), last);
    while (!done) done = scanner.Resume();
    at += n;
  } while (at < xml.size());
  r.FlushText();
  return r.log;
}

// Mixes a byte order mark, a CRLF, a comment holding tags, default and prefixed namespaces, entity
// and character references, and CDATA; the expected log shows the CRLF read as "\n" and xml:space
// with an empty namespace.
const char kSheet[] =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<!-- a comment with <tags> -->"
    "<worksheet xmlns=\"urn:main\" xmlns:r=\"urn:rel\">"
    "<row r=\"1\"><c r=\"A1\" t='s'><v>4</v></c><c r=\"B1\" r:id=\"x&amp;y\"/></row>"
    "<t xml:space=\"preserve\">a &lt;b&gt; &#233;&#x4E2D; &quot;&apos;\r\nline<![CDATA[ <raw> & ]]>end</t>"
    "<x:o xmlns:x=\"urn:other\"><x:i/></x:o><i/>"
    "</worksheet>";

const char kSheetEvents[] =
    "<{urn:main}worksheet>\n"
    "<{urn:main}row {}r=1>\n"
    "<{urn:main}c {}r=A1 {}t=s>\n"
    "<{urn:main}v>\n"
    "text:4\n"
    "</{urn:main}v>\n"
    "</{urn:main}c>\n"
    "<{urn:main}c {}r=B1 {urn:rel}id=x&y>\n"
    "</{urn:main}c>\n"
    "</{urn:main}row>\n"
    "<{urn:main}t {}space=preserve>\n"
    "text:a <b> \xC3\xA9\xE4\xB8\xAD \"'\nline <raw> & end\n"
    "</{urn:main}t>\n"
    "<{urn:other}o>\n"
    "<{urn:other}i>\n"
    "</{urn:other}i>\n"
    "</{urn:other}o>\n"
    "<{urn:main}i>\n"
    "</{urn:main}i>\n"
    "</{urn:main}worksheet>\n";

TEST(XmlScanner, ReadsNamespacesReferencesAndCdataTheSameHoweverTheInputIsCut) {
  EXPECT_EQ(Read(kSheet), kSheetEvents);
  // Every piece size from one byte, and paused after every event.
  for (size_t piece = 1; piece < sizeof kSheet; piece += (piece < 40 ? 1 : 17)) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(Read(kSheet, piece), kSheetEvents);
    EXPECT_EQ(Read(kSheet, piece, true), kSheetEvents);
  }
}

TEST(XmlScanner, ReadsUtf16WithItsMark) {
  const std::u16string text = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a xmlns=\"urn:u\">Müller</a>";
  // The bytes are in host order, and the mark tells the scanner which order; pieces of 3 bytes
  // split the two-byte units.
  const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  EXPECT_EQ(Read(bytes, 3), "<{urn:u}a>\ntext:M\xC3\xBCller\n</{urn:u}a>\n");
}

TEST(XmlScanner, RefusesWhatIsNotWellFormedOrDeclaresEntities) {
  struct Case {
    const char* name;
    const char* xml;
    // Document type declarations are expected to be refused; the other cases are plain errors, and
    // every case must throw XmlScanner::Error.
    bool refused;
  } cases[] = {
      {"document type", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", true},
      {"document type after a declaration", "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>", true},
      {"undeclared entity", "<a>&e;</a>", false},
      {"reference to nothing", "<a>&#0;</a>", false},
      {"surrogate reference", "<a>&#xD800;</a>", false},
      {"mismatched tags", "<a><b></a></b>", false},
      {"unclosed element", "<a><b></b>", false},
      {"cut inside a tag", "<a><b x=\"1", false},
      {"no element", "  ", false},
      {"attribute without a value", "<a b></a>", false},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Read(c.xml, 2);
      ADD_FAILURE() << "read without error";
    } catch (const XmlScanner::Error& e) {
      EXPECT_EQ(e.refused(), c.refused) << e.what();
    }
  }
}

TEST(XmlScanner, HandsOverLongTextInPiecesWithoutCuttingAReference) {
  std::string body;
  while (body.size() < (3 << 20)) body += "abc &amp; def\r\n";
  const std::string xml = "<a>" + body + "</a>";
  std::string expected;
  for (size_t i = 0; i < body.size(); i += 15) expected += "abc & def\n";
  EXPECT_EQ(Read(xml, 65536), "<{}a>\ntext:" + expected + "\n</{}a>\n");
}

}  // namespace
}  // namespace tessaly
