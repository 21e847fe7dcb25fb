#include "filelist/ListFile.h"

#include <QFile>
#include <QStringDecoder>

#include "common/Error.h"
#include "search/Rftsfso.h"
#include "search/Utf8.h"

namespace tessaly {

namespace {
#ifdef Q_OS_WIN
bool IsUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const int len = Utf8SequenceLength(p + i, n - i);
    if (len <= 0) return false;
    i += len;
  }
  return true;
}
#endif

// UTF-8 (after a mark) or the system code page: UTF-8 on Linux, the ANSI code
// page on Windows, where a line that is valid UTF-8 is read as UTF-8 (a list
// written by a tool of today) and any other in the ANSI page as always. The
// mark itself never reaches here; a U+FEFF further on is text like any other.
QString FromBytes(const QByteArray& bytes, bool utf8) {
#ifdef Q_OS_WIN
  if (!utf8 && !IsUtf8(bytes)) return QString::fromLocal8Bit(bytes);
#else
  Q_UNUSED(utf8);
#endif
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  return decoder.decode(bytes);
}

bool CutAsText(TextEncoding encoding) {
  return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ||
         encoding == TextEncoding::Utf32LE || encoding == TextEncoding::Utf32BE;
}
}  // namespace

DetectedEncoding ListFileEncoding(QByteArrayView head, qint64 fileSize) {
  // The searched files' test under Windows-1252, which never reads a file
  // without a mark in a page: such a list stays in the system code page.
  const DetectedEncoding detected = DetectEncoding(head, fileSize);
  if (detected.encoding == TextEncoding::CodePage) return {TextEncoding::Legacy, 0};
  return detected;
}

ListLineCutter::ListLineCutter(TextEncoding encoding, qsizetype maxLineBytes)
    : encoding_(encoding), maxLineBytes_(maxLineBytes) {
  if (CutAsText(encoding)) decoder_ = std::make_unique<TextDecoder>(encoding);
}

ListLineCutter::~ListLineCutter() = default;

void ListLineCutter::TooLong() const {
  throw TessalyError(QStringLiteral("Line %1 is longer than %2 bytes, so the file is not a list of files")
                         .arg(lineNumber_ + 1)
                         .arg(maxLineBytes_));
}

void ListLineCutter::Emit(QStringList& out) {
  if (decoder_) {
    out.append(pendingText_);
    pendingText_.clear();
  } else {
    out.append(FromBytes(pending_, encoding_ == TextEncoding::Utf8));
    pending_.clear();
  }
  ++lineNumber_;
}

void ListLineCutter::FeedText(QStringView text, QStringList& out) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  if (afterCr_ && n > 0) {
    afterCr_ = false;
    if (text[0] == u'\n') i = 1;
  }
  while (i < n) {
    qsizetype end = i;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    // The byte limit counted in UTF-16 units.
    if (pendingText_.size() + (end - i) > maxLineBytes_ / 2) TooLong();
    pendingText_.append(text.sliced(i, end - i));
    if (end == n) break;
    Emit(out);
    if (text[end] == u'\r') {
      if (end + 1 == n) {
        afterCr_ = true;
        return;
      }
      if (text[end + 1] == u'\n') ++end;
    }
    i = end + 1;
  }
}

void ListLineCutter::Feed(QByteArrayView block, QStringList& out) {
  if (decoder_) {
    QString text;
    decoder_->Decode(block, text, false);
    FeedText(text, out);
    return;
  }
  qsizetype i = 0;
  const qsizetype n = block.size();
  if (afterCr_ && n > 0) {
    afterCr_ = false;
    if (block[0] == '\n') i = 1;
  }
  while (i < n) {
    qsizetype end = i;
    while (end < n && block[end] != '\r' && block[end] != '\n') ++end;
    if (pending_.size() + (end - i) > maxLineBytes_) TooLong();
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
  if (decoder_) {
    QString rest;  // a character cut off by the end of the file
    decoder_->Decode({}, rest, true);
    FeedText(rest, out);
  }
  if (!pending_.isEmpty() || !pendingText_.isEmpty()) Emit(out);
  afterCr_ = false;
}

QStringList ListFileLines(QByteArrayView bytes) {
  const DetectedEncoding encoding =
      ListFileEncoding(bytes.first(std::min(bytes.size(), kDetectBytes)), bytes.size());
  ListLineCutter cutter(encoding.encoding);
  QStringList lines;
  cutter.Feed(bytes.sliced(encoding.markLength), lines);
  cutter.Finish(lines);
  return lines;
}

void ReadListFile(const QString& path, const std::function<void(const QStringList&)>& sink) {
  QFile file;
  OpenRegularFile(path, file);
  QByteArray block(65536, Qt::Uninitialized);
  std::unique_ptr<ListLineCutter> cutter;  // made once the first block shows the mark
  for (;;) {
    qint64 got = file.read(block.data(), block.size());
    if (got < 0) throw TessalyError(QStringLiteral("Read error (%1): %2").arg(file.errorString(), path));
    qsizetype from = 0;
    if (!cutter) {
      // The mark test needs kDetectBytes (or the whole file): a short first
      // read is topped up.
      while (got > 0 && got < kDetectBytes) {
        const qint64 more = file.read(block.data() + got, block.size() - got);
        if (more < 0) throw TessalyError(QStringLiteral("Read error (%1): %2").arg(file.errorString(), path));
        if (more == 0) break;
        got += more;
      }
      const DetectedEncoding encoding =
          ListFileEncoding(QByteArrayView(block.constData(), std::min<qint64>(got, kDetectBytes)),
                           std::max<qint64>(file.size(), got));
      cutter = std::make_unique<ListLineCutter>(encoding.encoding);
      from = std::min<qsizetype>(encoding.markLength, got);
    }
    QStringList lines;
    try {
      if (got == 0) cutter->Finish(lines);
      else cutter->Feed(QByteArrayView(block.constData() + from, got - from), lines);
    } catch (const TessalyError& e) {
      if (!lines.isEmpty()) sink(lines);  // the lines before the bad one stay
      throw TessalyError(e.description() + QStringLiteral(": ") + path);
    }
    if (!lines.isEmpty()) sink(lines);
    if (got == 0) return;
  }
}

}  // namespace tessaly
