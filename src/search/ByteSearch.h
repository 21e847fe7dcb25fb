#pragma once
#include <QByteArray>
#include <bit>
#include <cstdint>
#include <vector>

// Byte-level primitives of the fast search: finding a literal, finding and
// counting line breaks, classifying a buffer. Each picks an AVX2 or SSE2 loop
// at run time on x86-64 and falls back to plain loops elsewhere; every variant
// gives the same answers.
namespace tessaly {

// A literal byte string searched for in buffers. With foldAscii, the needle
// must hold no upper-case ASCII letter, and a haystack byte 'A'-'Z' matches
// its lower-case letter; every other byte matches only itself.
//
// The search scans for two of the needle's rarest bytes at their offsets at
// once (a "packed pair"), then compares the whole needle at each candidate.
class BytePattern {
 public:
  BytePattern() = default;
  BytePattern(QByteArray needle, bool foldAscii);
  // A class pattern: a haystack byte b matches needle[k] when
  // (b | masks[k]) == needle[k], so each position stands for a set of bytes
  // (needle[k] must hold every bit of masks[k]).
  BytePattern(QByteArray needle, QByteArray masks);

  // First position >= from at which the needle starts inside hay[0, n), or
  // -1. An empty needle is found at from when from <= n.
  qsizetype Find(const char* hay, qsizetype n, qsizetype from) const;

  qsizetype size() const { return needle_.size(); }
  const QByteArray& needle() const { return needle_; }
  // One per needle byte: the bits a byte of the text may lack (0: the byte
  // matches only itself).
  const QByteArray& masks() const { return masks_; }

 private:
  bool MatchesAt(const unsigned char* at) const;

  void ChooseRareBytes();

  QByteArray needle_;
  QByteArray masks_;  // one per needle byte; 0: the byte matches only itself
  qsizetype offset1_ = 0, offset2_ = 0;  // positions of the two rare bytes
  uint8_t byte1_ = 0, byte2_ = 0;        // the rare bytes (lower case when folded)
  uint8_t mask1_ = 0, mask2_ = 0;        // 0x20 when the rare byte is a folded letter
};

// Line breaks in p[0, n): every CR, and every LF that does not follow a CR.
// crBefore says whether the byte before p[0] was a CR; it is updated to say
// whether p[n-1] is one.
qsizetype CountLineBreaks(const char* p, qsizetype n, bool& crBefore);

// The line breaks of one buffer (as CountLineBreaks counts them), a bit per
// byte, for many questions about that buffer: how many lie before a
// position, where the next one is.
// Bits set in x. Without -mpopcnt, std::popcount is a call into libgcc on
// every hit; this stays inline.
inline int Popcount(uint64_t x) {
#if defined(__POPCNT__) || !defined(__GNUC__)
  return std::popcount(x);
#else
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return int((x * 0x0101010101010101ULL) >> 56);
#endif
}

class LineIndex {
 public:
  // crBefore: whether the byte before p[0] was a CR.
  void Build(const char* p, qsizetype n, bool crBefore);
  // Line breaks in p[0, pos).
  qsizetype BreaksBefore(qsizetype pos) const {
    const size_t word = size_t(pos) / 64;
    const unsigned bit = unsigned(pos) % 64;
    return before_[word] + (bit ? Popcount(bits_[word] << (64 - bit)) : 0);
  }
  // Line breaks in p[0, n).
  qsizetype Total() const { return before_[size_t(n_ + 63) / 64]; }
  // The first line break at or after from, or -1.
  qsizetype NextBreak(qsizetype from) const;

 private:
  std::vector<uint64_t> bits_;    // a word of 64 bytes' bits, and a last word of 0
  std::vector<qsizetype> before_;  // the breaks in the words before each word
  qsizetype n_ = 0;
};

// A walk over the lines of a text given block by block.
struct LineWalk {
  bool crBefore = false;    // the byte before the block is a CR
  bool breakBefore = true;  // it is a CR or an LF, or the block starts the text
};
// Counts the lines that end in p[0, n) (at an LF, a CR or a CR LF) and
// appends to blank the 0-based numbers, among them, of those that hold
// nothing; the line after them holds something when the walk ends with
// breakBefore false.
qsizetype WalkLines(const char* p, qsizetype n, LineWalk& walk, std::vector<qsizetype>& blank);

// Offset of the first CR or LF in p[0, n), or -1.
qsizetype FindLineBreak(const char* p, qsizetype n);

// True when no byte of p[0, n) is 0x80 or above.
bool IsAllAscii(const char* p, qsizetype n);

// The bytes of p[0, n) that are UTF-8 continuations (80..BF) and those
// from C0 to FF.
struct HighByteCounts {
  qsizetype continuations = 0, others = 0;
};
HighByteCounts CountHighBytes(const char* p, qsizetype n);

// True when p[0, n) is a sequence of complete, well-formed UTF-8 characters
// (no overlong forms, no surrogates, nothing above U+10FFFF), exactly the
// sequences the searched-file decoder takes as UTF-8.
bool IsValidUtf8(const char* p, qsizetype n);
// The same, one sequence at a time (the plain definition, for tests).
bool IsValidUtf8Plain(const char* p, qsizetype n);

// Where the undecoded bytes p[0, avail) may be cut at or before end so that
// the cut falls between two characters as the searched-file decoder reads
// them: end itself, or the start of a well-formed sequence that would cross
// it. A sequence cut off by avail counts as crossing (more bytes may follow).
// Decisions before the cut never depend on bytes after it, so the part
// before it decodes alone exactly as it does within the whole.
qsizetype Utf8CutBefore(const char* p, qsizetype end, qsizetype avail);

// Length of the well-formed UTF-8 sequence at p[0, avail): 1 to 4, 0 when
// ill-formed (the decoder takes that byte alone), -1 when cut off by avail.
int Utf8SequenceAt(const char* p, qsizetype avail);

// Copies the run of ASCII bytes at the start of src[0, n) to dst, letters
// made lower case when lower is set; returns its length (0 when src[0] is
// not ASCII). dst needs room for n bytes: bytes after the run may be
// written over.
qsizetype CopyAsciiRun(const char* src, qsizetype n, char* dst, bool lower);

// Every byte 'A'-'Z' of p[0, n) made lower case; other bytes kept.
void LowerAsciiLetters(char* p, qsizetype n);

// The same for UTF-16 text: src holds n code units, big-endian when
// bigEndian; every leading unit below 0x80 becomes one byte in dst. Returns
// the number of units done. dst needs room for n bytes, as above.
qsizetype CopyAsciiUnits(const char* src, qsizetype n, bool bigEndian, char* dst, bool lower);

// One byte per UTF-16 unit of src (n units, big-endian when bigEndian): the
// unit itself when it is below 0x80, 0xFF (a byte no UTF-8 text holds)
// otherwise. dst needs room for n bytes.
void NarrowUtf16(const char* src, qsizetype n, bool bigEndian, char* dst);

// CountLineBreaks for n UTF-16 units (the units CR and LF).
qsizetype CountLineBreaksUtf16(const char* src, qsizetype n, bool bigEndian, bool& crBefore);

// Index of the first of the n UTF-16 units at src that equals a or b, or -1.
qsizetype FindUnit(const char* src, qsizetype n, bool bigEndian, char16_t a, char16_t b);

// Whether this processor runs AVX2 loops (read once). False where they are
// not built (MSVC, other processors).
bool ProcessorHasAvx2();

}  // namespace tessaly
