#include "results/TextExport.h"

#include <QFileInfo>
#include <QSaveFile>

#include "common/Error.h"
#include "search/ResultModel.h"

namespace tessaly {

QByteArray ResultsTextBytes(const ResultModel& list) {
  // Rows share their file's path: each path is encoded once.
  std::vector<QByteArray> lines(size_t(list.PathCount()));
  for (qsizetype p = 0; p < list.PathCount(); ++p) lines[size_t(p)] = list.PathAt(p).toLocal8Bit() + "\r\n";
  qsizetype total = 0;
  for (int r = 0; r < list.rowCount(); ++r) total += lines[list.PathIndexOf(r)].size();
  QByteArray bytes;
  bytes.reserve(total);
  for (int r = 0; r < list.rowCount(); ++r) bytes += lines[list.PathIndexOf(r)];
  return bytes;
}

SafeFileWriter::SafeFileWriter() = default;
SafeFileWriter::~SafeFileWriter() = default;  // QSaveFile discards an uncommitted write

void SafeFileWriter::Fail(const QString& reason) const {
  throw TessalyError(QStringLiteral("Cannot write %1: %2").arg(path_, reason));
}

void SafeFileWriter::Open(const QString& path) {
  path_ = path;
  const QFileInfo target(path);  // follows links, as the replacement does
  if (target.isDir()) Fail(QStringLiteral("a folder has that name"));
  // A device or pipe would be replaced by a plain file on rename (as root
  // even in /dev), or block the open: refuse them.
  if (target.exists() && !target.isFile()) Fail(QStringLiteral("it is not a regular file"));
  file_ = std::make_unique<QSaveFile>(path);
  // Unbuffered: a write that fails while a buffer is flushed at commit goes
  // unnoticed by QSaveFile, which would then put a cut-short file in place.
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Fail(file_->errorString());
}

QString SafeFileWriter::Reason() const {
  if (!file_) return QStringLiteral("not open");
  // A write cut short reports no error of its own (the next one would).
  if (file_->error() == QFileDevice::NoError) return QStringLiteral("the data could not be written in full");
  return file_->errorString();
}

void SafeFileWriter::Write(const QByteArray& bytes) {
  if (!file_) Fail(Reason());
  // Writing on after a short write brings out its cause ("File too large",
  // "No space left on device").
  for (qint64 done = 0; done < bytes.size();) {
    const qint64 n = file_->write(bytes.constData() + done, bytes.size() - done);
    if (n <= 0) Fail(Reason());
    done += n;
  }
}

void SafeFileWriter::Commit() {
  if (!file_ || !file_->commit()) Fail(Reason());
  file_.reset();
}

}  // namespace tessaly
