/*
 * Builds the tables Scan reads: sorted keys for needles of four bytes and more, one filter bit per
 * key start, and a first-byte index for shorter needles. Empty needles get none of these.
 */
#include "search/QuickLiterals.h"

namespace tessaly {

template <typename Key>
void QuickLiterals::Build(Keyed<Key>& keyed, std::vector<std::pair<Key, uint32_t>>& entries) {
  // Sorting keeps the keys ascending for lower_bound in Look, with equal keys side by side.
  std::sort(entries.begin(), entries.end());
  for (const auto& [key, id] : entries) {
    uint32_t first4;  // the bytes the filter sees where the key starts
    std::memcpy(&first4, &key, 4);
    const uint32_t h = Hash(first4);
    // Eight-byte and four-byte keys set bits in the same filter.
    filter_[h / 64] |= uint64_t(1) << (h % 64);
    keyed.keys.push_back(key);
    keyed.ids.push_back(id);
  }
}

QuickLiterals::QuickLiterals(const std::vector<QByteArray>& needles) : needles_(needles) {
  std::vector<std::pair<uint32_t, uint32_t>> fours;
  std::vector<std::pair<uint64_t, uint32_t>> eights;
  std::vector<std::pair<unsigned char, uint32_t>> shorts;
  for (uint32_t id = 0; id < needles_.size(); ++id) {
    const QByteArray& n = needles_[id];
    const char* end = n.constData() + n.size();
    if (n.size() >= 8) {
      uint64_t x;
      std::memcpy(&x, end - 8, 8);
      eights.emplace_back(x, id);
    } else if (n.size() >= 4) {
      uint32_t x;
      std::memcpy(&x, end - 4, 4);
      fours.emplace_back(x, id);
    } else if (n.size() >= 1) {
      shorts.emplace_back(uchar(n[0]), id);
    }
  }
  // 2^18 bits at 64 per word: 4096 words.
  filter_.assign(size_t(1) << (kFilterBits - 6), 0);
  Build(eights_, eights);
  Build(fours_, fours);
  if (!shorts.empty()) {
    std::sort(shorts.begin(), shorts.end());
    shortStart_.assign(257, 0);
    for (const auto& [byte, id] : shorts) {
      shortIds_.push_back(id);
      ++shortStart_[size_t(byte) + 1];
    }
    // Prefix sums: the ids of byte b lie from shortStart_[b] up to shortStart_[b + 1]; first bytes
    // a, a, b give offsets 0, 2, 3.
    for (size_t b = 1; b < shortStart_.size(); ++b) shortStart_[b] += shortStart_[b - 1];
  }
}

}  // namespace tessaly
