// NormalizePath on arbitrary text: never grows the path, never leaves a
// leading run of separators other than the rule's, and is the identity on
// paths without doubled separators.
#include <QString>

#include "common/Main.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  for (const bool network : {false, true}) {
    for (const QChar sep : {QChar(u'/'), QChar(u'\\')}) {
      const QString out = NormalizePathWith(path, sep, network);
      if (path.isEmpty() || path[0] != sep) {
        FUZZ_CHECK(out.size() <= path.size());
        if (!path.contains(QString(2, sep))) FUZZ_CHECK(out == path);
      } else {
        const qsizetype lead = network ? 2 : 1;
        FUZZ_CHECK(out.size() >= lead);
        for (qsizetype i = 0; i < lead; ++i) FUZZ_CHECK(out[i] == sep);
        FUZZ_CHECK(out.size() == lead || out[lead] != sep);
      }
    }
  }
  return 0;
}
