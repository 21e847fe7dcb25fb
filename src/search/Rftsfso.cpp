#include "search/Rftsfso.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "common/Error.h"

namespace tessaly {

namespace {

[[noreturn]] void Fail(const QString& what, const QString& path) {
  throw TessalyError(what + QStringLiteral(": ") + path);
}

QString ErrnoText(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return QStringLiteral("File not found");
    case EACCES:
    case EPERM: return QStringLiteral("Permission denied");
    case ENAMETOOLONG: return QStringLiteral("File name too long");
    case ELOOP: return QStringLiteral("Too many levels of symbolic links");
    default: return QString::fromLocal8Bit(std::strerror(err));
  }
}

#ifdef Q_OS_WIN
// Fails unless path names a regular file (links followed). The path goes in
// UTF-16: the ANSI call would lose every name outside the code page.
void RequireRegularFile(const QString& path) {
  if (path.isEmpty() || path.contains(QChar(0))) Fail(QStringLiteral("Bad file name"), path);
  struct _stat64 st {};
  if (::_wstat64(reinterpret_cast<const wchar_t*>(path.utf16()), &st) != 0) Fail(ErrnoText(errno), path);
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) Fail(QStringLiteral("Path is a folder, not a file"), path);
  if ((st.st_mode & _S_IFMT) != _S_IFREG) Fail(QStringLiteral("Not a regular file (device, pipe or socket)"), path);
}
#endif

}  // namespace

#ifdef Q_OS_WIN
void OpenRegularFile(const QString& path, QFile& file) {
  RequireRegularFile(path);
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    if (file.error() == QFileDevice::OpenError && !file.exists()) Fail(QStringLiteral("File not found"), path);
    Fail(file.permissions() & QFileDevice::ReadUser ? file.errorString() : QStringLiteral("Permission denied"),
         path);
  }
}
#else
void OpenRegularFile(const QString& path, QFile& file) {
  qint64 size = 0;
  const int fd = OpenRegularFileDescriptor(path, size);
  if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Fail(file.errorString(), path);
  }
}

int OpenRegularFileDescriptor(const QString& path, qint64& size) {
  if (path.isEmpty() || path.contains(QChar(0))) Fail(QStringLiteral("Bad file name"), path);
  const QByteArray name = QFile::encodeName(path);
  auto refuse = [&](const struct stat& st) {
    if (S_ISDIR(st.st_mode)) Fail(QStringLiteral("Path is a folder, not a file"), path);
    if (!S_ISREG(st.st_mode)) Fail(QStringLiteral("Not a regular file (device, pipe or socket)"), path);
  };
  // What the path names (links followed) is tested before it is opened,
  // whatever its spelling ("//dev/zero", a link, a node outside /dev,
  // /proc/self/root/dev/...): opening a device can do something of its own
  // (a tape rewinds, a watchdog starts) and opening a FIFO waits for a
  // writer. Should the name change between the test and the open, the open
  // still cannot wait or take a terminal (O_NONBLOCK, O_NOCTTY) and the
  // open file is tested again before a byte is read.
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) Fail(ErrnoText(errno), path);
  refuse(st);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) Fail(ErrnoText(errno), path);
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    Fail(ErrnoText(err), path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse(st);
  }
  size = st.st_size;
  return fd;
}
#endif

QByteArray ReadFileBytes(const QString& path) {
  QFile file;
  OpenRegularFile(path, file);
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) Fail(QStringLiteral("Read error (") + file.errorString() + ')', path);
  return bytes;
}

DetectedEncoding DetectUnicodeBom(const QString& path) {
  QFile file;
  OpenRegularFile(path, file);
  const QByteArray head = file.read(kDetectBytes);
  return DetectEncoding(head, file.size());
}

QStringList SplitLinesCrLf(QStringView text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'\n' || c == u'\r') {
      lines.append(text.mid(start, i - start).toString());
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  lines.append(text.mid(start).toString());
  return lines;
}

QString TextFromBytes(QByteArrayView bytes, DetectedEncoding* used, int codePage) {
  const DetectedEncoding detected =
      DetectEncoding(bytes.first(std::min(bytes.size(), DetectBytes(codePage))), bytes.size(), codePage);
  if (used) *used = detected;
  return DecodeBytes(bytes.sliced(detected.markLength), detected.encoding, detected.codePage);
}

QStringList LinesFromBytes(QByteArrayView bytes, int codePage) {
  return SplitLinesCrLf(TextFromBytes(bytes, nullptr, codePage));
}

QStringList PiecesFromBytes(QByteArrayView bytes, int codePage) {
  DetectedEncoding detected;
  const QString text = TextFromBytes(bytes, &detected, codePage);
  if (detected.encoding == TextEncoding::Utf8 || text.size() <= kPieceSize) return {text};
  QStringList pieces;
  for (qsizetype at = 0; at < text.size(); at += kPieceSize) pieces.append(text.mid(at, kPieceSize));
  return pieces;
}

QString ReadAllUtf8(const QString& path) { return TextFromBytes(ReadFileBytes(path)); }
QStringList ReadLinesUtf8(const QString& path) { return SplitLinesCrLf(ReadAllUtf8(path)); }
QStringList ReadLinesTextStream(const QString& path, int codePage) {
  return LinesFromBytes(ReadFileBytes(path), codePage);
}
QStringList ReadPiecesTextStream(const QString& path, int codePage) {
  return PiecesFromBytes(ReadFileBytes(path), codePage);
}

QStringList ReadFileLines(const QString& path, int codePage) {
  // One read serves the mark test and the decoding.
  return LinesFromBytes(ReadFileBytes(path), codePage);
}

QStringList ReadFilePieces(const QString& path, int codePage) {
  return PiecesFromBytes(ReadFileBytes(path), codePage);
}

}  // namespace tessaly
