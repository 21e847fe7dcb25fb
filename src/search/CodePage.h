#pragma once
#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <array>
#include <vector>

// The code page of searched files that have no byte-order mark: the Windows
// ANSI code page of the user's locale, or the user's own choice. How a file
// is read in it: see DetectEncoding and ReadsWholeFiles (TextDecoder.h).
// Every character comes from Qt's QStringDecoder (ICU in Debian's Qt), so
// both search engines and the reader decode alike.
namespace tessaly {

// Windows code page numbers. 0 stands for "automatic": the system's code
// page, as SystemCodePage gives it when a search starts.
inline constexpr int kAutomaticCodePage = 0;
inline constexpr int kWindows1252 = 1252;
// "Automatic (per file)": a file without a mark that is not UTF-8 at its
// start is read wholly in the page DetectCodePage finds for it; when the
// detector is unsure, the file is read as under the fallback page. Chosen
// as kPerFileCodePage (the system's page as fallback); resolved, it is the
// negative of the fallback page (PerFileCodePage), so one number still
// carries a run's whole choice.
inline constexpr int kPerFileCodePage = -1;
inline constexpr int PerFileCodePage(int fallback) { return -fallback; }
inline constexpr bool IsPerFileCodePage(int codePage) { return codePage < 0; }

struct CodePageInfo {
  int number;
  const char* name;         // shown and stored: "Windows-1251", "Shift_JIS"
  const char* script;       // shown beside the name: "Cyrillic"
  const char* decoderName;  // QStringDecoder's name for it
  bool multibyte;
};

// Every code page a file without a mark can be read in, in menu order.
const std::vector<CodePageInfo>& KnownCodePages();
// The entry of a known page; nullptr for any other number.
const CodePageInfo* FindCodePage(int number);
// The page of a stored name (case ignored); kAutomaticCodePage when unknown.
// kPerFileName stands for kPerFileCodePage.
inline constexpr const char* kPerFileName = "Automatic per file";
int CodePageByName(QStringView name);
bool IsMultibyteCodePage(int number);

// The code page Windows uses as ANSI code page for a locale: chosen by its
// script and language; 1252 for Western, English and unknown locales.
int CodePageForLocale(const QLocale& locale);
// The system's code page: on Windows the ANSI code page itself when it is a
// known one; elsewhere the page of Qt's system locale.
int SystemCodePage();
// A chosen page when known; per file, PerFileCodePage of the fallback (the
// system's page unless a known one is given); otherwise (automatic) the
// system's.
int ResolveCodePage(int chosen);
// The page a file is read in when no other is found for it: chosen itself,
// or the fallback of a per-file choice (the system's when unknown).
int FallbackCodePage(int chosen);

// The page a detector (uchardet) finds for the bytes of a file that is not
// UTF-8, mapped to a known page: the Windows page itself, or the Windows
// page of the same script where the detector names an ISO or EUC page that
// the Windows page extends or nearly equals (ISO-8859-1 and -15 as 1252,
// -2 as 1250, -7 as 1253, -8 as 1255, -9 as 1254, -13 as 1257, TIS-620 as
// 874, EUC-KR and UHC as 949, GB2312 and GB18030 as GBK, Shift_JIS as 932).
// kUtf8CodePage when it finds UTF-8 (text with stray bytes); 0 when it is
// unsure or names another encoding (KOI8-R, ISO-8859-5, EUC-JP, ...).
inline constexpr int kUtf8CodePage = 65001;
int DetectCodePage(QByteArrayView bytes);
// The page of a detector's encoding name, as DetectCodePage maps it; 0 for
// any other name.
int CodePageOfDetectedName(QByteArrayView name);

// The character of every byte in a single-byte page, as QStringDecoder gives
// it, computed once per page (thread-safe). ASCII bytes are themselves and
// every other byte a character outside ASCII (U+FFFD where the page leaves
// it undefined). For a multibyte page: Windows-1252's.
const std::array<char16_t, 256>& SingleByteCharacters(int codePage);

// Copies n bytes, every byte above ASCII made 0x80. In a file read in a
// single-byte page, bytes copied this way instead of transcoded can match no
// phrase outside ASCII: 0x80 starts no UTF-8 character, whereas the page's
// text can look like UTF-8 (Cyrillic "СЂ" is D1 80, the UTF-8 of "р").
void CopyWithHighBytesInert(char* dst, const char* src, qsizetype n);

// Bytes at the start of a file without a mark that decide whether it is read
// as UTF-8 or in the code page: the first 64 KiB, plus the bytes that finish
// a sequence begun in them.
inline constexpr qsizetype kUtf8TestBytes = 65536;
inline constexpr qsizetype kUtf8TestHead = kUtf8TestBytes + 3;
// True when every UTF-8 sequence that begins in the first kUtf8TestBytes of
// the file is well-formed. head holds the first bytes of the file, at least
// min(fileSize, kUtf8TestHead) of them; a sequence cut off by the end of the
// file is ill-formed. When true, *checked (if given) is the length of the
// prefix of head found well-formed, a whole number of characters.
bool StartsAsUtf8(QByteArrayView head, qint64 fileSize, qsizetype* checked = nullptr);
// True when the first kUtf8TestBytes of head hold at least as many
// well-formed multibyte UTF-8 sequences as bytes outside any: UTF-8 with a
// few stray bytes, not the text of a single-byte page, whose letters now and
// then happen to make a sequence (most Thai text, a Cyrillic capital before
// "»") but far more often do not.
bool MostlyUtf8(QByteArrayView head);

}  // namespace tessaly
