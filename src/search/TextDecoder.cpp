#include "search/TextDecoder.h"
#include "search/Utf8.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tessaly {

namespace {

// Static libraries (and Debian packages, which are ar archives too) and
// ELF objects: their headers hold binary numbers whose zero bytes can pass
// for UTF-16, while the names and strings a user looks for in them are
// plain bytes.
bool StartsAsObjectCode(QByteArrayView head) {
  return head.startsWith(QByteArrayView("!<arch>\n")) || head.startsWith(QByteArrayView("\x7F" "ELF"));
}

bool LooksLikeUtf16(QByteArrayView head, bool& bigEndian) {
  const qsizetype n = std::min(head.size(), kDetectBytes) & ~qsizetype(1);
  if (n < 2) return false;
  if (!std::memchr(head.data(), 0, size_t(n))) return false;  // the common case, decided at once
  // Eight bytes at a time: a lane of 1 per zero byte, summed in the lanes
  // (at most 255 words before they are added up).
  qsizetype evenZeros = 0, oddZeros = 0, i = 0;
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  while (i + 8 <= n) {
    uint64_t lanes = 0;
    for (int k = 0; k < 255 && i + 8 <= n; ++k, i += 8) {
      uint64_t w;
      std::memcpy(&w, head.data() + i, 8);
      const uint64_t nonZero = (((w & low7) + low7) | w) & ~low7;  // bit 7 of each byte that is not 0
      lanes += (~nonZero & ~low7) >> 7;
    }
    // Lane b holds byte b of each word on a little-endian machine, byte 7 - b on a big-endian one.
    const int odd = std::endian::native == std::endian::little ? 1 : 0;
    for (int b = 0; b < 8; ++b) (b % 2 == odd ? oddZeros : evenZeros) += qsizetype((lanes >> (8 * b)) & 0xFF);
  }
  for (; i < n; i += 2) {
    evenZeros += head[i] == 0;
    oddZeros += head[i + 1] == 0;
  }
  const qsizetype units = n / 2;
  auto mostly = [units](qsizetype zeros) { return zeros * 3 >= units; };
  auto hardly = [units](qsizetype zeros) { return zeros * 50 <= units; };
  if (mostly(oddZeros) && hardly(evenZeros)) { bigEndian = false; return true; }
  if (mostly(evenZeros) && hardly(oddZeros)) { bigEndian = true; return true; }
  return false;
}

void AppendCodePoint(QString& out, char32_t cp) {
  if (cp < 0x10000) {
    out.append(QChar(char16_t(cp)));
  } else {
    const char32_t v = cp - 0x10000;
    out.append(QChar(char16_t(0xD800 + (v >> 10))));
    out.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
  }
}


}  // namespace

DetectedEncoding DetectEncoding(QByteArrayView head, qint64 n, int codePage) {
  auto at = [&](qsizetype i) { return i < head.size() ? uchar(head[i]) : uchar(0); };
  const uchar b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
  const int page = FallbackCodePage(codePage);
  if (n >= 4 && b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0) return {TextEncoding::Utf32LE, 4, page};
  if (n >= 4 && b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF) return {TextEncoding::Utf32BE, 4, page};
  if (n >= 3 && b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) return {TextEncoding::Utf8, 3, page};
  if (n >= 2 && b0 == 0xFF && b1 == 0xFE) return {TextEncoding::Utf16LE, 2, page};
  if (n >= 2 && b0 == 0xFE && b1 == 0xFF) return {TextEncoding::Utf16BE, 2, page};
  bool bigEndian = false;
  if (!StartsAsObjectCode(head) && LooksLikeUtf16(head, bigEndian))
    return {bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE, 0, page};
  qsizetype validUtf8 = 0;
  if (ReadsWholeFiles(codePage) && !StartsAsUtf8(head, n, &validUtf8)) {
    // Per file: a page found for it, or UTF-8 with stray bytes (read as
    // under a single-byte page, the strays in the fallback page or, under a
    // multibyte one, as Windows-1252).
    const int found = IsPerFileCodePage(codePage) ? DetectCodePage(head.first(std::min(head.size(), kUtf8TestHead))) : 0;
    if (found == kUtf8CodePage) return {TextEncoding::Legacy, 0, page};
    if (found) return {TextEncoding::CodePage, 0, found};
    if (IsMultibyteCodePage(page)) return {TextEncoding::CodePage, 0, page};
    // A single-byte page's own text is read wholly in it; UTF-8 with stray
    // bytes as UTF-8, the strays in the page.
    if (!MostlyUtf8(head)) return {TextEncoding::CodePage, 0, page};
  }
  return {TextEncoding::Legacy, 0, page, validUtf8};
}

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Legacy: return "UTF-8/Windows-1252";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf16LE: return "UTF-16LE";
    case TextEncoding::Utf16BE: return "UTF-16BE";
    case TextEncoding::Utf32LE: return "UTF-32LE";
    case TextEncoding::Utf32BE: return "UTF-32BE";
    case TextEncoding::CodePage: return "code page";
  }
  return "?";
}

QString EncodingText(const DetectedEncoding& detected) {
  const CodePageInfo* page = FindCodePage(detected.codePage);
  const QString name = QLatin1String(page ? page->name : "Windows-1252");
  switch (detected.encoding) {
    case TextEncoding::Legacy:
    case TextEncoding::Utf8:
      return QStringLiteral("UTF-8/") + (page && page->multibyte ? QStringLiteral("Windows-1252") : name);
    case TextEncoding::CodePage: return name;
    default: return QString::fromLatin1(EncodingName(detected.encoding));
  }
}

TextDecoder::TextDecoder(TextEncoding encoding, int codePage)
    : encoding_(encoding), bytes_(&SingleByteCharacters(codePage)) {
  if (encoding == TextEncoding::CodePage && IsMultibyteCodePage(codePage))
    multibyte_ = QStringDecoder(FindCodePage(codePage)->decoderName);
}

void TextDecoder::Decode(QByteArrayView block, QString& out, bool last) {
  QByteArray joined;
  if (!pending_.isEmpty()) {
    joined = pending_ + block.toByteArray();
    pending_.clear();
    block = joined;
  }
  switch (encoding_) {
    case TextEncoding::Legacy:
    case TextEncoding::Utf8: DecodeLegacy(block, out, last); break;
    case TextEncoding::Utf16LE: DecodeUtf16(block, out, last, false); break;
    case TextEncoding::Utf16BE: DecodeUtf16(block, out, last, true); break;
    case TextEncoding::Utf32LE: DecodeUtf32(block, out, last, false); break;
    case TextEncoding::Utf32BE: DecodeUtf32(block, out, last, true); break;
    case TextEncoding::CodePage: DecodeCodePage(block, out, last); break;
  }
}

void TextDecoder::DecodeLegacy(QByteArrayView bytes, QString& out, bool last) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  const qsizetype base = out.size();
  out.resize(base + n);  // never more units than bytes
  char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + base;
  char16_t* const start = dst;
  qsizetype i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) { *dst++ = b; ++i; continue; }
    char32_t cp = 0;
    const int len = Utf8SequenceLength(p + i, n - i, cp);
    if (len > 0) {
      if (cp < 0x10000) {
        *dst++ = char16_t(cp);
      } else {
        const char32_t v = cp - 0x10000;
        *dst++ = char16_t(0xD800 + (v >> 10));
        *dst++ = char16_t(0xDC00 + (v & 0x3FF));
      }
      i += len;
    } else if (len < 0 && !last) {
      pending_ = QByteArray(reinterpret_cast<const char*>(p + i), n - i);
      break;
    } else {
      *dst++ = (*bytes_)[b];
      ++i;
    }
  }
  out.resize(base + (dst - start));
}

void TextDecoder::DecodeUtf16(QByteArrayView bytes, QString& out, bool last, bool bigEndian) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype units = bytes.size() / 2;
  const qsizetype base = out.size();
  out.resize(base + units);
  char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + base;
  for (qsizetype u = 0; u < units; ++u) {
    const unsigned char a = p[2 * u], b = p[2 * u + 1];
    dst[u] = bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
  }
  if (bytes.size() % 2) {
    if (last) out.append(QChar(QChar::ReplacementCharacter));
    else pending_ = QByteArray(bytes.data() + bytes.size() - 1, 1);
  }
}

void TextDecoder::DecodeUtf32(QByteArrayView bytes, QString& out, bool last, bool bigEndian) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype units = bytes.size() / 4;
  out.reserve(out.size() + units);
  for (qsizetype u = 0; u < units; ++u) {
    const unsigned char* q = p + 4 * u;
    const char32_t cp = bigEndian ? (char32_t(q[0]) << 24) | (q[1] << 16) | (q[2] << 8) | q[3]
                                  : (char32_t(q[3]) << 24) | (q[2] << 16) | (q[1] << 8) | q[0];
    const bool valid = cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    AppendCodePoint(out, valid ? cp : char32_t(QChar::ReplacementCharacter));
  }
  const qsizetype rest = bytes.size() % 4;
  if (rest) {
    if (last) out.append(QChar(QChar::ReplacementCharacter));
    else pending_ = QByteArray(bytes.data() + bytes.size() - rest, rest);
  }
}

void TextDecoder::DecodeCodePage(QByteArrayView bytes, QString& out, bool last) {
  if (!multibyte_.isValid()) {
    const qsizetype base = out.size();
    out.resize(base + bytes.size());
    char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + base;
    for (const char b : bytes) *dst++ = (*bytes_)[uchar(b)];
    return;
  }
  out += multibyte_.decode(bytes);
  if (last) {
    // QStringDecoder keeps the lead byte of a character cut off by the end
    // of the file to itself. A line feed after it, never part of a
    // character in these pages, makes it give what it holds as the
    // replacement of an invalid sequence; the line feed itself is dropped.
    QString tail = multibyte_.decode(QByteArrayView("\n", 1));
    if (tail.endsWith(u'\n')) tail.chop(1);
    out += tail;
  }
}

QString DecodeBytes(QByteArrayView bytes, TextEncoding encoding, int codePage) {
  QString out;
  TextDecoder(encoding, codePage).Decode(bytes, out, true);
  return out;
}

}  // namespace tessaly
