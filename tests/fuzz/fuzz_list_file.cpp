// The list-file line cutter on arbitrary bytes: feeding it in blocks cut
// anywhere gives the same lines as a plain cut at CR LF, CR and LF with the
// empty text after a final line break dropped.
#include <QByteArray>
#include <QStringList>

#include "common/Error.h"
#include "filelist/ListFile.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace tessaly;

namespace {
QStringList PlainCut(const QByteArray& bytes) {
  QStringList lines;
  QByteArray line;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines << QString::fromUtf8(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.isEmpty()) lines << QString::fromUtf8(line);
  return lines;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QStringList expected = PlainCut(bytes);
  FUZZ_CHECK(ListFileLines(bytes) == expected);
  // Three blocks, cut where the first two bytes say.
  const qsizetype cut1 = size ? data[0] % (size + 1) : 0;
  const qsizetype cut2 = cut1 + (size > 1 ? data[1] % (size - cut1 + 1) : 0);
  ListLineCutter cutter;
  QStringList lines;
  cutter.Feed(QByteArrayView(bytes).first(cut1), lines);
  cutter.Feed(QByteArrayView(bytes).sliced(cut1, cut2 - cut1), lines);
  cutter.Feed(QByteArrayView(bytes).sliced(cut2), lines);
  cutter.Finish(lines);
  FUZZ_CHECK(lines == expected);
  return 0;
}
