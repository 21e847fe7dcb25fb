#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tessaly {

// How a searched file's bytes become text.
enum class TextEncoding {
  Legacy,   // no mark: valid UTF-8 sequences as UTF-8, every other byte as Windows-1252
  Utf8,     // UTF-8 mark; decoded like Legacy after the mark
  Utf16LE,
  Utf16BE,
  Utf32LE,
  Utf32BE,
};

struct DetectedEncoding {
  TextEncoding encoding = TextEncoding::Legacy;
  int markLength = 0;      // bytes of byte-order mark to skip
  bool hasMark() const { return markLength > 0; }
};

// Chooses the decoding from a file's first bytes (up to 4 KiB) and its size.
// Marks win, UTF-32 before UTF-16; a file without a mark that looks like
// UTF-16 (zero bytes in at least a third of one parity and almost none of the
// other) is taken as UTF-16 in that byte order.
DetectedEncoding DetectEncoding(QByteArrayView head, qint64 fileSize);

// Bytes the mark test looks at.
inline constexpr qsizetype kDetectBytes = 4096;

const char* EncodingName(TextEncoding encoding);

// Windows-1252 character of a byte; the five bytes that code page leaves
// undefined map to the C1 control of the same code.
char16_t Windows1252ToUnicode(unsigned char byte);

// Decodes a stream block by block: a character cut by a block boundary is
// kept back until the next block. Invalid input never fails: UTF-16/32 give
// U+FFFD for malformed units, the legacy decoding falls back to Windows-1252.
class TextDecoder {
 public:
  explicit TextDecoder(TextEncoding encoding) : encoding_(encoding) {}
  // Appends the text of block to out; last = no more bytes follow.
  void Decode(QByteArrayView block, QString& out, bool last);

 private:
  void DecodeLegacy(QByteArrayView bytes, QString& out, bool last);
  void DecodeUtf16(QByteArrayView bytes, QString& out, bool last, bool bigEndian);
  void DecodeUtf32(QByteArrayView bytes, QString& out, bool last, bool bigEndian);

  TextEncoding encoding_;
  QByteArray pending_;  // bytes of an unfinished character from the previous block
};

// Whole-buffer convenience: decodes bytes (after any mark) in one go.
QString DecodeBytes(QByteArrayView bytes, TextEncoding encoding);

}  // namespace tessaly
