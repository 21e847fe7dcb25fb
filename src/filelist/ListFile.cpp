#include "filelist/ListFile.h"

#include <QFile>
#include <QStringDecoder>

#include "common/Error.h"
#include "search/Rftsfso.h"

namespace tessaly {

namespace {
// The system code page: UTF-8 on Linux, the ANSI code page on Windows. A
// byte-order mark is not recognised: it stays part of the text.
QString FromSystemCodePage(const QByteArray& bytes) {
#ifdef Q_OS_WIN
  return QString::fromLocal8Bit(bytes);
#else
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  return decoder.decode(bytes);
#endif
}
}  // namespace

void ListLineCutter::Emit(QStringList& out) {
  out.append(FromSystemCodePage(pending_));
  pending_.clear();
  ++lineNumber_;
}

void ListLineCutter::Feed(QByteArrayView block, QStringList& out) {
  qsizetype i = 0;
  const qsizetype n = block.size();
  if (afterCr_ && n > 0) {
    afterCr_ = false;
    if (block[0] == '\n') i = 1;
  }
  while (i < n) {
    qsizetype end = i;
    while (end < n && block[end] != '\r' && block[end] != '\n') ++end;
    if (pending_.size() + (end - i) > kMaxListLineBytes)
      throw TessalyError(QStringLiteral("Line %1 is longer than %2 bytes, so the file is not a list of files")
                             .arg(lineNumber_ + 1)
                             .arg(kMaxListLineBytes));
    pending_.append(block.sliced(i, end - i));
    if (end == n) break;
    Emit(out);
    if (block[end] == '\r') {
      if (end + 1 == n) {
        afterCr_ = true;
        return;
      }
      if (block[end + 1] == '\n') ++end;
    }
    i = end + 1;
  }
}

void ListLineCutter::Finish(QStringList& out) {
  if (!pending_.isEmpty()) Emit(out);
  afterCr_ = false;
}

QStringList ListFileLines(QByteArrayView bytes) {
  ListLineCutter cutter;
  QStringList lines;
  cutter.Feed(bytes, lines);
  cutter.Finish(lines);
  return lines;
}

void ReadListFile(const QString& path, const std::function<void(const QStringList&)>& sink) {
  QFile file;
  OpenRegularFile(path, file);
  ListLineCutter cutter;
  QByteArray block(65536, Qt::Uninitialized);
  for (;;) {
    const qint64 got = file.read(block.data(), block.size());
    if (got < 0) throw TessalyError(QStringLiteral("Read error (%1): %2").arg(file.errorString(), path));
    QStringList lines;
    try {
      if (got == 0) cutter.Finish(lines);
      else cutter.Feed(QByteArrayView(block.constData(), got), lines);
    } catch (const TessalyError& e) {
      if (!lines.isEmpty()) sink(lines);  // the lines before the bad one stay
      throw TessalyError(e.description() + QStringLiteral(": ") + path);
    }
    if (!lines.isEmpty()) sink(lines);
    if (got == 0) return;
  }
}

}  // namespace tessaly
