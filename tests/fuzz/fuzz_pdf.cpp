// PDFs from arbitrary bytes, read through poppler.
#include "tests/fuzz/FuzzDocument.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte is kept back as the phrase seed, and the rest becomes the file.
  QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  // An input not starting with "%PDF-" gets a header prepended, so every file written begins like
  // a PDF.
  if (!bytes.startsWith("%PDF-")) bytes.prepend("%PDF-1.4\n");
  if (fuzz::WriteInput(bytes)) fuzz::CheckDocument(data[0]);
  return 0;
}
