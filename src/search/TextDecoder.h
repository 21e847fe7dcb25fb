#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <array>

#include "search/CodePage.h"

namespace tessaly {

// How a searched file's bytes become text.
enum class TextEncoding {
  Legacy,   // no mark: valid UTF-8 sequences as UTF-8, every other byte as its
            // character in the code page (Windows-1252 under a multibyte page)
  Utf8,     // UTF-8 mark; decoded like Legacy after the mark
  Utf16LE,
  Utf16BE,
  Utf32LE,
  Utf32BE,
  CodePage,  // no mark, not UTF-8 at its start, and a code page other than
             // Windows-1252: the whole file in that code page
};

struct DetectedEncoding {
  TextEncoding encoding = TextEncoding::Legacy;
  int markLength = 0;      // bytes of byte-order mark to skip
  bool hasMark() const { return markLength > 0; }
};

// Chooses the decoding from a file's first bytes and its size. Marks win,
// UTF-32 before UTF-16; a file without a mark that looks like UTF-16 (in its
// first 4 KiB, zero bytes in at least a third of one parity and almost none
// of the other) is taken as UTF-16 in that byte order. Any other file without
// a mark is Legacy, unless the code page is one that reads whole files
// (ReadsWholeFiles) and the file does not start as UTF-8 (StartsAsUtf8; head
// then needs DetectBytes(codePage) bytes): then it is CodePage.
DetectedEncoding DetectEncoding(QByteArrayView head, qint64 fileSize, int codePage = kWindows1252);

// Windows-1252 keeps the rule the program always had: a byte that is not
// part of a UTF-8 sequence is its Windows-1252 character, so Western files,
// UTF-8 files and files that mix the two are all read. In the other pages
// letters next to each other often make a valid UTF-8 sequence (most Thai
// text, a Persian letter before گ, a Cyrillic capital before », Polish
// capitals), and a multibyte character cannot be read byte by byte: a file
// is read in one decoding, the code page unless its start is UTF-8.
inline bool ReadsWholeFiles(int codePage) { return codePage != kWindows1252 && FindCodePage(codePage); }

// Bytes the mark test looks at.
inline constexpr qsizetype kDetectBytes = 4096;
// Bytes DetectEncoding needs (fewer only when the file is shorter).
inline qsizetype DetectBytes(int codePage) { return ReadsWholeFiles(codePage) ? kUtf8TestHead : kDetectBytes; }

const char* EncodingName(TextEncoding encoding);


// Decodes a stream block by block: a character cut by a block boundary is
// kept back until the next block. Invalid input never fails: UTF-16/32 give
// U+FFFD for malformed units, the legacy decoding falls back to the code
// page's character, a multibyte page gives what QStringDecoder gives (U+FFFD
// or U+001A), also for a character cut off by the end of the file. A
// single-byte page reads every byte through SingleByteCharacters.
class TextDecoder {
 public:
  // codePage: the fallback page of files without a mark (see CodePage.h).
  explicit TextDecoder(TextEncoding encoding, int codePage = kWindows1252);
  // Appends the text of block to out; last = no more bytes follow.
  void Decode(QByteArrayView block, QString& out, bool last);

 private:
  void DecodeLegacy(QByteArrayView bytes, QString& out, bool last);
  void DecodeUtf16(QByteArrayView bytes, QString& out, bool last, bool bigEndian);
  void DecodeUtf32(QByteArrayView bytes, QString& out, bool last, bool bigEndian);
  void DecodeCodePage(QByteArrayView bytes, QString& out, bool last);

  TextEncoding encoding_;
  const std::array<char16_t, 256>* bytes_;  // the character of a byte of the code page
  QStringDecoder multibyte_;                // CodePage under a multibyte page
  QByteArray pending_;  // bytes of an unfinished character from the previous block
};

// Whole-buffer convenience: decodes bytes (after any mark) in one go.
QString DecodeBytes(QByteArrayView bytes, TextEncoding encoding, int codePage = kWindows1252);

}  // namespace tessaly
