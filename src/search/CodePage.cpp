/*
 * Maps Windows code page numbers to Qt decoder names, picks a page from the ANSI page, the locale
 * or a uchardet guess, and judges whether a file's head reads as UTF-8. Every lookup walks the
 * static KnownCodePages table. ResolveCodePage and FallbackCodePage turn a chosen number into a
 * known page, negating it for the per-file choice. SingleByteCharacters builds each single-byte
 * page's byte table lazily under call_once, so search threads can share it. StartsAsUtf8 and
 * MostlyUtf8 both look at the first kUtf8TestBytes: the first strictly, the second by weighing
 * sequences against stray bytes.
 */
#include "search/CodePage.h"

#include <uchardet.h>

#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

#include "search/ByteSearch.h"
#include "search/Utf8.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max below
#endif
#include <windows.h>
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TESSALY_SSE2 1  // and AVX2, chosen at run time
#endif

namespace tessaly {

const std::vector<CodePageInfo>& KnownCodePages() {
  // Built once on first call and never changed afterwards, so the pointers FindCodePage returns
  // and the indexes SingleByteCharacters keys its tables by stay valid.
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

// Matches the shown name, not the decoder name, ignoring case: "windows-1251" gives 1251 and
// "Automatic per file" gives -1; any other text gives kAutomaticCodePage.
int CodePageByName(QStringView name) {
  for (const CodePageInfo& page : KnownCodePages())
    if (name.compare(QLatin1String(page.name), Qt::CaseInsensitive) == 0) return page.number;
  if (name.compare(QLatin1String(kPerFileName), Qt::CaseInsensitive) == 0) return kPerFileCodePage;
  return kAutomaticCodePage;
}

bool IsMultibyteCodePage(int number) {
  const CodePageInfo* page = FindCodePage(number);
  return page && page->multibyte;
}

int CodePageForLocale(const QLocale& locale) {
  // Script is checked before language, so a Cyrillic Serbian locale gives 1251 while a Latin one
  // reaches 1250 below.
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
    // Traditional Han script gives 950; any other script, an unspecified one included, gives 936.
    case QLocale::Chinese: return script == QLocale::TraditionalHanScript ? 950 : 936;
    case QLocale::Korean: return 949;
    default: return kWindows1252;
  }
}

int SystemCodePage() {
#ifdef Q_OS_WIN
  // An ANSI page missing from the table falls back to the locale's page, and every page
  // CodePageForLocale returns is in the table.
  if (const int acp = int(GetACP()); FindCodePage(acp)) return acp;
#endif
  return CodePageForLocale(QLocale::system());
}

int ResolveCodePage(int chosen) {
  // -1 becomes the negated system page, e.g. -1251 on a Cyrillic system, while -1250 keeps 1250.
  // An unknown positive number or 0 becomes the system page.
  if (IsPerFileCodePage(chosen)) return PerFileCodePage(FallbackCodePage(chosen));
  return FindCodePage(chosen) ? chosen : SystemCodePage();
}

int FallbackCodePage(int chosen) {
  // Undoes the per-file negation: -1250 gives 1250, while -1 gives 1, which is unknown, so the
  // system page.
  const int page = IsPerFileCodePage(chosen) ? -chosen : chosen;
  return FindCodePage(page) ? page : SystemCodePage();
}

int CodePageOfDetectedName(QByteArrayView name) {
  static const std::vector<std::pair<const char*, int>> names = {
      {"WINDOWS-1252", 1252}, {"ISO-8859-1", 1252},   {"ISO-8859-15", 1252}, {"WINDOWS-1250", 1250},
      {"ISO-8859-2", 1250},   {"WINDOWS-1251", 1251}, {"WINDOWS-1253", 1253}, {"ISO-8859-7", 1253},
      {"WINDOWS-1254", 1254}, {"ISO-8859-9", 1254},   {"WINDOWS-1255", 1255}, {"ISO-8859-8", 1255},
      {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257}, {"ISO-8859-13", 1257}, {"WINDOWS-1258", 1258},
      {"WINDOWS-874", 874},   {"TIS-620", 874},       {"ISO-8859-11", 874},  {"SHIFT_JIS", 932},
      {"GB18030", 936},       {"GB2312", 936},        {"GBK", 936},          {"EUC-KR", 949},
      {"UHC", 949},           {"BIG5", 950},          {"UTF-8", kUtf8CodePage},
  };
  // The first match wins, ignoring case, so "utf-8" also gives kUtf8CodePage.
  for (const auto& [known, page] : names)
    if (name.compare(QByteArrayView(known), Qt::CaseInsensitive) == 0) return page;
  return 0;
}

int DetectCodePage(QByteArrayView bytes) {
  // A detector of its own per call: the search runs on several threads.
  const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
  // A failed allocation or feeding error returns 0, the same answer as an unsure detector.
  if (!detector || uchardet_handle_data(detector.get(), bytes.data(), size_t(bytes.size())) != 0) return 0;
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());  // "" when unsure
  return name ? CodePageOfDetectedName(QByteArrayView(name)) : 0;
}

namespace {

std::array<char16_t, 256> ComputeSingleByteCharacters(const CodePageInfo& page) {
  std::array<char16_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    // A fresh decoder per byte, so no state from an earlier byte, such as a pending lead byte,
    // carries over.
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
  // Parallel to KnownCodePages by index, with one table and one flag per entry. Multibyte entries
  // are left unused.
  static std::vector<std::array<char16_t, 256>> tables(pages.size());
  static std::vector<std::once_flag> computed(pages.size());
  size_t k = 0;
  while (k < pages.size() && !(pages[k].number == codePage && !pages[k].multibyte)) ++k;
  // Recurses once: 1252 is a single-byte entry, so the second call stops.
  if (k == pages.size()) return SingleByteCharacters(kWindows1252);
  // Concurrent first callers for the same page compute its table once, and all of them see the
  // finished table.
  std::call_once(computed[k], [&] { tables[k] = ComputeSingleByteCharacters(pages[k]); });
  return tables[k];
}

void CopyWithHighBytesInert(char* dst, const char* src, qsizetype n) {
  qsizetype i = 0;
#ifdef TESSALY_SSE2
  const __m128i inert = _mm_set1_epi8(char(0x80));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // An unsigned minimum with 0x80 leaves ASCII unchanged and turns every byte 0x81..0xFF into
    // 0x80. For example, D1 80 becomes 80 80.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_min_epu8(v, inert));
  }
#endif
  // Handles the tail of fewer than 16 bytes, or all n bytes without SSE2, with the same clamp.
  for (; i < n; ++i) dst[i] = char(std::min<unsigned char>(static_cast<unsigned char>(src[i]), 0x80));
}

bool MostlyUtf8(QByteArrayView head) {
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  const qsizetype n = std::min(head.size(), kUtf8TestBytes);
  // A quick answer for a page's own text, exact: every byte C0..FF is the
  // lead of a sequence or a stray, and every sequence holds a continuation
  // byte of its own (within the 3 bytes past n at most). So at least as
  // many sequences as strays needs others <= 2 * sequences <= 2 * conts.
  const HighByteCounts counts = CountHighBytes(head.data(), n);
  const qsizetype reach = std::min(head.size(), n + 3);
  const qsizetype conts = counts.continuations + CountHighBytes(head.data() + n, reach - n).continuations;
  // Rejects from counts alone before the byte loop. For example, 50 others against 10
  // continuations fails, since 50 > 20.
  if (conts == 0 || counts.others > 2 * conts) return false;
  auto cont = [&](qsizetype i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    // May read past n but never past head's end, so a sequence crossing the window is judged on
    // its real bytes.
    return i < head.size() && p[i] >= lo && p[i] <= hi;
  };
  qsizetype sequences = 0, strays = 0;
  for (qsizetype i = 0; i < n;) {
    // Runs of 32 ASCII bytes count neither way.
    if (i + 32 <= n && IsAllAscii(head.data() + i, 32)) {
      i += 32;
      continue;
    }
    const unsigned char b = p[i];
    qsizetype len = 0;
    // C0, C1 and F5..FF leave len 0, as does a lone continuation byte, so they count as strays.
    if (b < 0x80) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = cont(i + 1) ? 2 : 0;
    else if (b >= 0xE0 && b <= 0xEF) {
      // E0 needs A0..BF next and ED needs 80..9F, ruling out overlong forms and surrogates.
      const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
      len = cont(i + 1, lo, hi) && cont(i + 2) ? 3 : 0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      // F0 needs 90..BF to rule out overlong forms; F4 needs 80..8F to stay at or below U+10FFFF.
      const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
      len = cont(i + 1, lo, hi) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    if (len == 0) {
      ++strays;
      // Moves one byte only, so the bytes after a bad lead are judged afresh.
      ++i;
    } else {
      sequences += len > 1;
      i += len;
    }
  }
  // Two sequences and two strays pass; pure ASCII fails, having no sequence.
  return sequences > 0 && strays <= sequences;
}

bool StartsAsUtf8(QByteArrayView head, qint64 fileSize, qsizetype* checked) {
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  const qsizetype n = head.size();
  const qsizetype m = std::min(n, kUtf8TestBytes);
  // A sequence that begins before m and crosses it is judged whole: its
  // lead is among the three bytes before m, after continuation bytes only.
  qsizetype end = m, lead = m;
  // For example, if p[m-1] is E2, then need is 3, giving end = m + 2 and lead = m - 1.
  for (qsizetype k = 1; k <= 3 && k <= m; ++k) {
    const unsigned char b = p[m - k];
    if (b < 0x80) break;
    if (b >= 0xC0) {
      const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      // A lead whose sequence ends by m leaves end at m.
      if (need > k) {
        end = m - k + need;
        lead = m - k;
      }
      break;
    }
  }
  qsizetype good = end;
  bool ok;
  if (end <= n) {
    ok = IsValidUtf8(head.data(), end);
  } else {
    // head ends inside that sequence: so does the file, or it is
    // well-formed as far as it goes.
    good = lead;
    // n < fileSize rejects a sequence cut by the file's own end, which counts as ill-formed.
    ok = n < fileSize && IsValidUtf8(head.data(), lead) && Utf8SequenceLength(p + lead, n - lead) < 0;
  }
  // checked is written only on success, and good then ends on a character boundary.
  if (ok && checked) *checked = good;
  return ok;
}

}  // namespace tessaly
