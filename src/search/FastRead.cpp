#include "search/FastRead.h"

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

#include "common/Error.h"
#include "search/Rftsfso.h"

namespace tessaly {

namespace fast {

#ifdef Q_OS_WIN
FileSource::FileSource(const QString& path) : path_(path) {
  OpenRegularFile(path, file_);
  size_ = file_.size();
}

qsizetype FileSource::Read(char* dst, qsizetype max) {
  qsizetype got = 0;
  while (got < max) {
    const qint64 r = file_.read(dst + got, max - got);
    if (r < 0) throw TessalyError(QStringLiteral("Read error (") + file_.errorString() + QStringLiteral("): ") + path_);
    if (r == 0) {
      eof_ = true;
      break;
    }
    got += r;
  }
  return got;
}
#else
FileSource::FileSource(const QString& path) : path_(path) { fd_ = OpenRegularFileDescriptor(path, size_); }

FileSource::~FileSource() { ::close(fd_); }

qsizetype FileSource::Read(char* dst, qsizetype max) {
  qsizetype got = 0;
  while (got < max) {
    const ssize_t r = ::read(fd_, dst + got, size_t(max - got));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw TessalyError(QStringLiteral("Read error (") + QString::fromLocal8Bit(std::strerror(errno)) +
                         QStringLiteral("): ") + path_);
    }
    if (r == 0) {
      eof_ = true;
      break;
    }
    got += r;
    done_ += r;
    // A regular file gives less than asked only at its end; a short read
    // that has reached the size stat gave is taken as the end, which
    // spares a read that finds nothing. Short of that size (or when stat
    // said 0, as for /proc files) the file is read until a read gives
    // nothing. A file that grows is read as long as it has grown when
    // read.
    if (got < max && size_ > 0 && done_ >= size_) {
      eof_ = true;
      break;
    }
  }
  return got;
}
#endif

}  // namespace fast

std::unique_ptr<ByteSource> OpenFileSource(const QString& path) { return std::make_unique<fast::FileSource>(path); }

}  // namespace tessaly
