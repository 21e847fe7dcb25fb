/*
 * Tests the reader that turns file bytes into lines or pieces and decides their encoding. A table
 * of byte cases runs through the in-memory functions and their on-disk counterparts, which must
 * agree on lines, joined text and detected encoding. Further tests pin several behaviours: the
 * split into 65536-character pieces, the byte-parity thresholds that make a file without a mark
 * UTF-16, identical output from the streaming decoder wherever its input is cut, and a thrown
 * TessalyError instead of a blocked read for paths that cannot be read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include "common/Error.h"
#include "search/Rftsfso.h"
#include "support/Encodings.h"
#include "support/TestEnv.h"

using namespace tessaly;

namespace {

using test::Utf16;
using test::Utf32;

// The name also becomes the gtest parameter name, so it must be unique and made of letters, digits
// and underscores.
struct ReaderCase {
  std::string name;
  QByteArray bytes;
  QStringList lines;
  TextEncoding encoding;
};

std::vector<ReaderCase> ReaderCases() {
  // The sample mixes CRLF, LF and lone CR breaks with non-ASCII letters, so every encoded variant
  // must split into the same four lines.
  const QString text = QStringLiteral("Grüße\r\nЖук\n\u00e9t\u00e9\rlast");
  const QStringList textLines = {QStringLiteral("Grüße"), QStringLiteral("Жук"), QStringLiteral("été"),
                                 QStringLiteral("last")};
  // Empty input and a lone mark still give one empty line, and a final break adds an empty last
  // line. UTF-8 without a mark is reported as Legacy yet decodes as UTF-8. Bytes that are not
  // valid UTF-8, such as a lone E9, an overlong C0 AF or an encoded surrogate, are read as
  // Windows-1252 even beside valid UTF-8. The five bytes that 1252 leaves undefined map to the
  // control characters of the same number. Odd-length UTF-16 ends in U+FFFD.
  return {
      {"ZeroBytes", QByteArray(), {QString()}, TextEncoding::Legacy},
      {"OnlyUtf16LeMark", QByteArray("\xFF\xFE"), {QString()}, TextEncoding::Utf16LE},
      {"OnlyUtf8Mark", QByteArray("\xEF\xBB\xBF"), {QString()}, TextEncoding::Utf8},
      {"SingleByteFF", QByteArray("\xFF"), {QStringLiteral("\u00ff")}, TextEncoding::Legacy},
      {"Utf8MarkCrLf", QByteArray("\xEF\xBB\xBF" "a\r\nb"), {"a", "b"}, TextEncoding::Utf8},
      {"Utf8MarkThenA", QByteArray("\xEF\xBB\xBF" "A"), {"A"}, TextEncoding::Utf8},
      {"Utf16LeMarkThenA", QByteArray("\xFF\xFE" "A\0", 4), {"A"}, TextEncoding::Utf16LE},
      {"FinalCrLfGivesEmptyLast", QByteArray("\xEF\xBB\xBF" "a\r\nb\r\n"), {"a", "b", ""}, TextEncoding::Utf8},
      {"Utf8WithoutMark", text.toUtf8(), textLines, TextEncoding::Legacy},
      {"Utf8WithMark", "\xEF\xBB\xBF" + text.toUtf8(), textLines, TextEncoding::Utf8},
      {"Utf16LeMark", "\xFF\xFE" + Utf16(text, false), textLines, TextEncoding::Utf16LE},
      {"Utf16BeMark", "\xFE\xFF" + Utf16(text, true), textLines, TextEncoding::Utf16BE},
      {"Utf32LeMark", QByteArray("\xFF\xFE\0\0", 4) + Utf32(text, false), textLines, TextEncoding::Utf32LE},
      {"Utf32BeMark", QByteArray("\0\0\xFE\xFF", 4) + Utf32(text, true), textLines, TextEncoding::Utf32BE},
      {"Utf16LeWithoutMark", Utf16(QStringLiteral("plain\r\ntext"), false), {"plain", "text"}, TextEncoding::Utf16LE},
      {"Utf16BeWithoutMark", Utf16(QStringLiteral("plain\ntext"), true), {"plain", "text"}, TextEncoding::Utf16BE},
      {"Windows1252", QByteArray("caf\xE9 \x80 \x93x\x94\r\nna\xEFve"),
       {QStringLiteral("café € “x”"), QStringLiteral("naïve")}, TextEncoding::Legacy},
      {"MixedUtf8And1252", QByteArray("\xC3\xA9 and \xE9"), {QStringLiteral("é and é")}, TextEncoding::Legacy},
      {"UndefinedCp1252Bytes", QByteArray("\x81\x8D\x8F\x90\x9D"), {QStringLiteral("\u0081\u008d\u008f\u0090\u009d")},
       TextEncoding::Legacy},
      {"OverlongAndSurrogateAre1252", QByteArray("\xC0\xAF\xED\xA0\x80"),
       {QStringLiteral("\u00c0\u00af\u00ed\u00a0\u20ac")}, TextEncoding::Legacy},
      {"LoneLfLines", QByteArray("one\ntwo\nthree"), {"one", "two", "three"}, TextEncoding::Legacy},
      {"LoneCrLines", QByteArray("one\rtwo\r"), {"one", "two", ""}, TextEncoding::Legacy},
      {"CrCrLf", QByteArray("a\r\r\nb"), {"a", "", "b"}, TextEncoding::Legacy},
      {"Utf16OddLength", QByteArray("\xFF\xFE" "A\0B", 5), {QStringLiteral("A\ufffd")}, TextEncoding::Utf16LE},
      {"BinaryWithNul", QByteArray("\x01\x00\x02\x00zz\x00\xffok", 10),
       {QStringLiteral("\u0001\u0000\u0002\u0000zz\u0000\u00ffok")}, TextEncoding::Legacy},
  };
}

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

}  // namespace

TEST_P(ReaderTest, LinesPiecesAndEncodingFromDiskAndMemory) {
  const ReaderCase& c = GetParam();
  DetectedEncoding used;
  // The encoding chosen is reported through used, and the whole text is the reference that the
  // pieces must rejoin to.
  const QString text = TextFromBytes(c.bytes, &used);
  EXPECT_EQ(used.encoding, c.encoding) << EncodingName(used.encoding);
  EXPECT_EQ(LinesFromBytes(c.bytes), c.lines);
  EXPECT_EQ(PiecesFromBytes(c.bytes).join(QString()), text);

  QTemporaryDir dir;
  // The same bytes written to disk must give the same lines and text through the file readers, and
  // DetectUnicodeBom on the file must match the in-memory detection.
  const QString path = test::WriteFile(dir.path(), QStringLiteral("case.txt"), c.bytes);
  EXPECT_EQ(ReadFileLines(path), c.lines);
  EXPECT_EQ(ReadFilePieces(path).join(QString()), text);
  EXPECT_EQ(DetectUnicodeBom(path).encoding, c.encoding);
}

// The lambda names each instance after its table row, so a failure shows which case broke.
INSTANTIATE_TEST_SUITE_P(Table, ReaderTest, ::testing::ValuesIn(ReaderCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ReaderPieces, Utf8MarkIsOnePieceOthersAre65536) {
  // 131073 is 2 × 65536 + 1, so input without a mark splits into two full pieces and one of a
  // single character. The 300000 UTF-8-marked bytes stay as one piece.
  const QByteArray ansi(131073, 'x');
  const QStringList pieces = PiecesFromBytes(ansi);
  ASSERT_EQ(pieces.size(), 3);
  EXPECT_EQ(pieces[0].size(), 65536);
  EXPECT_EQ(pieces[1].size(), 65536);
  EXPECT_EQ(pieces[2].size(), 1);
  EXPECT_EQ(PiecesFromBytes("\xEF\xBB\xBF" + QByteArray(300000, 'y')).size(), 1);
}

TEST(ReaderDetection, Utf16WithoutMarkAtItsThresholds) {
  // A file without a mark is UTF-16 when one byte parity of its first 4 KiB
  // holds zeros in at least a third of its places and the other in at most
  // 2%: 683 and 40 of 2048 units. Zeros spread over the head, and heads of
  // other lengths (the mark test looks at whole units only).
  auto head = [](qsizetype bytes, qsizetype zerosAtOdd, qsizetype zerosAtEven) {
    // Zeros are spread evenly over the units the detector sees. k * units / count picks a unit,
    // doubling it gives its even byte, and adding 1 gives its odd byte.
    QByteArray h(bytes, 'a');
    const qsizetype units = std::min<qsizetype>(bytes, kDetectBytes) / 2;
    for (qsizetype k = 0; k < zerosAtOdd; ++k) h[2 * (k * units / zerosAtOdd) + 1] = '\0';
    for (qsizetype k = 0; k < zerosAtEven; ++k) h[2 * (k * units / zerosAtEven)] = '\0';
    return h;
  };
  struct Case {
    qsizetype bytes, odd, even;
    TextEncoding expected;
  };
  // 4095 bytes give 2047 whole units: 683 zeros reach a third (682.3) and 682 do not. At 5000
  // bytes only the first 4 KiB count. 6 bytes give 3 units, and 1 zero is a third. 7 bytes also
  // give 3 units because the last byte is ignored. 20 bytes give 10 units, and 3 zeros fall short
  // of a third.
  for (const Case& c : std::vector<Case>{{4096, 683, 40, TextEncoding::Utf16LE},
                                         {4096, 682, 40, TextEncoding::Legacy},
                                         {4096, 683, 41, TextEncoding::Legacy},
                                         {4096, 40, 683, TextEncoding::Utf16BE},
                                         {5000, 683, 0, TextEncoding::Utf16LE},
                                         {4095, 683, 40, TextEncoding::Utf16LE},
                                         {4095, 682, 0, TextEncoding::Legacy},
                                         {6, 1, 0, TextEncoding::Utf16LE},
                                         {7, 0, 1, TextEncoding::Utf16BE},
                                         {20, 3, 1, TextEncoding::Legacy}}) {
    const QByteArray bytes = head(c.bytes, c.odd, c.even);
    // The detector gets only the head, plus the full file size as its second argument.
    EXPECT_EQ(DetectEncoding(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), kDetectBytes)),
                             bytes.size())
                  .encoding,
              c.expected)
        << c.bytes << ' ' << c.odd << ' ' << c.even;
  }
}

TEST(ReaderStreaming, BlockBoundariesNeverChangeTheText) {
  // Every character cut at every possible block boundary decodes the same.
  const QString text = QStringLiteral("aé€𝄞Ж\u00ff\r\nz");
  // The Legacy variant ends in E9 80, which is not valid UTF-8, so incomplete and invalid
  // sequences must also come out the same across a cut.
  const std::vector<std::pair<TextEncoding, QByteArray>> encoded = {
      {TextEncoding::Legacy, text.toUtf8() + QByteArray("\xE9\x80")},
      {TextEncoding::Utf16LE, Utf16(text, false)},
      {TextEncoding::Utf16BE, Utf16(text, true)},
      {TextEncoding::Utf32LE, Utf32(text, false)},
      {TextEncoding::Utf32BE, Utf32(text, true)},
  };
  for (const auto& [encoding, bytes] : encoded) {
    const QString whole = DecodeBytes(bytes, encoding);
    // Every cut from 0 to the full length is tried, both ends included. The false flag on the
    // first call says more input follows, so a partial sequence is held back; the true flag on the
    // second call flushes it.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
      TextDecoder decoder(encoding);
      QString out;
      decoder.Decode(QByteArrayView(bytes).first(cut), out, false);
      decoder.Decode(QByteArrayView(bytes).sliced(cut), out, true);
      EXPECT_EQ(out, whole) << EncodingName(encoding) << " cut at " << cut;
    }
  }
}

TEST(ReaderFailures, DescribeTheFileAndNeverBlock) {
  QTemporaryDir dir;
  const QString missing = dir.path() + QStringLiteral("/missing.txt");
  try {
    ReadFileLines(missing);
    FAIL() << "missing file read";
  } catch (const TessalyError& e) {
    // The message must begin with the kind of failure and name the path.
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("File not found"))) << e.description().toStdString();
    EXPECT_TRUE(e.description().contains(missing));
  }
  EXPECT_THROW(ReadFilePieces(dir.path()), TessalyError);  // a folder
  EXPECT_THROW(ReadFileLines(QString()), TessalyError);
  const QString fifo = dir.path() + QStringLiteral("/fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_THROW(ReadFileLines(fifo), TessalyError);  // refused, never opened
  // /dev/null, a character device, is also expected to throw.
  EXPECT_THROW(ReadFileLines(QStringLiteral("/dev/null")), TessalyError);
  // Root ignores file permissions, so the write-only file is tested only for other users.
  if (geteuid() != 0) {
    const QString secret = test::WriteFile(dir.path(), QStringLiteral("secret.txt"), "x");
    QFile::setPermissions(secret, QFileDevice::WriteOwner);
    EXPECT_THROW(ReadFileLines(secret), TessalyError);
  }
}
