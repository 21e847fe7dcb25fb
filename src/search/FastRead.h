#pragma once
// Reading a file's bytes and cutting them into blocks. A block must end
// between characters so that blocks decode and join seamlessly; the cut
// helpers are inline as they run for every block and every span.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstring>

#include "search/FastFold.h"
#include "search/FastSearch.h"

namespace tessaly::fast {


// A position where a character of the legacy decoding starts, at or before
// (after) at: any byte that is not a continuation byte starts one, and so
// does a continuation byte with no lead byte among the three before it.
inline bool IsContinuation(char c) { return (uchar(c) & 0xC0) == 0x80; }
inline qsizetype BoundaryAtOrBefore(const char* p, qsizetype at) {
  for (qsizetype k = 0; k <= 3; ++k) {
    if (at - k <= 0) return 0;
    if (!IsContinuation(p[at - k])) return at - k;
  }
  return at;
}
inline qsizetype BoundaryAtOrAfter(const char* p, qsizetype n, qsizetype at) {
  for (qsizetype k = 0; k <= 3; ++k) {
    if (at + k >= n) return n;
    if (!IsContinuation(p[at + k])) return at + k;
  }
  return at + 3;
}

// Where UTF-16 bytes p[0, avail) may be cut at or before end: on a unit
// boundary and never inside a surrogate pair (a high surrogate whose
// partner is not yet known waits too). Blocks start on unit boundaries.
inline qsizetype Utf16CutBefore(const char* p, qsizetype end, qsizetype avail, bool bigEndian) {
  auto unit = [&](qsizetype at) {
    const uchar a = uchar(p[at]), b = uchar(p[at + 1]);
    return char16_t(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  qsizetype cut = end & ~qsizetype(1);
  if (cut >= 2 && IsHigh(unit(cut - 2)) && (cut + 2 > avail || IsLow(unit(cut)))) cut -= 2;
  return cut;
}
// Bytes of the unit or pair at p: 2 or 4, or -1 when cut off by avail.
inline qsizetype Utf16SequenceAt(const char* p, qsizetype avail, bool bigEndian) {
  if (avail < 2) return -1;
  const char16_t u = char16_t(bigEndian ? (uchar(p[0]) << 8) | uchar(p[1]) : (uchar(p[1]) << 8) | uchar(p[0]));
  if (!IsHigh(u)) return 2;
  if (avail < 4) return -1;
  const char16_t v = char16_t(bigEndian ? (uchar(p[2]) << 8) | uchar(p[3]) : (uchar(p[3]) << 8) | uchar(p[2]));
  return IsLow(v) ? 4 : 2;
}

// The bytes from pos to the end of the chunk wait for the next chunk.
inline void KeepForNextChunk(const char* begin, qsizetype pos, qsizetype& total, qsizetype& end, char* heldBytes,
                             qsizetype& held) {
  held = total - pos;
  std::memcpy(heldBytes, begin + pos, size_t(held));
  total = end = pos;
}

constexpr qsizetype kFirstRead = 64 * 1024;
constexpr qsizetype kWholeFileView = 32 * 1024;
// Whole-file mode stops at a file's first hit, which is often in its first
// few kilobytes: its reads start at 16 KiB and double, so a file with an
// early hit is not copied much further than the hit.
constexpr qsizetype kWholeFileFirstRead = 16 * 1024;

// A regular file, read to its end (see OpenFileSource).
class FileSource : public ByteSource {
 public:
  explicit FileSource(const QString& path);
#ifndef Q_OS_WIN
  ~FileSource() override;
#endif
  qsizetype Read(char* dst, qsizetype max) override;
  bool AtEnd() const override { return eof_; }
  qint64 Size() const override { return size_; }

 private:
  QString path_;
#ifdef Q_OS_WIN
  QFile file_;
#else
  int fd_ = -1;
  qint64 done_ = 0;
#endif
  qint64 size_ = 0;
  bool eof_ = false;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(QByteArrayView bytes) : bytes_(bytes) {}
  qsizetype Read(char* dst, qsizetype max) override {
    const qsizetype n = std::min(max, bytes_.size() - at_);
    if (n > 0) std::memcpy(dst, bytes_.data() + at_, size_t(n));
    at_ += n;
    return n;
  }
  bool AtEnd() const override { return at_ >= bytes_.size(); }
  qint64 Size() const override { return bytes_.size(); }

 private:
  QByteArrayView bytes_;
  qsizetype at_ = 0;
};

}  // namespace tessaly::fast
