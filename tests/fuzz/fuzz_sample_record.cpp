// The sample record's encoding on arbitrary text and keys: one character of
// code 1..255 per UTF-8 byte, and decoding gives the text back.
#include <QString>

#include "common/Error.h"
#include "filelist/SampleFiles.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const qsizetype keyLength = 1 + data[0] % 12;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const QString key = QString::fromUtf8(rest.left(keyLength));
  const QString text = QString::fromUtf8(rest.mid(keyLength));
  if (key.isEmpty() || key.contains(QChar(0)) || text.contains(QChar(0))) return 0;
  const QString encoded = EncodeText(text, key);
  FUZZ_CHECK(encoded.size() == text.toUtf8().size());
  for (const QChar c : encoded) FUZZ_CHECK(c.unicode() >= 1 && c.unicode() <= 255);
  FUZZ_CHECK(DecodeText(encoded, key) == text);
  // Anything with a code above 255 is refused, never mis-decoded.
  try {
    DecodeText(encoded + QChar(0x100), key);
    FUZZ_CHECK(false);
  } catch (const TessalyError&) {
  }
  return 0;
}
