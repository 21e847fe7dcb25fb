#pragma once
#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Many literals found in one pass by a matcher that is ready at once. Each
// literal is keyed by its last bytes (eight for the long ones, four for
// the others, the first byte of those under four); a bit filter over a hash
// of each four bytes of the text says where a key may lie, the keys of that
// place are looked up, and a compare confirms. Slower than a compiled set,
// but it needs no compiling: it searches while the compiled set is made.
namespace tessaly {

class QuickLiterals {
 public:
  // needles: non-empty byte strings; id k reports needles[k].
  explicit QuickLiterals(const std::vector<QByteArray>& needles);

  // Calls onMatch(id, end) for every occurrence of every needle in p[0, n)
  // (overlapping ones included), end being the offset after its last byte;
  // onMatch returns false to stop. Adds the compares made to work.
  template <class OnMatch>
  void Scan(const char* p, qsizetype n, OnMatch& onMatch, qint64& work) const {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    for (qsizetype i = 0; i < n; ++i) {
      if (!shortIds_.empty())
        for (uint32_t k = shortStart_[u[i]]; k < shortStart_[u[i] + 1]; ++k)
          if (!Confirm(shortIds_[k], p, i, n, onMatch, work)) return;
      if (i + 4 > n) continue;
      uint32_t x4;
      std::memcpy(&x4, p + i, 4);
      const uint32_t h = Hash(x4);
      if (!((filter_[h / 64] >> (h % 64)) & 1)) continue;
      if (!Look(fours_, x4, 4, p, i, n, onMatch, work)) return;
      if (i + 8 <= n) {
        uint64_t x8;
        std::memcpy(&x8, p + i, 8);
        if (!Look(eights_, x8, 8, p, i, n, onMatch, work)) return;
      }
    }
  }

 private:
  static constexpr int kFilterBits = 18;
  static uint32_t Hash(uint32_t x) { return (x * 0x9E3779B1u) >> (32 - kFilterBits); }

  template <typename Key>
  struct Keyed {
    std::vector<Key> keys;      // sorted
    std::vector<uint32_t> ids;  // the needle of each key
  };
  template <typename Key>
  void Build(Keyed<Key>& keyed, std::vector<std::pair<Key, uint32_t>>& entries);

  template <class OnMatch>
  bool Confirm(uint32_t id, const char* p, qsizetype start, qsizetype n, OnMatch& onMatch, qint64& work) const {
    const QByteArray& needle = needles_[id];
    ++work;
    if (start < 0 || needle.size() > n - start ||
        std::memcmp(p + start, needle.constData(), size_t(needle.size())) != 0)
      return true;
    return onMatch(id, start + needle.size());
  }

  // The needles whose key is x, the width bytes at p[i]: each ends there.
  template <typename Key, class OnMatch>
  bool Look(const Keyed<Key>& keyed, Key x, qsizetype width, const char* p, qsizetype i, qsizetype n,
            OnMatch& onMatch, qint64& work) const {
    if (keyed.keys.empty()) return true;
    auto at = std::lower_bound(keyed.keys.begin(), keyed.keys.end(), x);
    for (; at != keyed.keys.end() && *at == x; ++at) {
      const uint32_t id = keyed.ids[size_t(at - keyed.keys.begin())];
      if (!Confirm(id, p, i + width - needles_[id].size(), n, onMatch, work)) return false;
    }
    return true;
  }

  std::vector<QByteArray> needles_;
  std::vector<uint64_t> filter_;      // a bit per hash of four bytes that may start a key
  std::vector<uint32_t> shortIds_;    // needles of one to three bytes, by first byte
  std::vector<uint32_t> shortStart_;  // 257 offsets into shortIds_
  Keyed<uint32_t> fours_;             // four to seven bytes, by their last four
  Keyed<uint64_t> eights_;            // eight or more, by their last eight
};

}  // namespace tessaly
