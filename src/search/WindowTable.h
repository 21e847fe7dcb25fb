#pragma once
#include <QByteArray>
#include <cstdint>
#include <vector>

// Thousands of literals found in one pass, with a table made in
// milliseconds. A scan looks at every fourth place of a buffer only: each
// literal is entered by four windows of 4 bytes at successive places (the
// run of them fewest other literals share), so whichever place of a
// occurrence falls on a fourth place, one of its windows starts there. The
// scan hashes the window at each such place and tests a bit filter (eight
// places at once where the processor has AVX2); a window that passes is
// looked up in a hash table of the windows, and each literal of it is
// compared whole.
//
// Hyperscan scans a list of that size no faster but takes about 25 us a
// literal to compile, a quarter of a second for 10,000 phrases on one core
// before the first file (docs/DESIGN.md, "Search engines").
namespace tessaly {

class WindowTable {
 public:
  static constexpr qsizetype kWindow = 4;
  static constexpr qsizetype kStride = 4;
  static constexpr qsizetype kMinLength = kWindow + kStride - 1;

  // needles[k], reported as ids[k]: distinct, each at least kMinLength
  // bytes.
  WindowTable(const std::vector<QByteArray>& needles, const std::vector<unsigned>& ids);

  // Calls onMatch(id, end) for every occurrence of every needle in
  // p[0, n), end being the offset after its last byte; an occurrence is
  // reported once, the occurrences of one needle in ascending order.
  // onMatch returns false to stop; then Scan returns false.
  using Report = bool (*)(unsigned id, qsizetype end, void* context);
  bool Scan(const char* p, qsizetype n, Report report, void* context) const;

 private:
  struct Entry {
    uint64_t head;  // the needle's first 8 bytes (7 of them: the last is 0)
    uint32_t id;
    uint32_t offset;  // of the window in the needle
    uint32_t length;
    uint32_t bytesAt;  // in bytes_
  };
  struct Slot {
    uint32_t window;
    uint32_t first;  // in entries_
    uint32_t count;  // 0: empty slot
  };

  uint32_t FilterIndex(uint32_t window) const { return (window * 0x9E3779B1u) >> filterShift_; }
  uint32_t SlotIndex(uint32_t window) const { return (window * 0x85EBCA77u) >> slotShift_; }
  // The needles whose window sits at p + at; false when onMatch stopped.
  bool Verify(const char* p, qsizetype n, qsizetype at, Report report, void* context) const;
  bool ScanScalar(const char* p, qsizetype n, qsizetype from, Report report, void* context) const;
  bool ScanAvx2(const char* p, qsizetype n, qsizetype& at, Report report, void* context) const;
  bool Passes(uint32_t window) const {
    const uint32_t h = FilterIndex(window);
    return (filter_[h >> 5] >> (h & 31)) & 1;
  }

  std::vector<uint32_t> filter_;  // a bit per hashed window
  unsigned filterShift_ = 0;
  std::vector<Slot> slots_;
  unsigned slotShift_ = 0;
  std::vector<Entry> entries_;  // grouped by window; a needle's by falling offset
  QByteArray bytes_;
};

}  // namespace tessaly
