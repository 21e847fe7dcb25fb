#include "search/FastAnchors.h"

#include <QChar>

#include <unordered_map>

#include "search/FastFold.h"

namespace tessaly::fast {

namespace {

// For every character, the other characters whose simple lower case it is
// (U+0130 included under 'i', though its full lower case is longer).
const std::unordered_map<char32_t, std::vector<char32_t>>& OtherCaseForms() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::vector<char32_t>> t;
    for (const auto& [first, last] : RangesWithLowerCase())
      for (char32_t c = first; c <= last; ++c) {
        const char32_t lower = QChar::toLower(c);
        if (lower != c) t[lower].push_back(c);
      }
    return t;
  }();
  return table;
}

template <class RawForms>
Anchor AnchorOf(const QString& phrase, bool ignoreCase, const RawForms& rawForms) {
  struct Piece {
    QByteArray bytes, masks;
  };
  std::vector<std::vector<Piece>> pieces;  // per character, per length of its forms; none: does not qualify
  std::vector<qsizetype> rawBytes;         // per character: the most raw bytes it can come from
  for (qsizetype i = 0; i < phrase.size(); ++i) {
    char32_t c = phrase[i].unicode();
    // A line break stands for CR LF, LF or CR; 'i' and U+0307 also come
    // from U+0130 as a pair (no single form). Four bytes hold any of these.
    rawBytes.push_back(4);
    pieces.emplace_back();
    if (IsHigh(char16_t(c)) && i + 1 < phrase.size() && IsLow(phrase[i + 1].unicode())) {
      c = 0x10000 + ((c - 0xD800) << 10) + (phrase[i + 1].unicode() - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    if (c == U'\n' || (ignoreCase && (c == U'i' || c == 0x0307))) continue;
    std::vector<char32_t> forms = {c};
    if (ignoreCase) {
      const auto& others = OtherCaseForms();
      if (auto it = others.find(c); it != others.end()) forms.insert(forms.end(), it->second.begin(), it->second.end());
    }
    std::vector<QByteArray> encodings;
    for (const char32_t f : forms) rawForms(f, encodings);
    qsizetype longest = 0;
    for (const QByteArray& e : encodings) longest = std::max(longest, e.size());
    rawBytes.back() = longest;
    // One class piece per length the forms come in.
    std::vector<Piece> byLength;
    for (const QByteArray& e : encodings) {
      auto it = std::find_if(byLength.begin(), byLength.end(), [&](const Piece& q) { return q.bytes.size() == e.size(); });
      if (it == byLength.end()) {
        byLength.push_back({e, QByteArray(e.size(), '\0')});
        continue;
      }
      for (qsizetype j = 0; j < e.size(); ++j) it->masks[j] = char(it->masks[j] | (e[j] ^ it->bytes[j]));
    }
    if (byLength.size() > 2) continue;
    for (Piece& q : byLength)
      for (qsizetype j = 0; j < q.bytes.size(); ++j) q.bytes[j] = char(q.bytes[j] | q.masks[j]);
    pieces.back() = std::move(byLength);
  }
  // The stretch whose shortest variant is longest, preferring one variant:
  // a stretch of one variant and three bytes or more is taken before any
  // of several (each variant is a scan of its own).
  size_t bestFirst = 0, bestEnd = 0;
  qsizetype bestBytes = 0;
  bool bestSingle = false;
  for (size_t first = 0; first < pieces.size(); ++first) {
    size_t variants = 1;
    qsizetype bytes = 0;
    for (size_t end = first; end < pieces.size() && !pieces[end].empty(); ++end) {
      variants *= pieces[end].size();
      if (variants > kMaxVariants) break;
      qsizetype shortest = pieces[end].front().bytes.size();
      for (const Piece& q : pieces[end]) shortest = std::min(shortest, q.bytes.size());
      bytes += shortest;
      const bool single = variants == 1;
      const bool strongSingle = single && bytes >= 3, bestStrongSingle = bestSingle && bestBytes >= 3;
      if (strongSingle != bestStrongSingle ? strongSingle : bytes > bestBytes) {
        bestFirst = first;
        bestEnd = end + 1;
        bestBytes = bytes;
        bestSingle = single;
      }
    }
  }
  Anchor anchor;
  if (bestEnd > bestFirst) {
    std::vector<Piece> variants = {Piece{}};
    for (size_t k = bestFirst; k < bestEnd; ++k) {
      std::vector<Piece> next;
      for (const Piece& v : variants)
        for (const Piece& q : pieces[k]) next.push_back({v.bytes + q.bytes, v.masks + q.masks});
      variants = std::move(next);
    }
    for (Piece& v : variants) anchor.patterns.emplace_back(v.bytes, v.masks);
  }
  for (size_t k = 0; k < bestFirst; ++k) anchor.before += rawBytes[k];
  for (size_t k = bestEnd; k < rawBytes.size(); ++k) anchor.after += rawBytes[k];
  return anchor;
}

}  // namespace

// The anchor for files read byte by byte: each character as UTF-8 when
// utf8Forms, and as its byte in the page of byteTable when given
// (stray bytes of the legacy decoding, or every byte of a file read wholly in
// a single-byte page). ASCII characters are their own byte either way; a
// character the page lacks, without UTF-8 forms, has no form and never
// qualifies.
Anchor MakeAnchor(const QString& phrase, bool ignoreCase, bool utf8Forms, const char16_t* byteTable) {
  return AnchorOf(phrase, ignoreCase, [utf8Forms, byteTable](char32_t f, std::vector<QByteArray>& out) {
    char buffer[4];
    if (f < 0x80 || utf8Forms) out.emplace_back(buffer, PutCodePoint(f, buffer) - buffer);
    if (byteTable && f >= 0x80)
      for (int b = 0x80; b < 0x100; ++b)
        if (byteTable[b] == f) out.emplace_back(1, char(b));
  });
}

// The anchor for UTF-16 files: each character as one unit or a pair.
Anchor MakeUtf16Anchor(const QString& phrase, bool ignoreCase, bool bigEndian) {
  return AnchorOf(phrase, ignoreCase, [bigEndian](char32_t f, std::vector<QByteArray>& out) {
    char16_t units[2];
    const int n = f < 0x10000 ? 1 : 2;
    if (n == 1) {
      units[0] = char16_t(f);
    } else {
      units[0] = char16_t(0xD800 + ((f - 0x10000) >> 10));
      units[1] = char16_t(0xDC00 + ((f - 0x10000) & 0x3FF));
    }
    QByteArray bytes;
    for (int k = 0; k < n; ++k) {
      const char hi = char(units[k] >> 8), lo = char(units[k] & 0xFF);
      bytes += bigEndian ? hi : lo;
      bytes += bigEndian ? lo : hi;
    }
    out.push_back(bytes);
  });
}

}  // namespace tessaly::fast
