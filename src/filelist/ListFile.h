#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "search/TextDecoder.h"

// The list-of-files text file: one path per line. Its byte-order mark
// (UTF-8, UTF-16 LE or BE, UTF-32) says how it is decoded; a file without one
// is tested for UTF-16 as searched files are (Windows PowerShell writes its
// lists in UTF-16), and any other file is read in the system code page
// (UTF-8 on Linux; on Windows the ANSI page, except that a line that is valid
// UTF-8 stays UTF-8). The program only ever reads such files.
namespace tessaly {

// No path is this long (Windows allows 32767 UTF-16 units, at most 3 bytes
// each in UTF-8; Linux 4096 bytes). A longer line means the file is not a
// list of files, and cutting it further would only fill memory.
inline constexpr qsizetype kMaxListLineBytes = 131072;

// The decoding of a list file from its first bytes (kDetectBytes of them,
// fewer only when the file is shorter) and its size. Legacy stands for the
// system code page here; markLength bytes of mark are to be skipped.
DetectedEncoding ListFileEncoding(QByteArrayView head, qint64 fileSize);

// Cuts a byte stream (after any mark) into lines, block by block. CR LF, a
// lone CR and a lone LF each end a line and are not part of it, also when a
// CR LF pair or a character is split between two blocks. Every line is kept
// verbatim (spaces, empty lines); the text after the last line break is a
// line only when it is not empty, so a final line break adds no empty line.
// Legacy (the system code page) and Utf8 lines are cut as bytes and decoded
// one by one; UTF-16 and UTF-32 are decoded first and cut as text.
class ListLineCutter {
 public:
  // maxLineBytes: the longest line taken (other lists than lists of files
  // allow longer ones).
  explicit ListLineCutter(TextEncoding encoding = TextEncoding::Legacy, qsizetype maxLineBytes = kMaxListLineBytes);
  ~ListLineCutter();
  // Appends the lines completed within block to out. Throws TessalyError
  // when a line grows beyond maxLineBytes; lines already handed out stay
  // valid.
  void Feed(QByteArrayView block, QStringList& out);
  // Appends the unterminated last line, if any, to out.
  void Finish(QStringList& out);

 private:
  void Emit(QStringList& out);
  void FeedText(QStringView text, QStringList& out);
  void TooLong() const;
  TextEncoding encoding_;
  qsizetype maxLineBytes_;
  std::unique_ptr<TextDecoder> decoder_;  // UTF-16 and UTF-32 only
  QByteArray pending_;
  QString pendingText_;
  bool afterCr_ = false;  // the last byte seen was a CR: a following LF belongs to it
  qsizetype lineNumber_ = 0;
};

// Every line of a whole list file's bytes, decoded as its mark says.
QStringList ListFileLines(QByteArrayView bytes);

// Reads the list file at path block by block and hands its lines to sink in
// file order, a batch per block. Only a regular file is opened (a FIFO or a
// device never is). Throws TessalyError (the description names the path)
// when the file cannot be opened or read, or holds a line no path could be;
// the batches handed out before the failure stay with the caller.
void ReadListFile(const QString& path, const std::function<void(const QStringList&)>& sink);

}  // namespace tessaly
