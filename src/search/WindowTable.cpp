#include "search/WindowTable.h"
#include "search/ByteSearch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TESSALY_X86_SIMD 1
#endif

namespace tessaly {

namespace {

// Filter bits a distinct window: about 1 in 60 places of text that holds
// none of the windows passes the filter. The filter stays within 256 KiB,
// so it lives in the processor's second-level cache.
constexpr uint32_t kFilterBitsPerWindow = 64;
constexpr unsigned kMinFilterLog = 12, kMaxFilterLog = 21;

uint32_t WindowAt(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

unsigned Log2Ceil(size_t v) { return v <= 1 ? 0 : unsigned(std::bit_width(v - 1)); }

// How common a window's bytes are in text: lower-case letters, digits and
// spaces make windows many texts hold.
int Commonness(const char* w) {
  int c = 0;
  for (int k = 0; k < 4; ++k) {
    const uint8_t b = uint8_t(w[k]);
    c += (b >= 'a' && b <= 'z') || b == ' ' || (b >= '0' && b <= '9');
  }
  return c;
}

}  // namespace

WindowTable::WindowTable(const std::vector<QByteArray>& needles, const std::vector<unsigned>& ids) {
  // How many needles hold each window; each needle is entered by its run
  // of kStride windows the fewest others share, text's common bytes
  // breaking ties.
  std::unordered_map<uint32_t, uint32_t> shared;
  shared.reserve(needles.size() * 8);
  for (const QByteArray& needle : needles)
    for (qsizetype o = 0; o + kWindow <= needle.size(); ++o) ++shared[WindowAt(needle.constData() + o)];

  struct Chosen {
    uint32_t window;
    Entry entry;
  };
  std::vector<Chosen> chosen;
  chosen.reserve(needles.size() * kStride);
  qsizetype totalBytes = 0;
  for (const QByteArray& n : needles) totalBytes += n.size();
  bytes_.reserve(totalBytes);
  for (size_t k = 0; k < needles.size(); ++k) {
    const QByteArray& needle = needles[k];
    qsizetype best = 0;
    uint64_t bestScore = UINT64_MAX;
    for (qsizetype o = 0; o + kWindow + kStride - 1 <= needle.size(); ++o) {
      uint64_t score = 0;
      for (qsizetype r = 0; r < kStride; ++r) {
        const char* w = needle.constData() + o + r;
        score += uint64_t(shared[WindowAt(w)]) * 8 + uint64_t(Commonness(w));
      }
      if (score <= bestScore) bestScore = score, best = o;
    }
    uint64_t head = 0;
    std::memcpy(&head, needle.constData(), size_t(std::min<qsizetype>(8, needle.size())));
    for (qsizetype r = 0; r < kStride; ++r)
      chosen.push_back({WindowAt(needle.constData() + best + r),
                        {head, ids[k], uint32_t(best + r), uint32_t(needle.size()), uint32_t(bytes_.size())}});
    bytes_ += needle;
  }
  // Within a window, a needle's entries by falling offset: the
  // occurrences they find at one place then come in ascending order.
  std::sort(chosen.begin(), chosen.end(), [](const Chosen& a, const Chosen& b) {
    if (a.window != b.window) return a.window < b.window;
    if (a.entry.bytesAt != b.entry.bytesAt) return a.entry.bytesAt < b.entry.bytesAt;
    return a.entry.offset > b.entry.offset;
  });

  size_t distinct = 0;
  for (size_t k = 0; k < chosen.size(); ++k) distinct += k == 0 || chosen[k].window != chosen[k - 1].window;
  const unsigned slotLog = std::max(4u, Log2Ceil(2 * distinct));
  slots_.assign(size_t(1) << slotLog, Slot{0, 0, 0});
  slotShift_ = 32 - slotLog;
  const unsigned filterLog =
      std::clamp(Log2Ceil(distinct * kFilterBitsPerWindow), kMinFilterLog, kMaxFilterLog);
  filter_.assign((size_t(1) << filterLog) / 32, 0);
  filterShift_ = 32 - filterLog;

  entries_.reserve(chosen.size());
  const uint32_t slotMask = uint32_t(slots_.size() - 1);
  for (size_t k = 0; k < chosen.size();) {
    const uint32_t window = chosen[k].window;
    const uint32_t first = uint32_t(entries_.size());
    for (; k < chosen.size() && chosen[k].window == window; ++k) entries_.push_back(chosen[k].entry);
    uint32_t s = SlotIndex(window);
    while (slots_[s].count != 0) s = (s + 1) & slotMask;
    slots_[s] = {window, first, uint32_t(entries_.size()) - first};
    const uint32_t h = FilterIndex(window);
    filter_[h >> 5] |= 1u << (h & 31);
  }
}

bool WindowTable::Verify(const char* p, qsizetype n, qsizetype at, Report report, void* context) const {
  const uint32_t window = WindowAt(p + at);
  const uint32_t slotMask = uint32_t(slots_.size() - 1);
  for (uint32_t s = SlotIndex(window); slots_[s].count != 0; s = (s + 1) & slotMask) {
    const Slot& slot = slots_[s];
    if (slot.window != window) continue;
    for (uint32_t e = slot.first; e < slot.first + slot.count; ++e) {
      const Entry& entry = entries_[e];
      const qsizetype start = at - qsizetype(entry.offset);
      const qsizetype length = qsizetype(entry.length);
      if (start < 0 || start + length > n) continue;
      // Most candidates differ in their first 8 bytes, which the entry
      // holds; the rest is compared only when those agree.
      uint64_t head = 0;
      if (length >= 8) std::memcpy(&head, p + start, 8);
      else std::memcpy(&head, p + start, 7);  // kMinLength: no byte past the text's end
      if (head != entry.head) continue;
      if (length > 8 && std::memcmp(p + start + 8, bytes_.constData() + entry.bytesAt + 8, size_t(length - 8)) != 0)
        continue;
      if (!report(entry.id, start + qsizetype(entry.length), context)) return false;
    }
    return true;
  }
  return true;
}

bool WindowTable::ScanScalar(const char* p, qsizetype n, qsizetype from, Report report, void* context) const {
  for (qsizetype at = from; at + kWindow <= n; at += kStride)
    if (Passes(WindowAt(p + at)) && !Verify(p, n, at, report, context)) return false;
  return true;
}

#ifdef TESSALY_X86_SIMD
// 32 bytes a round: one load holds the windows at its eight fourth
// places; their filter bits are gathered into a mask.
__attribute__((target("avx2"))) bool WindowTable::ScanAvx2(const char* p, qsizetype n, qsizetype& at, Report report,
                                                           void* context) const {
  const __m256i multiplier = _mm256_set1_epi32(int(0x9E3779B1u));
  const __m128i shift = _mm_cvtsi32_si128(int(filterShift_));
  const __m256i low5 = _mm256_set1_epi32(31);
  const int* words = reinterpret_cast<const int*>(filter_.data());
  qsizetype i = at;
  for (; i + 32 <= n; i += 32) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i h = _mm256_srl_epi32(_mm256_mullo_epi32(w, multiplier), shift);
    const __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(h, 5), 4);
    // The window's bit moved to the lane's sign.
    const __m256i bit = _mm256_sllv_epi32(word, _mm256_sub_epi32(low5, _mm256_and_si256(h, low5)));
    for (unsigned mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(bit))); mask != 0; mask &= mask - 1)
      if (!Verify(p, n, i + kStride * std::countr_zero(mask), report, context)) return false;
  }
  at = i;
  return true;
}
#endif

bool WindowTable::Scan(const char* p, qsizetype n, Report report, void* context) const {
  qsizetype at = 0;
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2() && !ScanAvx2(p, n, at, report, context)) return false;
#endif
  return ScanScalar(p, n, at, report, context);
}

}  // namespace tessaly
