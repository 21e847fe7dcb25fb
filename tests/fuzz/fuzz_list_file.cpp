// The list-file line cutter on arbitrary bytes: feeding it in blocks cut
// anywhere gives the same lines as a plain cut at CR LF, CR and LF with the
// empty text after a final line break dropped; a list in UTF-16 or UTF-32
// (by its mark or its zero bytes) is cut the same way after decoding whole.
#include <QByteArray>
#include <QStringDecoder>
#include <QStringList>

#include "common/Error.h"
#include "filelist/ListFile.h"
#include "search/Rftsfso.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace tessaly;

namespace {
// A line as UTF-8, a U+FEFF at its start kept: only the list's own mark is
// not text.
QString Utf8Line(const QByteArray& line) {
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  return decoder.decode(line);
}

QStringList PlainCut(const QByteArray& bytes) {
  QStringList lines;
  QByteArray line;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines << Utf8Line(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.isEmpty()) lines << Utf8Line(line);
  return lines;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const DetectedEncoding encoding = ListFileEncoding(QByteArrayView(bytes).first(std::min(bytes.size(), kDetectBytes)), bytes.size());
  const QByteArray body = bytes.sliced(encoding.markLength);
  QStringList expected;
  if (encoding.encoding == TextEncoding::Legacy || encoding.encoding == TextEncoding::Utf8) {
    expected = PlainCut(body);
  } else {
    expected = SplitLinesCrLf(DecodeBytes(body, encoding.encoding));
    if (expected.back().isEmpty()) expected.removeLast();
  }
  FUZZ_CHECK(ListFileLines(bytes) == expected);
  // Three blocks, cut where the first two bytes say.
  const qsizetype n = body.size();
  const qsizetype cut1 = n ? data[0] % (n + 1) : 0;
  const qsizetype cut2 = cut1 + (n > 1 ? data[1] % (n - cut1 + 1) : 0);
  ListLineCutter cutter(encoding.encoding);
  QStringList lines;
  cutter.Feed(QByteArrayView(body).first(cut1), lines);
  cutter.Feed(QByteArrayView(body).sliced(cut1, cut2 - cut1), lines);
  cutter.Feed(QByteArrayView(body).sliced(cut2), lines);
  cutter.Finish(lines);
  FUZZ_CHECK(lines == expected);
  return 0;
}
