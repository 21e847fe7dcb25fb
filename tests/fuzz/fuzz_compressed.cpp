// Compressed files: the first byte picks gzip, bzip2, xz or zstd and
// whether the rest is compressed by it (content of any kind, a mark or
// UTF-16 inside) or taken as the stream itself (damaged streams).
#include "support/MakeDocuments.h"
#include "tests/fuzz/FuzzDocument.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const char* filters[] = {"gzip", "bzip2", "xz", "zstd"};
  static const char* magic[] = {"\x1F\x8B", "BZh9", "\xFD" "7zXZ", "\x28\xB5\x2F\xFD"};
  const QByteArray rest(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
  const int k = data[0] % 4;
  bool written;
  if (data[0] & 0x80) written = fuzz::WriteInput(QByteArray(magic[k]) + rest);
  else written = docs::WriteCompressed(fuzz::InputPath(), rest, filters[k]);
  if (written) fuzz::CheckDocument(data[1]);
  return 0;
}
