// OpenDocument content from arbitrary bytes: the first byte picks text,
// spreadsheet or presentation, the rest is content.xml (and, for a text,
// also styles.xml), packed into a well-formed package.
#include "support/MakeDocuments.h"
#include "tests/fuzz/FuzzDocument.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const QByteArray xml(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
  static const char* kinds[] = {"text", "spreadsheet", "presentation"};
  docs::Members m{{QStringLiteral("mimetype"),
                   QByteArray("application/vnd.oasis.opendocument.") + kinds[data[0] % 3]},
                  {QStringLiteral("content.xml"), xml}};
  if (data[0] % 3 == 0) m.push_back({QStringLiteral("styles.xml"), xml});
  if (docs::WriteZip(fuzz::InputPath(), m)) fuzz::CheckDocument(data[1]);
  return 0;
}
