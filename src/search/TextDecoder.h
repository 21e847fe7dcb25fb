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
  Legacy,   // no mark: valid UTF-8 sequences as UTF-8, every other byte as a character of the
            // code page (Windows-1252 under a multibyte page)
  Utf8,     // UTF-8 mark; decoded like Legacy after the mark
  Utf16LE,
  Utf16BE,
  Utf32LE,
  Utf32BE,
  CodePage,  // no mark, not UTF-8 at its start, and a multibyte code page
             // or a page found for the file: the whole file in that page
};

struct DetectedEncoding {
  TextEncoding encoding = TextEncoding::Legacy;
  int markLength = 0;      // bytes of byte-order mark to skip
  // The known page the file's bytes are read in: the whole file (CodePage),
  // or the stray bytes (Legacy, Utf8). What TextDecoder takes.
  int codePage = kWindows1252;
  // Leading bytes of head already found to be well-formed UTF-8 (a whole
  // number of characters): a searcher need not check them again.
  qsizetype validUtf8 = 0;
  bool hasMark() const { return markLength > 0; }
};

// Chooses the decoding from a file's first bytes and its size. Marks win,
// UTF-32 before UTF-16; a file without a mark that looks like UTF-16 (in its
// first 4 KiB, zero bytes in at least a third of one parity and almost none
// of the other) is taken as UTF-16 in that byte order. Any other file without
// a mark is Legacy, unless the code page is one that reads whole files
// (ReadsWholeFiles) and the file does not start as UTF-8 (StartsAsUtf8; head
// then needs DetectBytes(codePage) bytes): then it is CodePage. Per file
// (IsPerFileCodePage), such a file is CodePage in the page DetectCodePage
// finds in head, and otherwise read as under the fallback page.
DetectedEncoding DetectEncoding(QByteArrayView head, qint64 fileSize, int codePage = kWindows1252);

// Under Windows-1252 every file without a mark is Legacy, as it always was.
// Under another single-byte page a file whose first 64 KiB are UTF-8, or
// mostly UTF-8 with a few stray bytes (MostlyUtf8), is Legacy too: valid
// UTF-8 as UTF-8 and every other byte as the page's character, so a UTF-8
// file with one stray byte keeps its hits; any other is read wholly in the
// page, since in those pages letters next to each other often make a valid
// UTF-8 sequence (most Thai text, a Cyrillic capital before "»"), which a
// byte-by-byte mix would misread. Under a multibyte page a file whose first
// 64 KiB are UTF-8 is Legacy (its stray bytes as Windows-1252), and any other
// is read wholly in the page: a multibyte character cannot be read byte by
// byte.
inline bool ReadsWholeFiles(int codePage) {
  return IsPerFileCodePage(codePage) || (codePage != kWindows1252 && FindCodePage(codePage));
}

// Bytes the mark test looks at.
inline constexpr qsizetype kDetectBytes = 4096;
// Bytes DetectEncoding needs (fewer only when the file is shorter).
inline qsizetype DetectBytes(int codePage) { return ReadsWholeFiles(codePage) ? kUtf8TestHead : kDetectBytes; }

const char* EncodingName(TextEncoding encoding);
// What the user is told a file was read as: "UTF-16LE", "UTF-8/Windows-1251"
// (valid UTF-8 and stray bytes in the page), "Windows-1251" (the whole file).
QString EncodingText(const DetectedEncoding& detected);


// Decodes a stream block by block: a character cut by a block boundary is
// kept back until the next block. Invalid input never fails: UTF-16/32 give
// U+FFFD for malformed units, the legacy decoding falls back to the page's
// characters (Windows-1252's under a multibyte page),
// a multibyte page gives what QStringDecoder gives (U+FFFD or U+001A), also
// for a character cut off by the end of the file. A single-byte page reads
// every byte through SingleByteCharacters.
class TextDecoder {
 public:
  // codePage: the page of a CodePage file (see CodePage.h).
  explicit TextDecoder(TextEncoding encoding, int codePage = kWindows1252);
  // Appends the text of block to out; last = no more bytes follow.
  void Decode(QByteArrayView block, QString& out, bool last);

 private:
  void DecodeLegacy(QByteArrayView bytes, QString& out, bool last);
  void DecodeUtf16(QByteArrayView bytes, QString& out, bool last, bool bigEndian);
  void DecodeUtf32(QByteArrayView bytes, QString& out, bool last, bool bigEndian);
  void DecodeCodePage(QByteArrayView bytes, QString& out, bool last);

  TextEncoding encoding_;
  const std::array<char16_t, 256>* bytes_;  // the character of a byte read alone
  QStringDecoder multibyte_;                // CodePage under a multibyte page
  QByteArray pending_;  // bytes of an unfinished character from the previous block
};

// Whole-buffer convenience: decodes bytes (after any mark) in one go.
QString DecodeBytes(QByteArrayView bytes, TextEncoding encoding, int codePage = kWindows1252);

}  // namespace tessaly
