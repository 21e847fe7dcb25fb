/*
 * Converts between phrase files and the search box text. PhraseFileText finds the encoding from
 * the first kDetectBytes bytes, skips the byte-order mark, and cuts lines with the list file line
 * cutter. LoadPhraseFile opens a regular file, holds it to kMaxPhraseFileBytes, and passes the
 * bytes to PhraseFileText. PhraseFileBytes refuses lone surrogates, then writes each phrase as
 * UTF-8 followed by CR LF.
 */
#include "results/PhraseFile.h"

#include <QFile>

#include "common/Error.h"
#include "filelist/ListFile.h"
#include "search/Rftsfso.h"
#include "search/Search.h"

namespace tessaly {

QString PhraseFileText(QByteArrayView bytes) {
  const DetectedEncoding encoding =
      ListFileEncoding(bytes.first(std::min(bytes.size(), kDetectBytes)), bytes.size());
  // No line is longer than the file, and the file is bounded.
  ListLineCutter cutter(encoding.encoding, std::max<qsizetype>(bytes.size(), kMaxListLineBytes));
  QStringList lines;
  cutter.Feed(bytes.sliced(encoding.markLength), lines);
  cutter.Finish(lines);
  return lines.join(u'\n');
}

QString LoadPhraseFile(const QString& path) {
  QFile file;
  OpenRegularFile(path, file);
  // Checking the size first refuses an oversized file without reading any of it.
  if (file.size() > kMaxPhraseFileBytes)
    throw TessalyError(QStringLiteral("The file is larger than %1 MB, too large for the search box: %2")
                           .arg(kMaxPhraseFileBytes >> 20)
                           .arg(path));
  // One read more than the limit tells a file that grew meanwhile.
  const QByteArray bytes = file.read(kMaxPhraseFileBytes + 1);
  if (file.error() != QFileDevice::NoError)
    throw TessalyError(QStringLiteral("Read error (%1): %2").arg(file.errorString(), path));
  if (bytes.size() > kMaxPhraseFileBytes)
    throw TessalyError(QStringLiteral("The file is larger than %1 MB, too large for the search box: %2")
                           .arg(kMaxPhraseFileBytes >> 20)
                           .arg(path));
  return PhraseFileText(bytes);
}

QByteArray PhraseFileBytes(const QString& searchText) {
  if (searchText.isEmpty()) return {};
  for (qsizetype i = 0; i < searchText.size(); ++i) {
    const QChar c = searchText[i];
    // A valid pair is skipped as one unit; a high surrogate at the end, or a low one with no high
    // one before it, falls through to the error.
    if (c.isHighSurrogate() && i + 1 < searchText.size() && searchText[i + 1].isLowSurrogate()) ++i;
    else if (c.isSurrogate())
      throw TessalyError(QStringLiteral("Line %1 of the search box holds a lone surrogate (U+%2), which a UTF-8 "
                                        "file cannot keep")
                             .arg(searchText.left(i).count(u'\n') + 1)
                             .arg(c.unicode(), 4, 16, QLatin1Char('0')));
  }
  QByteArray bytes;
  // This reserves one quarter extra for multi-byte characters and line breaks.
  bytes.reserve(searchText.size() + searchText.size() / 4 + 2);
  for (const QString& phrase : SplitPhrases(searchText)) {
    bytes += phrase.toUtf8();
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace tessaly
