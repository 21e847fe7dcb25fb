/*
 * Byte-buffer scans for text search: a substring search with per-position ASCII folding masks,
 * line-break counting, indexing and walking, ASCII and UTF-8 checks, and UTF-16 narrowing, copying
 * and unit search. A CR, an LF and a CR LF pair each count as one line break, and crBefore or
 * LineWalk carries the byte before a chunk so that text can be fed in pieces without counting a
 * split CR LF twice. Each public function uses an AVX2 path when ProcessorHasAvx2 reports it, SSE2
 * otherwise on x86-64, and a scalar loop for whatever tail the vector code leaves. A BytePattern
 * is built once; Find then filters start positions on two chosen bytes before MatchesAt compares
 * the whole needle.
 */
#include "search/ByteSearch.h"
#include "search/Utf8.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Set only for GCC-style compilers on x86-64, where SSE2 is always present, so the SSE2 paths need
// no runtime check and only AVX2 is chosen per call.
#define TESSALY_X86_SIMD 1
#endif

namespace tessaly {

namespace {

// How common each byte is in text and source code (higher = more common):
// rough English letter frequencies, then punctuation, digits, upper case,
// UTF-8 lead and continuation bytes, controls. Only the order matters: it
// picks the bytes that the scan looks for.
std::array<uint8_t, 256> MakeByteFrequencies() {
  std::array<uint8_t, 256> f{};
  for (int b = 0; b < 256; ++b) f[size_t(b)] = 60;  // controls and rare bytes
  for (int b = 0x80; b < 0xC0; ++b) f[size_t(b)] = 130;  // UTF-8 continuation bytes
  for (int b = 0xC0; b < 0x100; ++b) f[size_t(b)] = 110;
  f[0xC3] = 140; f[0xD0] = 140; f[0xD1] = 138; f[0xE2] = 135; f[0xFF] = 120; f[0] = 150;
  for (int b = 'A'; b <= 'Z'; ++b) f[size_t(b)] = 150;
  // Digits get 170 here, but '0' also appears in the common list below and ends at 155.
  for (int b = '0'; b <= '9'; ++b) f[size_t(b)] = 170;
  const char* punctuation = "!#$%&*+<>?@[]^`{|}~";
  for (const char* c = punctuation; *c; ++c) f[uint8_t(*c)] = 140;
  // Lower-case letters and frequent punctuation, most common first.
  const char* common = " etaoinsrhldcumfpgwyb,.\n-v\"'k()_/=:;\r\tx0jqz";
  // The rank falls by 3 per character from 255, with a floor of 155. Space gets 255, 'e' 252 and
  // 't' 249. From ':' (the 35th character, 255 - 102 = 153) on, every character gets 155.
  int rank = 255;
  for (const char* c = common; *c; ++c, rank -= 3) f[uint8_t(*c)] = uint8_t(std::max(rank, 155));
  // These upper-case letters overwrite the 150 that every upper-case letter got above.
  for (const char* c = "TASICEMNBDPRHOLFW"; *c; ++c) f[uint8_t(*c)] = 165;
  return f;
}

// Built once when the program starts; ChooseRareBytes indexes it by byte value.
const std::array<uint8_t, 256> kFrequency = MakeByteFrequencies();

// Only lower-case needle letters get a fold mask, so an upper-case letter in the needle matches
// only itself.
bool IsLowerLetter(uint8_t b) { return b >= 'a' && b <= 'z'; }


}  // namespace

// With foldAscii, each lower-case needle letter gets mask 0x20. A hay byte ORed with 0x20 equals
// 'a' only when it is 'a' or 'A', so each such letter matches both cases and every other byte must
// match exactly.
BytePattern::BytePattern(QByteArray needle, bool foldAscii) : needle_(std::move(needle)) {
  if (foldAscii) {
    masks_ = QByteArray(needle_.size(), '\0');
    for (qsizetype i = 0; i < needle_.size(); ++i)
      if (IsLowerLetter(uint8_t(needle_[i]))) masks_[i] = 0x20;
  }
  ChooseRareBytes();
}

// A position matches when (hay byte | mask) equals the needle byte, so a needle byte that lacks a
// bit of its own mask can never match there. Masks of the wrong length are replaced by zeros in
// ChooseRareBytes.
BytePattern::BytePattern(QByteArray needle, QByteArray masks) : needle_(std::move(needle)), masks_(std::move(masks)) {
  ChooseRareBytes();
}

// Picks two needle positions whose bytes the scans test before the full compare: the rarest by
// weight, then a partner chosen as described below.
void BytePattern::ChooseRareBytes() {
  const qsizetype n = needle_.size();
  // MatchesAt reads one mask byte per needle byte, so masks_ must always have the needle's length.
  if (masks_.size() != n) masks_ = QByteArray(n, '\0');
  // For an empty needle the offsets and bytes keep their old values; Find returns before it uses
  // them.
  if (n == 0) return;
  auto mask = [&](qsizetype i) { return uint8_t(masks_[i]); };
  auto weight = [&](qsizetype i) {
    // A masked byte stands for several bytes, so it is that much more common.
    const uint8_t b = uint8_t(needle_[i]);
    return int(kFrequency[b]) + 8 * std::popcount(mask(i));
  };
  // Ties keep the earlier position. For "hello" the weights are h 228, e 252, l 225, o 243, so
  // best is index 2, the first 'l'; index 3 ties and is not lower.
  qsizetype best = 0;
  for (qsizetype i = 1; i < n; ++i)
    if (weight(i) < weight(best)) best = i;
  // The second byte differs from the first where the needle allows: a pair
  // of one letter twice ("ll") is a common bigram, two letters apart are
  // rarer together.
  qsizetype second = best;
  auto better = [&](qsizetype i) {
    const bool differs = needle_[i] != needle_[best], secondDiffers = needle_[second] != needle_[best];
    if (differs != secondDiffers) return differs;
    return weight(i) < weight(second);
  };
  // Continuing "hello": index 0 'h' is taken first and kept, because 'e' and 'o' weigh more and
  // index 3 is another 'l', not a different byte. The pair is offsets 2 and 0. For a one-byte
  // needle second stays equal to best.
  for (qsizetype i = 0; i < n; ++i) {
    if (i == best) continue;
    if (second == best || better(i)) second = i;
  }
  offset1_ = best;
  offset2_ = second;
  byte1_ = uint8_t(needle_[best]);
  byte2_ = uint8_t(needle_[second]);
  mask1_ = mask(best);
  mask2_ = mask(second);
}

// Needs needle_.size() readable bytes at at. The memcpy loads need no alignment and compare 8
// bytes per step.
bool BytePattern::MatchesAt(const unsigned char* at) const {
  const auto* n = reinterpret_cast<const unsigned char*>(needle_.constData());
  const auto* m = reinterpret_cast<const unsigned char*>(masks_.constData());
  const qsizetype len = needle_.size();
  qsizetype k = 0;
  for (; k + 8 <= len; k += 8) {
    uint64_t a, b, c;
    std::memcpy(&a, at + k, 8);
    std::memcpy(&b, m + k, 8);
    std::memcpy(&c, n + k, 8);
    // OR-ing the mask before the compare folds case: an 'A' (0x41) under mask 0x20 becomes 0x61
    // and equals a needle 'a'.
    if ((a | b) != c) return false;
  }
  for (; k < len; ++k)
    if ((at[k] | m[k]) != n[k]) return false;
  return true;
}

namespace {

#ifdef TESSALY_X86_SIMD
// The packed-pair scan. Returns the first verified match at or after p, or
// -1 with stop set to where the vector loop stopped, so that the caller can
// finish with the scalar loop.
__attribute__((target("avx2"), always_inline)) inline uint32_t PairCandidates(const unsigned char* at, qsizetype o1,
                                                                              qsizetype o2, __m256i vb1, __m256i vb2,
                                                                              __m256i vm1, __m256i vm2) {
  // Lane i is set when the bytes at at + i + o1 and at + i + o2, each ORed with its mask, equal b1
  // and b2. Bit i of the result then marks at + i as a candidate start.
  const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + o1)), vm1);
  const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + o2)), vm2);
  return uint32_t(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, vb1), _mm256_cmpeq_epi8(b, vb2))));
}

// Returns the first verified match at or after p, or -1. stop is set to n when the answer is
// settled (a match, or a candidate past last), so the caller's scalar loop does nothing. Otherwise
// stop is the first start not yet examined.
template <class Match>
__attribute__((target("avx2"))) qsizetype PairScanAvx2(const unsigned char* hay, qsizetype n, qsizetype p,
                                                      qsizetype last, qsizetype o1, qsizetype o2, uint8_t b1,
                                                      uint8_t b2, uint8_t m1, uint8_t m2, qsizetype& stop,
                                                      const Match& match) {
  const __m256i vb1 = _mm256_set1_epi8(char(b1)), vb2 = _mm256_set1_epi8(char(b2));
  const __m256i vm1 = _mm256_set1_epi8(char(m1)), vm2 = _mm256_set1_epi8(char(m2));
  // Vectors start at p while p <= limit: both loads stay inside hay.
  const qsizetype limit = std::min(n - (std::max(o1, o2) + 32), last);
  // The candidates of one vector, in order; false when a match is found
  // (at) or none can follow (past the last start).
  auto verify = [&](uint32_t mask, qsizetype base, qsizetype& at) {
    for (; mask; mask &= mask - 1) {
      const qsizetype q = base + __builtin_ctz(mask);
      if (q > last) {
        at = -1;
        return false;
      }
      if (match(q)) {
        at = q;
        return false;
      }
    }
    return true;
  };
  qsizetype at = -1;
  // Two vectors per step. The second one's loads start at p + 32, which is why p + 32 must stay
  // within limit.
  while (p + 32 <= limit) {
    // The scan itself calls nothing, so its constants stay in registers.
    uint32_t m0 = 0, m1 = 0;
    for (; p + 32 <= limit; p += 64) {
      m0 = PairCandidates(hay + p, o1, o2, vb1, vb2, vm1, vm2);
      m1 = PairCandidates(hay + p + 32, o1, o2, vb1, vb2, vm1, vm2);
      if (m0 | m1) break;
    }
    // No candidate was found in the unrolled part; the single-vector loop below picks up from p.
    if (!(m0 | m1)) break;
    // Candidates are checked in start order. verify stops at a match, or at a candidate past last,
    // after which none can follow.
    if (!verify(m0, p, at) || !verify(m1, p + 32, at)) {
      stop = n;
      return at;
    }
    // Both vectors had candidates but no match, so both are skipped.
    p += 64;
  }
  // Since p + 32 > limit here, this loop runs at most once.
  for (; p <= limit; p += 32) {
    if (!verify(PairCandidates(hay + p, o1, o2, vb1, vb2, vm1, vm2), p, at)) {
      stop = n;
      return at;
    }
  }
  // At most 31 starts are left (limit is at least last - 31): one vector
  // ending at the last start, without the starts already done.
  if (p <= last && last >= 31) {
    const qsizetype base = last - 31;
    // Continuing the example: p = 962 gives base = 959, and the shift by 3 drops starts 959 to
    // 961, which the loops above already covered.
    const uint32_t mask = PairCandidates(hay + base, o1, o2, vb1, vb2, vm1, vm2) & (~0u << (p - base));
    verify(mask, base, at);
    stop = n;
    return at;
  }
  // Reached when last < 31 or every start was covered; the caller's scalar loop finishes from p.
  stop = p;
  return -1;
}

// Takes 16 starts per step, without unrolling or a final overlapping vector. Each load needs p +
// max(o1, o2) + 16 <= n.
template <class Match>
qsizetype PairScanSse2(const unsigned char* hay, qsizetype n, qsizetype p, qsizetype last, qsizetype o1,
                       qsizetype o2, uint8_t b1, uint8_t b2, uint8_t m1, uint8_t m2, qsizetype& stop,
                       const Match& match) {
  const __m128i vb1 = _mm_set1_epi8(char(b1)), vb2 = _mm_set1_epi8(char(b2));
  const __m128i vm1 = _mm_set1_epi8(char(m1)), vm2 = _mm_set1_epi8(char(m2));
  const qsizetype reach = std::max(o1, o2) + 16;
  for (; p + reach <= n && p <= last; p += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + p + o1)), vm1);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + p + o2)), vm2);
    uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, vb1), _mm_cmpeq_epi8(b, vb2))));
    while (mask) {
      const qsizetype q = p + __builtin_ctz(mask);
      // A candidate past last lies at most 15 after p, so p + 16 also passes last and the outer
      // loop ends too.
      if (q > last) break;
      if (match(q)) return q;
      mask &= mask - 1;
    }
  }
  stop = p;
  return -1;
}
#endif

}  // namespace

// Returns the first start at or after from where the whole needle matches, or -1. A negative from
// counts as 0.
qsizetype BytePattern::Find(const char* hayChars, qsizetype n, qsizetype from) const {
  const qsizetype len = needle_.size();
  if (from < 0) from = 0;
  // An empty needle matches at from, even when from equals n.
  if (len == 0) return from <= n ? from : -1;
  if (n - from < len) return -1;
  const auto* hay = reinterpret_cast<const unsigned char*>(hayChars);
  const qsizetype last = n - len;
  // A single unmasked byte goes to memchr. A single masked byte goes through the pair scan with
  // both offsets the same.
  if (len == 1 && !mask1_) {
    const void* hit = std::memchr(hay + from, byte1_, size_t(n - from));
    return hit ? static_cast<const unsigned char*>(hit) - hay : -1;
  }
  // Each candidate that passes the two-byte filter is confirmed against the whole needle.
  auto match = [&](qsizetype q) { return MatchesAt(hay + q); };
  qsizetype p = from;
#ifdef TESSALY_X86_SIMD
  qsizetype stop = p;
  const qsizetype found =
      ProcessorHasAvx2() ? PairScanAvx2(hay, n, p, last, offset1_, offset2_, byte1_, byte2_, mask1_, mask2_, stop, match)
                : PairScanSse2(hay, n, p, last, offset1_, offset2_, byte1_, byte2_, mask1_, mask2_, stop, match);
  if (found >= 0) return found;
  // The vector scan did not settle the answer; the scalar loop continues from where it stopped.
  p = stop;
#endif
  for (; p <= last; ++p) {
    if (uint8_t(hay[p + offset1_] | mask1_) == byte1_ && uint8_t(hay[p + offset2_] | mask2_) == byte2_ && match(p))
      return p;
  }
  return -1;
}

namespace {

// Counts a CR, or an LF not preceded by a CR. Example: "a\r\nb\n" with crBefore false gives 2 (the
// CR at 1 and the LF at 4). With crBefore true, a leading LF is not counted.
qsizetype CountLineBreaksScalar(const unsigned char* p, qsizetype n, bool crBefore) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    count += c == '\r' || (c == '\n' && !crBefore);
    crBefore = c == '\r';
  }
  return count;
}

#ifdef TESSALY_X86_SIMD
// 0xFF in each lane of the 32 bytes at p that is a line break: a CR, or an
// LF whose byte before (p[-1] for the first) is no CR.
__attribute__((target("avx2"))) inline __m256i LineBreakLanes(const unsigned char* p) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
  return _mm256_or_si256(_mm256_cmpeq_epi8(v, cr),
                         _mm256_andnot_si256(_mm256_cmpeq_epi8(before, cr), _mm256_cmpeq_epi8(v, lf)));
}

// The first byte is done in scalar so that the vector loads of p + i - 1 stay inside the buffer. A
// batch runs at most 127 steps, each adding at most 1 to every byte lane of a and of b, so no lane
// passes 255 before the sum.
__attribute__((target("avx2,popcnt"))) qsizetype CountLineBreaksAvx2(const unsigned char* p, qsizetype n,
                                                                     bool crBefore) {
  // The breaks are counted in byte lanes (-1 each) and summed before a lane
  // can overflow. The first byte's predecessor is crBefore.
  if (n == 0) return 0;
  qsizetype count = CountLineBreaksScalar(p, 1, crBefore);
  qsizetype i = 1;
  const __m256i zero = _mm256_setzero_si256();
  while (i + 64 <= n) {
    __m256i a = zero, b = zero;
    for (int k = 0; k < 127 && i + 64 <= n; ++k, i += 64) {
      a = _mm256_sub_epi8(a, LineBreakLanes(p + i));
      b = _mm256_sub_epi8(b, LineBreakLanes(p + i + 32));
    }
    // SAD against zero sums each group of 8 byte lanes into a 64-bit lane; the four lanes are then
    // added.
    const __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero));
    count += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2) +
             _mm256_extract_epi64(sums, 3);
  }
  if (i + 32 <= n) {
    count += __builtin_popcount(uint32_t(_mm256_movemask_epi8(LineBreakLanes(p + i))));
    i += 32;
  }
  // n >= 33 keeps the load of p + n - 33 inside the buffer. Example: n = 100 leaves i = 97 after
  // one 64-byte step and one 32-byte step. The window starts at 68, so its lanes 29 to 31 are
  // bytes 97 to 99, and the shift is 32 - 3 = 29.
  if (i < n && n >= 33) {
    // The last 32 bytes again, without the lanes counted already.
    const uint32_t lanes = uint32_t(_mm256_movemask_epi8(LineBreakLanes(p + n - 32)));
    return count + __builtin_popcount(lanes >> (32 - (n - i)));
  }
  // For n below 33 the rest is counted byte by byte, seeded with whether the byte before is a CR.
  return count + CountLineBreaksScalar(p + i, n - i, p[i - 1] == '\r');
}

// The same count 16 bytes at a time: every CR counts, and an LF counts unless the byte before it
// is a CR.
qsizetype CountLineBreaksSse2(const unsigned char* p, qsizetype n, bool crBefore) {
  if (n == 0) return 0;
  qsizetype count = CountLineBreaksScalar(p, 1, crBefore);
  qsizetype i = 1;
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    const uint32_t crs = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    const uint32_t lfs = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    const uint32_t after = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(before, cr)));
    count += __builtin_popcount(crs) + __builtin_popcount(lfs & ~after);
  }
  return count + CountLineBreaksScalar(p + i, n - i, p[i - 1] == '\r');
}

// Returns the index of the first CR or LF in p[0, n), or -1.
__attribute__((target("avx2"))) qsizetype FindLineBreakAvx2(const unsigned char* p, qsizetype n) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  qsizetype i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const uint32_t m = uint32_t(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf))));
    if (m) return i + __builtin_ctz(m);
  }
  for (; i < n; ++i)
    if (p[i] == '\r' || p[i] == '\n') return i;
  return -1;
}

// Four vectors are ORed per step, so one sign-bit test covers 128 bytes.
__attribute__((target("avx2"))) bool IsAllAsciiAvx2(const unsigned char* p, qsizetype n) {
  qsizetype i = 0;
  for (; i + 128 <= n; i += 128) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 64));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 96));
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)))) return false;
  }
  for (; i + 32 <= n; i += 32)
    if (_mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)))) return false;
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}
#endif

// A non-ASCII byte sets its top bit, so one 64-bit mask tests 8 bytes at once.
bool IsAllAsciiScalar(const unsigned char* p, qsizetype n) {
  qsizetype i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

}  // namespace

// crBefore is read as "the byte before chars was a CR" and is updated to the last byte, so a CR LF
// split between two calls counts once. For n <= 0 it is left as it was.
qsizetype CountLineBreaks(const char* chars, qsizetype n, bool& crBefore) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  if (n <= 0) return 0;
  qsizetype count;
#ifdef TESSALY_X86_SIMD
  count = ProcessorHasAvx2() ? CountLineBreaksAvx2(p, n, crBefore) : CountLineBreaksSse2(p, n, crBefore);
#else
  count = CountLineBreaksScalar(p, n, crBefore);
#endif
  crBefore = p[n - 1] == '\r';
  return count;
}

namespace {

// The line-break bits of the whole words of p[0, n), from word w on, and
// the count before each; returns the word it stopped at. carry: a CR just
// before word w.
qsizetype IndexWordsScalar(const unsigned char* p, qsizetype n, size_t w, uint64_t& carry, qsizetype& total,
                           uint64_t* bits, qsizetype* before) {
  // Example: n = 130 gives 3 words, the last holding 2 bytes. The inner loop stops at n, so bits
  // past the text stay 0.
  const size_t words = size_t(n + 63) / 64;
  for (; w < words; ++w) {
    const qsizetype at = qsizetype(w) * 64;
    uint64_t crs = 0, lfs = 0;
    for (qsizetype k = 0; k < 64 && at + k < n; ++k) {
      crs |= uint64_t(p[at + k] == '\r') << k;
      lfs |= uint64_t(p[at + k] == '\n') << k;
    }
    // Shifting crs left by one puts each CR's bit over the next byte, so an LF right after a CR is
    // not a break; carry supplies bit 0 from the word before.
    const uint64_t breaks = crs | (lfs & ~((crs << 1) | carry));
    carry = crs >> 63;
    bits[w] = breaks;
    before[w] = total;
    total += std::popcount(breaks);
  }
  return qsizetype(w);
}

#ifdef TESSALY_X86_SIMD
// Handles only whole 64-byte words and returns the first word not done, so IndexWordsScalar can
// finish a partial last word.
__attribute__((target("avx2,popcnt"))) size_t IndexWordsAvx2(const unsigned char* p, qsizetype n, uint64_t& carry,
                                                             qsizetype& total, uint64_t* bits, qsizetype* before) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  size_t w = 0;
  for (; qsizetype(w + 1) * 64 <= n; ++w) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + w * 64));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + w * 64 + 32));
    const uint64_t crs = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr)))) |
                         uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)))) << 32;
    const uint64_t lfs = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf)))) |
                         uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf)))) << 32;
    const uint64_t breaks = crs | (lfs & ~((crs << 1) | carry));
    carry = crs >> 63;
    bits[w] = breaks;
    before[w] = total;
    total += __builtin_popcountll(breaks);
  }
  return w;
}
#endif

}  // namespace

// Bit k of word w is set when byte 64w + k ends a line (a CR, or an LF not after a CR); before_[w]
// counts the breaks in the words before w. The arrays only grow, so a later, shorter build reuses
// them.
void LineIndex::Build(const char* chars, qsizetype n, bool crBefore) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  const size_t words = size_t(n + 63) / 64;
  n_ = n;
  if (bits_.size() < words + 1) {
    bits_.resize(words + 1);
    before_.resize(words + 1);
  }
  uint64_t carry = crBefore;  // a CR just before the next word's first byte
  qsizetype total = 0;
  size_t w = 0;
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) w = IndexWordsAvx2(p, n, carry, total, bits_.data(), before_.data());
#endif
  IndexWordsScalar(p, n, w, carry, total, bits_.data(), before_.data());
  // The extra word holds no bits, and before_[words] holds the total number of breaks.
  bits_[words] = 0;
  before_[words] = total;
}

// Returns the offset of the next break at or after from (the CR of a CR LF pair), or -1. Example:
// from = 70 reads word 1 with its bits below bit 6 cleared.
qsizetype LineIndex::NextBreak(qsizetype from) const {
  if (from >= n_) return -1;
  size_t word = size_t(from) / 64;
  uint64_t bits = bits_[word] & (~uint64_t(0) << (unsigned(from) % 64));
  while (!bits) {
    // Stops at n_, because words past this text may still hold bits from an earlier, longer build.
    if (++word * 64 >= size_t(n_)) return -1;
    bits = bits_[word];
  }
  return qsizetype(word * 64) + std::countr_zero(bits);
}

namespace {

// One word of 64 bytes' CRs and LFs (bit k for byte k; valid bits only):
// the lines that end in it, and those of them that are blank (a line
// break, or the start of the text, just before their own).
inline void WalkWord(uint64_t crs, uint64_t lfs, LineWalk& walk, qsizetype& ended, std::vector<qsizetype>& blank) {
  // A line ends at a CR, or at an LF not after a CR; it is blank when the byte before its end is
  // itself a CR or LF, or when breakBefore holds for bit 0.
  const uint64_t breaks = crs | lfs;
  const uint64_t ends = crs | (lfs & ~((crs << 1) | uint64_t(walk.crBefore)));
  uint64_t blanks = ends & ((breaks << 1) | uint64_t(walk.breakBefore));
  while (blanks) {
    const int at = std::countr_zero(blanks);
    // The blank line's index counts the lines ended before it in this call.
    blank.push_back(ended + std::popcount(ends & ((uint64_t(1) << at) - 1)));
    blanks &= blanks - 1;
  }
  ended += std::popcount(ends);
}

// A partial last word has k < 64 valid bits; its higher bits stay 0.
void WalkWordsScalar(const unsigned char* p, qsizetype n, qsizetype at, LineWalk& walk, qsizetype& ended,
                     std::vector<qsizetype>& blank) {
  for (; at < n; at += 64) {
    const qsizetype k = std::min<qsizetype>(64, n - at);
    uint64_t crs = 0, lfs = 0;
    for (qsizetype i = 0; i < k; ++i) {
      crs |= uint64_t(p[at + i] == '\r') << i;
      lfs |= uint64_t(p[at + i] == '\n') << i;
    }
    WalkWord(crs, lfs, walk, ended, blank);
    // The last byte of each word seeds the next word and the next call.
    const unsigned char last = p[at + k - 1];
    walk.crBefore = last == '\r';
    walk.breakBefore = last == '\r' || last == '\n';
  }
}

#ifdef TESSALY_X86_SIMD
// Covers only whole 64-byte words and returns the offset where the scalar walk continues.
__attribute__((target("avx2,popcnt"))) qsizetype WalkWordsAvx2(const unsigned char* p, qsizetype n, LineWalk& walk,
                                                              qsizetype& ended, std::vector<qsizetype>& blank) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  qsizetype at = 0;
  for (; at + 64 <= n; at += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at + 32));
    const uint64_t crs = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, cr)))) |
                         uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr)))) << 32;
    const uint64_t lfs = uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf)))) |
                         uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf)))) << 32;
    WalkWord(crs, lfs, walk, ended, blank);
    // Bit 63 stands for the word's last byte.
    walk.crBefore = crs >> 63;
    walk.breakBefore = (crs | lfs) >> 63;
  }
  return at;
}
#endif

}  // namespace

// Returns the number of lines that end in chars. Blank line indices are appended to blank, counted
// from 0 for this call's first ended line, and walk carries state into the next call.
qsizetype WalkLines(const char* chars, qsizetype n, LineWalk& walk, std::vector<qsizetype>& blank) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  qsizetype ended = 0, at = 0;
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) at = WalkWordsAvx2(p, n, walk, ended, blank);
#endif
  WalkWordsScalar(p, n, at, walk, ended, blank);
  return ended;
}

// Returns the index of the first CR or LF, or -1 when there is none or n <= 0.
qsizetype FindLineBreak(const char* chars, qsizetype n) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  if (n <= 0) return -1;
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) return FindLineBreakAvx2(p, n);
#endif
  for (qsizetype i = 0; i < n; ++i)
    if (p[i] == '\r' || p[i] == '\n') return i;
  return -1;
}

// An empty range counts as all ASCII.
bool IsAllAscii(const char* chars, qsizetype n) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) return IsAllAsciiAvx2(p, n);
#endif
  return IsAllAsciiScalar(p, n);
}

namespace {

#ifdef TESSALY_X86_SIMD
// As signed bytes, 80..BF are below -64 and C0..FF from -64 to -1. Each
// lane counts in a byte, summed before it can overflow. Returns the bytes
// counted (a multiple of 32).
__attribute__((target("avx2"))) qsizetype SumOfBytes(__m256i lanes) {
  // SAD against zero sums the byte lanes into four 64-bit lanes.
  const __m256i s = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  return qsizetype(_mm256_extract_epi64(s, 0) + _mm256_extract_epi64(s, 1) + _mm256_extract_epi64(s, 2) +
                   _mm256_extract_epi64(s, 3));
}

// Each step adds at most 1 to a byte lane, and a batch of 255 steps fits a byte, after which the
// lanes are summed. Returns the number of bytes counted, a multiple of 32.
__attribute__((target("avx2"))) qsizetype CountHighBytesAvx2(const unsigned char* p, qsizetype n,
                                                               HighByteCounts& counts) {
  const __m256i belowC0 = _mm256_set1_epi8(-64), zero = _mm256_setzero_si256();
  qsizetype i = 0;
  while (i + 32 <= n) {
    __m256i high = zero, cont = zero;
    for (int k = 0; k < 255 && i + 32 <= n; ++k, i += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      // cmpgt(zero, v) is -1 for each byte with its top bit set, so subtracting it adds 1. The
      // second compare does the same for bytes 80 to BF.
      high = _mm256_sub_epi8(high, _mm256_cmpgt_epi8(zero, v));
      cont = _mm256_sub_epi8(cont, _mm256_cmpgt_epi8(belowC0, v));
    }
    const qsizetype continuations = SumOfBytes(cont);
    counts.continuations += continuations;
    // Bytes with the top bit set minus continuation bytes leaves the lead-range bytes C0 to FF.
    counts.others += SumOfBytes(high) - continuations;
  }
  return i;
}

// Each half of the SAD result is at most 8 × 255, so reading its low 32 bits and its 16 bits at
// index 4 loses nothing.
qsizetype CountHighBytesSse2(const unsigned char* p, qsizetype n, HighByteCounts& counts) {
  const __m128i belowC0 = _mm_set1_epi8(-64), zero = _mm_setzero_si128();
  auto sum = [&](__m128i lanes) {
    const __m128i s = _mm_sad_epu8(lanes, zero);
    return qsizetype(_mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4));
  };
  qsizetype i = 0;
  while (i + 16 <= n) {
    __m128i high = zero, cont = zero;
    for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      high = _mm_sub_epi8(high, _mm_cmplt_epi8(v, zero));
      cont = _mm_sub_epi8(cont, _mm_cmplt_epi8(v, belowC0));
    }
    const qsizetype continuations = sum(cont);
    counts.continuations += continuations;
    counts.others += sum(high) - continuations;
  }
  return i;
}
#endif

}  // namespace

// continuations counts bytes 80 to BF, and others counts C0 to FF; ASCII is not counted. After
// AVX2, SSE2 takes what is left of 16 or more bytes, and the scalar loop takes the last bytes.
HighByteCounts CountHighBytes(const char* chars, qsizetype n) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  HighByteCounts counts;
  qsizetype i = 0;
#ifdef TESSALY_X86_SIMD
  i = ProcessorHasAvx2() ? CountHighBytesAvx2(p, n, counts) : 0;
  i += CountHighBytesSse2(p + i, n - i, counts);
#endif
  for (; i < n; ++i) {
    counts.continuations += p[i] >= 0x80 && p[i] < 0xC0;
    counts.others += p[i] >= 0xC0;
  }
  return counts;
}

namespace {

// ASCII runs are skipped quickly; any other byte must start a sequence that Utf8SequenceLength
// accepts.
bool IsValidUtf8Scalar(const unsigned char* p, qsizetype n) {
  qsizetype i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      // Skip runs of ASCII a word at a time.
      while (i + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
        i += 8;
      }
      while (i < n && p[i] < 0x80) ++i;
      continue;
    }
    const int len = Utf8SequenceLength(p + i, n - i);
    if (len <= 0) return false;
    i += len;
  }
  return true;
}

#ifdef TESSALY_X86_SIMD
// UTF-8 validation by table lookups on each byte and the one before it
// (Keiser and Lemire, "Validating UTF-8 in less than one instruction per
// byte", 2021): three 16-entry tables, on the high and low nibble of the
// byte before and the high nibble of the byte, each give the errors that
// pair may show; their AND is the errors it does show. The third and fourth
// bytes of a sequence are found from the bytes two and three back.
constexpr uint8_t kTooShort = 1 << 0;   // lead byte or ASCII, then a lead byte or ASCII where a continuation is due
constexpr uint8_t kTooLong = 1 << 1;    // ASCII, then a continuation
constexpr uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;   // F4 90.., F5..
constexpr uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr uint8_t kTooLarge1000 = 1 << 6;  // F5.. 80..8F
// kOverlong4 and kTooLarge1000 share a bit: byte1Low gives it only for low nibble 0 (the F0 case)
// and for 5 to F (F5 and above), so the lead byte decides which one applies.
constexpr uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr uint8_t kTwoConts = 1 << 7;   // a continuation after a continuation
// These errors depend only on the earlier byte's high nibble, so every byte1Low entry allows them.
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

// shuffle_epi8 looks up within each 128-bit half, so the 16 entries are repeated in both halves.
__attribute__((target("avx2"), always_inline)) inline __m256i Table16(uint8_t t0, uint8_t t1, uint8_t t2, uint8_t t3,
                                                                       uint8_t t4, uint8_t t5, uint8_t t6, uint8_t t7,
                                                                       uint8_t t8, uint8_t t9, uint8_t t10, uint8_t t11,
                                                                       uint8_t t12, uint8_t t13, uint8_t t14,
                                                                       uint8_t t15) {
  return _mm256_setr_epi8(char(t0), char(t1), char(t2), char(t3), char(t4), char(t5), char(t6), char(t7), char(t8),
                          char(t9), char(t10), char(t11), char(t12), char(t13), char(t14), char(t15), char(t0),
                          char(t1), char(t2), char(t3), char(t4), char(t5), char(t6), char(t7), char(t8), char(t9),
                          char(t10), char(t11), char(t12), char(t13), char(t14), char(t15));
}

// The bytes of (prev, input) shifted by k: lane i holds the byte k before input's lane i.
template <int k>
__attribute__((target("avx2"), always_inline)) inline __m256i Before(__m256i input, __m256i prev) {
  // The permute yields prev's high half next to input's low half, and alignr by 16 - k then gives
  // each lane the byte k before it, across the vector boundary.
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev, input, 0x21), 16 - k);
}

__attribute__((target("avx2"))) bool IsValidUtf8Avx2(const unsigned char* p, qsizetype n) {
  // Indexed by the high nibble of the byte before.
  const __m256i byte1High = Table16(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                                    kTwoConts, kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
                                    kTooShort | kOverlong3 | kSurrogate,
                                    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  const __m256i byte1Low =
      Table16(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry, kCarry | kTooLarge,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000);
  // Indexed by the current byte's high nibble: 0 to 7 are ASCII, 8 to B continuations, C to F
  // leads.
  const __m256i byte2High = Table16(
      kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  // A sequence cut by the end of the previous vector: its last three
  // bytes may not start what they do not finish.
  const __m256i incompleteMax = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
  // prev starts as zeros, so the text is checked as if ASCII came before it.
  __m256i prev = _mm256_setzero_si256(), error = _mm256_setzero_si256(), incomplete = _mm256_setzero_si256();
  auto check = [&](__m256i input) __attribute__((target("avx2"))) {
    // For an all-ASCII vector the table checks are skipped; the only possible error is a sequence
    // cut at the end of the previous vector.
    if (_mm256_movemask_epi8(input) == 0) {
      error = _mm256_or_si256(error, incomplete);  // ASCII may not follow a cut sequence
    } else {
      const __m256i prev1 = Before<1>(input, prev);
      const __m256i special = _mm256_and_si256(
          _mm256_and_si256(
              _mm256_shuffle_epi8(byte1High, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
              _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, nibble))),
          _mm256_shuffle_epi8(byte2High, _mm256_and_si256(_mm256_srli_epi16(input, 4), nibble)));
      // Saturating subtraction: a lane of third reaches 0x80 exactly when the byte two back is E0
      // or more, and fourth does so when the byte three back is F0 or more. E2 two back gives
      // 0x82.
      const __m256i third = _mm256_subs_epu8(Before<2>(input, prev), _mm256_set1_epi8(char(0xE0 - 0x80)));
      const __m256i fourth = _mm256_subs_epu8(Before<3>(input, prev), _mm256_set1_epi8(char(0xF0 - 0x80)));
      // must23 marks lanes that must be a third or fourth byte. special has kTwoConts where a
      // continuation follows a continuation, so the XOR cancels that bit where it is expected and
      // sets it where a needed continuation is missing or an extra one appears.
      const __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
      error = _mm256_or_si256(error, _mm256_xor_si256(must23, special));
    }
    // Nonzero only in lane 29 for a byte of F0 or more, lane 30 for E0 or more and lane 31 for C0
    // or more; the other lanes subtract 0xFF and give 0.
    incomplete = _mm256_subs_epu8(input, incompleteMax);
    prev = input;
  };
  qsizetype i = 0;
  for (; i + 32 <= n; i += 32) {
    check(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    // Errors are tested every 32 vectors (1024 bytes), so invalid text can stop early.
    if ((i & 1023) == 0 && !_mm256_testz_si256(error, error)) return false;
  }
  if (i < n) {
    // The zero padding reads as ASCII, so a sequence cut short by the end of the text shows up as
    // too short.
    alignas(32) unsigned char last[32] = {};
    std::memcpy(last, p + i, size_t(n - i));
    check(_mm256_load_si256(reinterpret_cast<const __m256i*>(last)));
  }
  // Catches text that ends inside a sequence exactly at a vector boundary.
  error = _mm256_or_si256(error, incomplete);
  return _mm256_testz_si256(error, error);
}
#endif

}  // namespace

// An empty range is valid.
bool IsValidUtf8(const char* chars, qsizetype n) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) return IsValidUtf8Avx2(p, n);
#endif
  return IsValidUtf8Scalar(p, n);
}

// Always the scalar check, whatever the processor.
bool IsValidUtf8Plain(const char* chars, qsizetype n) {
  return IsValidUtf8Scalar(reinterpret_cast<const unsigned char*>(chars), n);
}

// Returns end, or an earlier j, so that no sequence led in the three bytes before end is cut by
// end or is invalid; avail is the number of bytes readable from chars. Example: end = 10 and an E2
// lead at 8 that needs 3 bytes (3 > 10 - 8) gives 8.
qsizetype Utf8CutBefore(const char* chars, qsizetype end, qsizetype avail) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  for (qsizetype j = std::max<qsizetype>(0, end - 3); j < end; ++j) {
    if (p[j] < 0xC2 || p[j] > 0xF4) continue;  // continuation bytes and bytes that never lead
    const int len = Utf8SequenceLength(p + j, avail - j);
    if (len < 0 || len > end - j) return j;
  }
  return end;
}

// Returns -1 when nothing is available and 1 for an ASCII byte; other bytes go to
// Utf8SequenceLength.
int Utf8SequenceAt(const char* chars, qsizetype avail) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  if (avail <= 0) return -1;
  if (p[0] < 0x80) return 1;
  return Utf8SequenceLength(p, avail);
}

namespace {

inline char LowerAscii(unsigned char b, bool lower) { return char(lower && b >= 'A' && b <= 'Z' ? b + 32 : b); }

#ifdef TESSALY_X86_SIMD
// Bytes of 0x80 and more also fall outside 0..25 after the subtraction, so they pass unchanged as
// well.
__attribute__((target("avx2"))) inline __m256i LowerLetters(__m256i v) {
  // Only for ASCII bytes: 'A'..'Z' get 0x20.
  const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8('A'));
  const __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi8(t, _mm256_set1_epi8(-1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8(26), t));
  return _mm256_or_si256(v, _mm256_and_si256(upper, _mm256_set1_epi8(0x20)));
}

// Both copy whole vectors even when only a prefix is ASCII: the caller's
// buffer has room for them, and the bytes past the run are written over next.
__attribute__((target("avx2"))) qsizetype CopyAsciiRunAvx2(const unsigned char* s, qsizetype n, char* d, bool lower) {
  // Returns the number of leading ASCII bytes. The vector holding the first high byte is stored in
  // full, and the scalar loop in CopyAsciiRun stops at that same byte.
  qsizetype i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const uint32_t high = uint32_t(_mm256_movemask_epi8(v));
    if (lower) v = LowerLetters(v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), v);
    if (high) return i + __builtin_ctz(high);
  }
  return i;
}

__attribute__((target("avx2"))) qsizetype LowerLettersAvx2(char* p, qsizetype n) {
  qsizetype i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), LowerLetters(v));
  }
  return i;
}

// Returns the index of the first unit of 0x80 or more, or where full 16-unit steps ran out; each
// step stores 16 narrowed bytes.
__attribute__((target("avx2"))) qsizetype CopyAsciiUnitsAvx2(const unsigned char* s, qsizetype n, bool bigEndian,
                                                             char* d, bool lower) {
  // 16 units at a time, narrowed to bytes; a unit of 0x80 or more ends the run.
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7,
                                        6, 9, 8, 11, 10, 13, 12, 15, 14);
  const __m256i high = _mm256_set1_epi16(short(0xFF80));
  qsizetype i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
    if (bigEndian) v = _mm256_shuffle_epi8(v, swap);
    const uint32_t wide = uint32_t(
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(v, high), _mm256_setzero_si256())));
    // Packing v with itself and permuting with 0xD8 puts the 16 narrowed bytes, in order, in the
    // low half.
    __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8);
    if (lower) bytes = LowerLetters(bytes);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm256_castsi256_si128(bytes));
    // The mask has two bits per unit, so ctz / 2 is the index of the first wide unit.
    if (wide != 0xFFFFFFFFu) return i + __builtin_ctz(~wide) / 2;
  }
  return i;
}

__attribute__((target("avx2"))) qsizetype NarrowUtf16Avx2(const unsigned char* s, qsizetype n, bool bigEndian,
                                                          char* d) {
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7,
                                        6, 9, 8, 11, 10, 13, 12, 15, 14);
  // filler is 0x00FF, which packs to the byte 0xFF.
  const __m256i high = _mm256_set1_epi16(short(0xFF80)), filler = _mm256_set1_epi16(0xFF);
  const __m256i zero = _mm256_setzero_si256();
  qsizetype i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i + 32));
    if (bigEndian) {
      a = _mm256_shuffle_epi8(a, swap);
      b = _mm256_shuffle_epi8(b, swap);
    }
    // Units of 0x80 and more become 0x00FF; the rest keep their value.
    a = _mm256_blendv_epi8(filler, a, _mm256_cmpeq_epi16(_mm256_and_si256(a, high), zero));
    b = _mm256_blendv_epi8(filler, b, _mm256_cmpeq_epi16(_mm256_and_si256(b, high), zero));
    // packus interleaves a and b per 128-bit half; the 0xD8 permute puts the 32 bytes back in unit
    // order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
  }
  return i;
}

// Returns the index of the first unit equal to a or b, or -1 with stop set to the first unit not
// scanned.
__attribute__((target("avx2"))) qsizetype FindUnitAvx2(const unsigned char* s, qsizetype n, bool bigEndian,
                                                       char16_t a, char16_t b, qsizetype& stop) {
  // Compared as loaded: a big-endian unit's bytes are swapped in the lane.
  const auto swapped = [bigEndian](char16_t u) { return short(bigEndian ? char16_t((u >> 8) | (u << 8)) : u); };
  const __m256i va = _mm256_set1_epi16(swapped(a)), vb = _mm256_set1_epi16(swapped(b));
  qsizetype i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * i));
    const uint32_t m =
        uint32_t(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi16(v, va), _mm256_cmpeq_epi16(v, vb))));
    if (m) return i + __builtin_ctz(m) / 2;
  }
  stop = i;
  return -1;
}
#endif

}  // namespace

// Reads 2n bytes from src and writes n bytes to dst: units below 0x80 keep their value, and every
// other unit becomes 0xFF.
void NarrowUtf16(const char* src, qsizetype n, bool bigEndian, char* dst) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  qsizetype i = 0;
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) i = NarrowUtf16Avx2(s, n, bigEndian, dst);
#endif
  for (; i < n; ++i) {
    const unsigned hi = s[2 * i + (bigEndian ? 0 : 1)], lo = s[2 * i + (bigEndian ? 1 : 0)];
    dst[i] = char(hi || lo >= 0x80 ? 0xFF : lo);
  }
}

// n counts units. crBefore carries across stretches, just as it does across calls to
// CountLineBreaks.
qsizetype CountLineBreaksUtf16(const char* src, qsizetype n, bool bigEndian, bool& crBefore) {
  // Narrowed a stretch at a time: CR and LF keep their byte, no other unit
  // becomes one.
  char narrowed[4096];
  qsizetype count = 0;
  for (qsizetype at = 0; at < n; at += qsizetype(sizeof narrowed)) {
    const qsizetype k = std::min<qsizetype>(qsizetype(sizeof narrowed), n - at);
    NarrowUtf16(src + 2 * at, k, bigEndian, narrowed);
    count += CountLineBreaks(narrowed, k, crBefore);
  }
  return count;
}

// Returns the index of the first unit equal to a or b, or -1; units are read in the byte order
// bigEndian selects.
qsizetype FindUnit(const char* src, qsizetype n, bool bigEndian, char16_t a, char16_t b) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  qsizetype i = 0;
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) {
    const qsizetype found = FindUnitAvx2(s, n, bigEndian, a, b, i);
    if (found >= 0) return found;
  }
#endif
  for (; i < n; ++i) {
    const char16_t u = char16_t(bigEndian ? (s[2 * i] << 8) | s[2 * i + 1] : (s[2 * i + 1] << 8) | s[2 * i]);
    if (u == a || u == b) return i;
  }
  return -1;
}

// Copies the leading ASCII bytes of src to dst, lower-casing 'A' to 'Z' when lower is set, and
// returns how many there were.
qsizetype CopyAsciiRun(const char* src, qsizetype n, char* dst, bool lower) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  qsizetype i = 0;
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) i = CopyAsciiRunAvx2(s, n, dst, lower);
#endif
  // Stops at the first byte of 0x80 or more, which is also where the AVX2 copy stopped when it
  // found one.
  for (; i < n && s[i] < 0x80; ++i) dst[i] = LowerAscii(s[i], lower);
  return i;
}

// Copies the leading units below 0x80 as single bytes and returns their count.
qsizetype CopyAsciiUnits(const char* src, qsizetype n, bool bigEndian, char* dst, bool lower) {
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  qsizetype i = 0;
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) i = CopyAsciiUnitsAvx2(s, n, bigEndian, dst, lower);
#endif
  for (; i < n; ++i) {
    const unsigned hi = s[2 * i + (bigEndian ? 0 : 1)], lo = s[2 * i + (bigEndian ? 1 : 0)];
    if (hi || lo >= 0x80) break;
    dst[i] = LowerAscii(uchar(lo), lower);
  }
  return i;
}

// Lower-cases 'A' to 'Z' in place and leaves every other byte as it is.
void LowerAsciiLetters(char* p, qsizetype n) {
  qsizetype i = 0;
#ifdef TESSALY_X86_SIMD
  if (ProcessorHasAvx2()) i = LowerLettersAvx2(p, n);
#endif
  for (; i < n; ++i) p[i] = LowerAscii(uchar(p[i]), true);
}

// The static is set on the first call, and C++ makes that initialisation safe across threads.
bool ProcessorHasAvx2() {
#ifdef TESSALY_X86_SIMD
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

}  // namespace tessaly
