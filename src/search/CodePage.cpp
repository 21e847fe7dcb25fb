#include "search/CodePage.h"

#include <QStringDecoder>
#include <mutex>

#include "search/Utf8.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#include <emmintrin.h>
#define TESSALY_SSE2 1
#endif

namespace tessaly {

const std::vector<CodePageInfo>& KnownCodePages() {
  static const std::vector<CodePageInfo> pages = {
      {1252, "Windows-1252", "Western European", "windows-1252", false},
      {1250, "Windows-1250", "Central European", "windows-1250", false},
      {1251, "Windows-1251", "Cyrillic", "windows-1251", false},
      {1253, "Windows-1253", "Greek", "windows-1253", false},
      {1254, "Windows-1254", "Turkish", "windows-1254", false},
      {1255, "Windows-1255", "Hebrew", "windows-1255", false},
      {1256, "Windows-1256", "Arabic", "windows-1256", false},
      {1257, "Windows-1257", "Baltic", "windows-1257", false},
      {1258, "Windows-1258", "Vietnamese", "windows-1258", false},
      {874, "Windows-874", "Thai", "windows-874", false},
      {932, "Shift_JIS", "Japanese", "windows-932", true},
      {936, "GBK", "Simplified Chinese", "windows-936", true},
      {949, "Windows-949", "Korean", "windows-949", true},
      {950, "Big5", "Traditional Chinese", "windows-950", true},
  };
  return pages;
}

const CodePageInfo* FindCodePage(int number) {
  for (const CodePageInfo& page : KnownCodePages())
    if (page.number == number) return &page;
  return nullptr;
}

int CodePageByName(QStringView name) {
  for (const CodePageInfo& page : KnownCodePages())
    if (name.compare(QLatin1String(page.name), Qt::CaseInsensitive) == 0) return page.number;
  return kAutomaticCodePage;
}

bool IsMultibyteCodePage(int number) {
  const CodePageInfo* page = FindCodePage(number);
  return page && page->multibyte;
}

int CodePageForLocale(const QLocale& locale) {
  const QLocale::Script script = locale.script();
  if (script == QLocale::CyrillicScript) return 1251;
  switch (locale.language()) {
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
    case QLocale::Albanian:
    // Written in Latin letters, the languages beside Croatian: Windows
    // gives them its Central European page too.
    case QLocale::Bosnian:
    case QLocale::Serbian: return 1250;
    case QLocale::Greek: return 1253;
    case QLocale::Turkish:
    case QLocale::Azerbaijani: return 1254;
    case QLocale::Hebrew: return 1255;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu: return 1256;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian: return 1257;
    case QLocale::Vietnamese: return 1258;
    case QLocale::Thai: return 874;
    case QLocale::Japanese: return 932;
    case QLocale::Chinese: return script == QLocale::TraditionalHanScript ? 950 : 936;
    case QLocale::Korean: return 949;
    default: return kWindows1252;
  }
}

int SystemCodePage() {
#ifdef Q_OS_WIN
  if (const int acp = int(GetACP()); FindCodePage(acp)) return acp;
#endif
  return CodePageForLocale(QLocale::system());
}

int ResolveCodePage(int chosen) { return FindCodePage(chosen) ? chosen : SystemCodePage(); }

namespace {

std::array<char16_t, 256> ComputeSingleByteCharacters(const CodePageInfo& page) {
  std::array<char16_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    QStringDecoder decoder(page.decoderName);
    const char byte = char(b);
    const QString text = decoder.decode(QByteArrayView(&byte, 1));
    char16_t c = text.size() == 1 ? text[0].unicode() : char16_t(QChar::ReplacementCharacter);
    // The byte search relies on these two; the tests hold the decoder to them.
    if (b < 0x80) c = char16_t(b);
    else if (c < 0x80) c = QChar::ReplacementCharacter;
    table[b] = c;
  }
  return table;
}

}  // namespace

const std::array<char16_t, 256>& SingleByteCharacters(int codePage) {
  const std::vector<CodePageInfo>& pages = KnownCodePages();
  static std::vector<std::array<char16_t, 256>> tables(pages.size());
  static std::vector<std::once_flag> computed(pages.size());
  size_t k = 0;
  while (k < pages.size() && !(pages[k].number == codePage && !pages[k].multibyte)) ++k;
  if (k == pages.size()) return SingleByteCharacters(kWindows1252);
  std::call_once(computed[k], [&] { tables[k] = ComputeSingleByteCharacters(pages[k]); });
  return tables[k];
}

namespace {

bool IsLead2(unsigned char b) { return b >= 0xC2 && b <= 0xDF; }

// True when a well-formed sequence of two or more bytes starts at or after
// from in p[0, n).
bool HoldsSequenceFrom(const unsigned char* p, qsizetype n, qsizetype from) {
  qsizetype k = from;
#ifdef TESSALY_SSE2
  // Candidates: a lead byte (C2..F4) followed by a continuation byte.
  const __m128i leadLow = _mm_set1_epi8(char(0xC1)), leadHigh = _mm_set1_epi8(char(0xF5));
  const __m128i contHigh = _mm_set1_epi8(char(0xC0));
  for (; k + 17 <= n; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
    const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, leadLow), _mm_cmplt_epi8(v, leadHigh));
    const __m128i cont = _mm_cmplt_epi8(next, contHigh);
    unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(lead, cont)));
    while (bits) {
      const int j = __builtin_ctz(bits);
      if (Utf8SequenceLength(p + k + j, n - k - j) > 0) return true;
      bits &= bits - 1;
    }
  }
#endif
  for (; k < n; ++k)
    if (p[k] >= 0xC2 && Utf8SequenceLength(p + k, n - k) > 0) return true;
  return false;
}

}  // namespace

Utf8Makeup ClassifyUtf8(const char* chars, qsizetype n) {
  const auto* p = reinterpret_cast<const unsigned char*>(chars);
  bool sequence = false;  // a well-formed sequence of two or more bytes was read
  qsizetype i = 0;        // always the start of a character
  while (i < n) {
#ifdef TESSALY_SSE2
    // Sixteen bytes at once while each is ASCII or one of a two-byte
    // sequence (most text outside ASCII in Europe): a byte at or above 0x80
    // must be a lead C2..DF followed by a continuation byte, or a
    // continuation byte after such a lead. The byte before i ends a
    // character, so it is never a lead that waits for p[i].
    if (i > 0 && i + 17 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i contHigh = _mm_set1_epi8(char(0xC0));
      const __m128i leadLow = _mm_set1_epi8(char(0xC1)), leadHigh = _mm_set1_epi8(char(0xE0));
      auto lead2 = [&](__m128i x) { return _mm_and_si128(_mm_cmpgt_epi8(x, leadLow), _mm_cmplt_epi8(x, leadHigh)); };
      const __m128i high = _mm_cmplt_epi8(v, _mm_setzero_si128());
      const __m128i paired = _mm_or_si128(_mm_and_si128(lead2(v), _mm_cmplt_epi8(next, contHigh)),
                                          _mm_and_si128(_mm_cmplt_epi8(v, contHigh), lead2(prev)));
      if (_mm_movemask_epi8(_mm_andnot_si128(paired, high)) == 0) {
        sequence |= _mm_movemask_epi8(high) != 0;
        i += 16;
        if (IsLead2(p[i - 1])) ++i;  // its continuation byte was checked with it
        continue;
      }
    }
#endif
    // Character by character through the next sixteen bytes.
    const qsizetype stop = std::min(n, i + 16);
    while (i < stop) {
      if (p[i] < 0x80) {
        ++i;
        continue;
      }
      const int len = Utf8SequenceLength(p + i, n - i);
      if (len <= 0) {
        if (sequence) return Utf8Makeup::Mixed;
        // Everything before i is ASCII.
        return HoldsSequenceFrom(p, n, i + 1) ? Utf8Makeup::Mixed : Utf8Makeup::NoSequence;
      }
      sequence = true;
      i += len;
    }
  }
  return Utf8Makeup::Valid;
}

void CopyWithHighBytesInert(char* dst, const char* src, qsizetype n) {
  qsizetype i = 0;
#ifdef TESSALY_SSE2
  const __m128i inert = _mm_set1_epi8(char(0x80));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_min_epu8(v, inert));
  }
#endif
  for (; i < n; ++i) dst[i] = char(std::min<unsigned char>(static_cast<unsigned char>(src[i]), 0x80));
}

bool StartsAsUtf8(QByteArrayView head, qint64 fileSize) {
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  const qsizetype n = head.size();
  const qsizetype end = std::min(n, kUtf8TestBytes);
  qsizetype i = 0;
  while (i < end) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const int len = Utf8SequenceLength(p + i, n - i);
    if (len == 0) return false;
    if (len < 0) return n < fileSize;  // cut off by what is known, not by the end of the file
    i += len;
  }
  return true;
}

}  // namespace tessaly
