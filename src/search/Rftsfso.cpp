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

// Fails unless path names a regular file (links followed). Windows takes
// the path in UTF-16 (the ANSI call would lose every name outside the code
// page); elsewhere the name's bytes are the system's own.
void RequireRegularFile(const QString& path) {
  if (path.isEmpty() || path.contains(QChar(0))) Fail(QStringLiteral("Bad file name"), path);
#ifdef Q_OS_WIN
  struct _stat64 st {};
  if (::_wstat64(reinterpret_cast<const wchar_t*>(path.utf16()), &st) != 0) Fail(ErrnoText(errno), path);
  const bool folder = (st.st_mode & _S_IFMT) == _S_IFDIR, regular = (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) Fail(ErrnoText(errno), path);
  const bool folder = S_ISDIR(st.st_mode), regular = S_ISREG(st.st_mode);
#endif
  if (folder) Fail(QStringLiteral("Path is a folder, not a file"), path);
  if (!regular) Fail(QStringLiteral("Not a regular file (device, pipe or socket)"), path);
}

}  // namespace

void OpenRegularFile(const QString& path, QFile& file) {
  RequireRegularFile(path);
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    if (file.error() == QFileDevice::OpenError && !file.exists()) Fail(QStringLiteral("File not found"), path);
    Fail(file.permissions() & QFileDevice::ReadUser ? file.errorString() : QStringLiteral("Permission denied"),
         path);
  }
}

#ifndef Q_OS_WIN
int OpenRegularFileDescriptor(const QString& path, qint64& size) {
  if (path.isEmpty() || path.contains(QChar(0))) Fail(QStringLiteral("Bad file name"), path);
  const QByteArray name = QFile::encodeName(path);
  auto refuse = [&](const struct stat& st) {
    if (S_ISDIR(st.st_mode)) Fail(QStringLiteral("Path is a folder, not a file"), path);
    if (!S_ISREG(st.st_mode)) Fail(QStringLiteral("Not a regular file (device, pipe or socket)"), path);
  };
  struct stat st {};
  // A name under /dev is tested before it is opened: opening some devices
  // does something of its own (a tape rewinds, a watchdog starts). Any other
  // name is opened at once and the open file tested, which spares a second
  // walk of the path. O_NONBLOCK: opening a pipe returns at once, and
  // reading one never waits for a writer; O_NOCTTY: a terminal never
  // becomes the program's.
  const bool testFirst = name.startsWith("/dev/");
  if (testFirst) {
    if (::stat(name.constData(), &st) != 0) Fail(ErrnoText(errno), path);
    refuse(st);
  }
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Described as a test before the open describes it (a socket, for
    // one, cannot be opened at all).
    const int err = errno;
    if (!testFirst && ::stat(name.constData(), &st) == 0) refuse(st);
    Fail(ErrnoText(err), path);
  }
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
  return DecodeBytes(bytes.sliced(detected.markLength), detected.encoding, codePage);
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
