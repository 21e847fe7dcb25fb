// Files without a mark in the legacy code pages: the page a locale gets, the
// characters of each page, and files of every page searched through every
// strategy of both engines.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <map>
#include <random>

#include "search/CodePage.h"
#include "search/FastSearch.h"
#include "search/Rftsfso.h"
#include "search/ByteSearch.h"
#include "search/TextDecoder.h"
#include "search/Utf8.h"
#include "support/EngineStrategies.h"
#include "support/TestEnv.h"

using namespace tessaly;

namespace {

// text in the code page; every character must exist there.
QByteArray Encode(int codePage, const QString& text) {
  const char* name = FindCodePage(codePage)->decoderName;
  QStringEncoder encoder(name);
  const QByteArray bytes = encoder.encode(text);
  EXPECT_FALSE(encoder.hasError()) << codePage;
  EXPECT_EQ(QStringDecoder(name).decode(bytes), text) << codePage;
  return bytes;
}

// Every strategy gives the reference engine's rows, and those are the
// expected lines (0: the whole-file row).
void ExpectRows(const QByteArray& bytes, const SearchQuery& query, const std::vector<qint64>& expected,
                const std::string& context) {
  QTemporaryDir dir;
  const QString path = test::WriteFile(dir.path(), QStringLiteral("case.txt"), bytes);
  const FileHits reference = ReferenceSearchBytes(bytes, query);
  EXPECT_EQ(reference.lines, expected) << context << " (reference)";
  for (const test::Strategy& s : test::Strategies())
    EXPECT_EQ(s.run(bytes, query, path), reference) << context << ' ' << s.name;
}

// A file of each page holding a phrase in the page's own script on its
// second line, and the locale whose page it is.
struct Sample {
  int codePage;
  const char* locale;
  QString line;
  QString phrase;        // as it stands in line
  QString phraseOtherCase;  // the same, found only when case is ignored
};

std::vector<Sample> Samples() {
  return {
      {1252, "en_US", QStringLiteral("Grüße aus Köln"), QStringLiteral("Köln"), QStringLiteral("KÖLN")},
      // No two letters next to each other make valid UTF-8 in their page
      // (see PairsThatLookLikeUtf8).
      {1250, "pl_PL", QStringLiteral("Zażółć gęślą jaźń"), QStringLiteral("gęślą"), QStringLiteral("GĘŚLĄ")},
      {1251, "ru_RU", QStringLiteral("«Привет», мир"), QStringLiteral("«Привет»"), QStringLiteral("«ПРИВЕТ»")},
      {1253, "el_GR", QStringLiteral("Καλημέρα κόσμε"), QStringLiteral("Καλημέρα"), QStringLiteral("ΚΑΛΗΜΈΡΑ")},
      {1254, "tr_TR", QStringLiteral("Teşekkür ederiz"), QStringLiteral("Teşekkür"), QStringLiteral("TEŞEKKÜR")},
      {1255, "he_IL", QStringLiteral("שלום עולם"), QStringLiteral("שלום"), QString()},
      {1256, "ar_EG", QStringLiteral("مرحبا بالعالم"), QStringLiteral("بالعالم"), QString()},
      {1257, "lt_LT", QStringLiteral("Labas rytas, ąžuolas"), QStringLiteral("ąžuolas"), QStringLiteral("ĄŽUOLAS")},
      {1258, "vi_VN", QStringLiteral("Đơn giá ưu"), QStringLiteral("Đơn giá"), QStringLiteral("đƠN GIÁ")},
      {874, "th_TH", QStringLiteral("ชาวไทย"), QStringLiteral("ไทย"), QString()},
      {932, "ja_JP", QStringLiteral("こんにちは世界"), QStringLiteral("世界"), QString()},
      {936, "zh_CN", QStringLiteral("你好，世界"), QStringLiteral("你好"), QString()},
      {949, "ko_KR", QStringLiteral("안녕하세요 세계"), QStringLiteral("안녕하세요"), QString()},
      {950, "zh_TW", QStringLiteral("您好，世界"), QStringLiteral("您好"), QString()},
  };
}

QByteArray SampleFile(const Sample& s) {
  return "first line\r\n" + Encode(s.codePage, s.line) + "\nlast line\n";
}

// The sample found through every strategy with query's code page.
void ExpectSampleFound(const Sample& s, int codePage, const std::string& context) {
  const QByteArray bytes = SampleFile(s);
  ExpectRows(bytes, {s.phrase, true, true, codePage}, {2}, context + " match case");
  ExpectRows(bytes, {s.phrase + QStringLiteral("\nlast"), true, false, codePage}, {2, 3}, context + " two phrases");
  ExpectRows(bytes, {s.line + QStringLiteral("\nlast"), false, true, codePage}, {0}, context + " whole file");
  if (!s.phraseOtherCase.isEmpty())
    ExpectRows(bytes, {s.phraseOtherCase, true, false, codePage}, {2}, context + " other case");
}

const char* const kChildCodePage = "TESSALY_EXPECT_CODE_PAGE";

}  // namespace

TEST(CodePageLocale, WindowsAnsiCodePageOfEveryLocale) {
  const std::vector<std::pair<const char*, int>> table = {
      {"C", 1252},          {"en_US", 1252},      {"en_GB", 1252},  {"de_DE", 1252},     {"fr_FR", 1252},
      {"pt_BR", 1252},      {"ka_GE", 1252},      {"pl_PL", 1250},  {"cs_CZ", 1250},     {"sk_SK", 1250},
      {"hu_HU", 1250},      {"sl_SI", 1250},      {"hr_HR", 1250},  {"ro_RO", 1250},     {"sq_AL", 1250},
      {"sr_Latn_RS", 1250}, {"bs_BA", 1250},      {"ru_RU", 1251},  {"uk_UA", 1251},     {"be_BY", 1251},
      {"bg_BG", 1251},      {"sr_RS", 1251},      {"mk_MK", 1251},  {"kk_KZ", 1251},     {"az_Cyrl_AZ", 1251},
      {"mn_MN", 1251},      {"el_GR", 1253},      {"tr_TR", 1254},  {"az_AZ", 1254},     {"he_IL", 1255},
      {"ar_EG", 1256},      {"ar_SA", 1256},      {"fa_IR", 1256},  {"ur_PK", 1256},     {"et_EE", 1257},
      {"lv_LV", 1257},      {"lt_LT", 1257},      {"vi_VN", 1258},  {"th_TH", 874},      {"ja_JP", 932},
      {"zh_CN", 936},       {"zh_SG", 936},       {"ko_KR", 949},   {"zh_TW", 950},      {"zh_HK", 950},
  };
  for (const auto& [name, page] : table)
    EXPECT_EQ(CodePageForLocale(QLocale(QString::fromLatin1(name))), page) << name;
  for (const Sample& s : Samples())
    EXPECT_EQ(CodePageForLocale(QLocale(QString::fromLatin1(s.locale))), s.codePage) << s.locale;
}

TEST(CodePageLocale, StoredNamesAndAutomatic) {
  for (const CodePageInfo& page : KnownCodePages()) {
    EXPECT_EQ(CodePageByName(QString::fromLatin1(page.name)), page.number);
    EXPECT_EQ(CodePageByName(QString::fromLatin1(page.name).toUpper()), page.number);
    EXPECT_EQ(ResolveCodePage(page.number), page.number);
    EXPECT_TRUE(QStringDecoder(page.decoderName).isValid()) << page.name;
  }
  for (const char* unknown : {"", "Automatic", "Klingon", "1251", "windows-1251 ", "UTF-8"})
    EXPECT_EQ(CodePageByName(QString::fromLatin1(unknown)), kAutomaticCodePage) << unknown;
  // The test process runs under the "C" locale (FixLocale).
  EXPECT_EQ(SystemCodePage(), kWindows1252);
  EXPECT_EQ(ResolveCodePage(kAutomaticCodePage), kWindows1252);
  EXPECT_EQ(ResolveCodePage(65001), kWindows1252);
}

// Runs in a process of its own that EachLocaleReadsItsOwnScript starts with
// the locale in the environment, as a user's session would have it.
TEST(CodePageLocale, ChildSearchesUnderItsLocale) {
  if (!qEnvironmentVariableIsSet(kChildCodePage)) GTEST_SKIP() << "runs only when started by a locale test";
  const int expected = qEnvironmentVariableIntValue(kChildCodePage);
  ASSERT_EQ(SystemCodePage(), expected) << qPrintable(QLocale::system().name());
  for (const Sample& s : Samples()) {
    if (s.codePage == expected) ExpectSampleFound(s, kAutomaticCodePage, "automatic");
    if (expected == kWindows1252 && s.codePage == 1251)  // an English user's search as before
      ExpectRows(SampleFile(s), {s.phrase, true, false}, {}, "1251 file under 1252");
  }
}

TEST(CodePageLocale, EachLocaleReadsItsOwnScript) {
  std::vector<std::pair<QString, int>> runs;
  for (const Sample& s : Samples()) runs.emplace_back(QString::fromLatin1(s.locale) + QStringLiteral(".UTF-8"), s.codePage);
  for (const auto& [lang, page] : runs) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(test::kTestLangVariable), lang);
    env.insert(QString::fromLatin1(kChildCodePage), QString::number(page));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CodePageLocale.ChildSearchesUnderItsLocale")});
    ASSERT_TRUE(child.waitForFinished(120000)) << qPrintable(lang);
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(lang) << '\n' << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << qPrintable(lang) << '\n'
                                                                          << qPrintable(output);
  }
}

TEST(CodePageSearch, EveryPageFindsItsScriptAndWindows1252DoesNot) {
  for (const Sample& s : Samples()) {
    const std::string name = std::to_string(s.codePage);
    ExpectSampleFound(s, s.codePage, name);
    if (s.codePage != kWindows1252)
      ExpectRows(SampleFile(s), {s.phrase, true, false, kWindows1252}, {}, name + " under 1252");
  }
}

TEST(CodePageSearch, Windows1254DottedCapitalIHoldsI) {
  // Its byte DD is U+0130, which lower-cases to "i" and a combining dot: an
  // ASCII phrase with an 'i' is found in it when case is ignored.
  const QByteArray bytes = "none\n" + Encode(1254, QStringLiteral("İSTANBUL xİ")) + "\nistanbul";
  ExpectRows(bytes, {QStringLiteral("xi"), true, false, 1254}, {2}, "xi");
  ExpectRows(bytes, {QStringLiteral("ISTANBUL"), true, false, 1254}, {3}, "ISTANBUL");
  ExpectRows(bytes, {QStringLiteral("i\u0307stanbul"), true, false, 1254}, {2}, "dotted");
  ExpectRows(bytes, {QStringLiteral("xi"), false, false, 1254}, {0}, "whole file");
}

TEST(CodePageSearch, TrailBytesThatLookLikeAscii) {
  // Double-byte characters whose second byte is "\" or "|", at line ends and
  // beside real ones, and a lead byte cut off by a line break.
  struct Page {
    int codePage;
    QString backslashTrails, pipeTrails;
  };
  const std::vector<Page> pages = {
      {932, QStringLiteral("ソ予表"), QStringLiteral("ポ倒")},
      {950, QStringLiteral("么佢俞"), QStringLiteral("ㄍ咽")},
      {936, QStringLiteral("乗俓"), QStringLiteral("亅倈")},
  };
  for (const Page& p : pages) {
    const QString tail = p.backslashTrails.right(1);
    for (const QChar c : p.backslashTrails) ASSERT_EQ(Encode(p.codePage, c).back(), '\\') << p.codePage;
    for (const QChar c : p.pipeTrails) ASSERT_EQ(Encode(p.codePage, c).back(), '|') << p.codePage;
    const QByteArray bytes = Encode(p.codePage, QStringLiteral("C:\\dir|x\r\n") + p.backslashTrails + p.pipeTrails +
                                                     QStringLiteral("\n") + tail + QStringLiteral("\r") + tail +
                                                     QStringLiteral("\\\r\n")) +
                             "\x81\nend\n";
    const std::string name = std::to_string(p.codePage);
    ExpectRows(bytes, {QStringLiteral("\\"), true, true, p.codePage}, {1, 4}, name + " backslash");
    ExpectRows(bytes, {QStringLiteral("|"), true, true, p.codePage}, {1}, name + " pipe");
    ExpectRows(bytes, {tail, true, true, p.codePage}, {2, 3, 4}, name + " trail character");
    ExpectRows(bytes, {p.pipeTrails + QStringLiteral("\n") + QStringLiteral("END"), true, false, p.codePage},
               {2, 6}, name + " two phrases");
    ExpectRows(bytes, {tail + QStringLiteral("\n") + tail + QStringLiteral("\\"), false, true, p.codePage}, {0},
               name + " across a break");
    ExpectRows(bytes, {QStringLiteral("\\\n"), false, true, p.codePage}, {0}, name + " backslash at a line end");
    ExpectRows(bytes, {QStringLiteral("|\n"), false, true, p.codePage}, {}, name + " pipe at a line end");
  }
}

TEST(CodePageSearch, MultibyteFileDecidedByItsFirst64KiB) {
  const QByteArray sixteen("0123456789abcde\n");
  const QByteArray ascii = sixteen.repeated(4096);  // 64 KiB, 4096 lines
  const QByteArray japanese = Encode(932, QStringLiteral("表示"));
  struct Case {
    std::string name;
    QByteArray bytes;
    std::vector<qint64> japaneseRows, tailRows;
  };
  const std::vector<Case> cases = {
      // The first 64 KiB are ASCII: read as UTF-8, other bytes as Windows-1252.
      {"AsciiThen932", ascii + japanese + " tail\n", {}, {4097}},
      // The lead byte of a double-byte character is the 65,536th byte.
      {"932AtTheLastByte", ascii.chopped(1) + japanese + " tail\n", {4096}, {4096}},
      // A UTF-8 character that crosses the 64 KiB line is still UTF-8.
      {"Utf8AcrossTheLine", ascii.chopped(1) + "\xC3\xA9\n" + japanese + " tail\n", {}, {4097}},
      {"BrokenUtf8AcrossTheLine", ascii.chopped(1) + "\xC3(\n" + japanese + " tail\n", {4097}, {4097}},
      {"Short932File", japanese + " tail", {1}, {1}},
  };
  for (const Case& c : cases) {
    ExpectRows(c.bytes, {QStringLiteral("表示"), true, false, 932}, c.japaneseRows, c.name + " japanese");
    ExpectRows(c.bytes, {QStringLiteral("TAIL"), true, false, 932}, c.tailRows, c.name + " tail");
    ExpectRows(c.bytes, {QStringLiteral("表示 tail"), false, true, 932},
               c.japaneseRows.empty() ? std::vector<qint64>{} : std::vector<qint64>{0}, c.name + " whole file");
  }
}

TEST(CodePageBytes, EverySingleByteAsTheDecoderGivesIt) {
  // The fast engine reads stray bytes through these tables: each must be the
  // decoder's own character, ASCII bytes themselves and no other byte ASCII.
  for (const CodePageInfo& page : KnownCodePages()) {
    const auto& table = SingleByteCharacters(page.number);
    if (page.multibyte) {
      EXPECT_EQ(&table, &SingleByteCharacters(kWindows1252)) << page.name;
      continue;
    }
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
      all.append(char(b));
      const char byte = char(b);
      const QString alone = QStringDecoder(page.decoderName).decode(QByteArrayView(&byte, 1));
      ASSERT_EQ(alone.size(), 1) << page.name << ' ' << b;
      EXPECT_EQ(table[b], alone[0].unicode()) << page.name << ' ' << b;
      if (b < 0x80) EXPECT_EQ(table[b], char16_t(b)) << page.name << ' ' << b;
      else EXPECT_GE(table[b], 0x80) << page.name << ' ' << b;
    }
    EXPECT_EQ(DecodeBytes(all.sliced(0x80), TextEncoding::CodePage, page.number),
              QStringDecoder(page.decoderName).decode(all.sliced(0x80)))
        << page.name;
  }
  // Windows-1252 keeps its five undefined bytes as the C1 controls.
  EXPECT_EQ(DecodeBytes("\x80\x81\x8D\x8F\x90\x9D\x9F", TextEncoding::Legacy, kWindows1252),
            QStringLiteral("\u20ac\u0081\u008d\u008f\u0090\u009d\u0178"));
}

TEST(CodePageBytes, MultibyteDecodingInBlocksEqualsWhole) {
  std::mt19937 rng(14);
  for (const int page : {932, 936, 949, 950}) {
    for (int round = 0; round < 200; ++round) {
      QByteArray bytes;
      const int n = int(rng() % 200);
      for (int i = 0; i < n; ++i) bytes.append(char(rng() % 4 ? 0x40 + rng() % 0xC0 : rng() % 0x80));
      const QString whole = DecodeBytes(bytes, TextEncoding::CodePage, page);
      TextDecoder decoder(TextEncoding::CodePage, page);
      QString streamed;
      for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype step = std::min<qsizetype>(bytes.size() - at, 1 + rng() % 5);
        decoder.Decode(QByteArrayView(bytes).sliced(at, step), streamed, false);
        at += step;
      }
      decoder.Decode(QByteArrayView(), streamed, true);
      ASSERT_EQ(streamed, whole) << page << ' ' << bytes.toHex().constData();
    }
    // A lead byte cut off by the end of the file is not lost.
    const QString cut = DecodeBytes("ab\x81", TextEncoding::CodePage, page);
    EXPECT_EQ(cut.size(), 3) << page;
    EXPECT_TRUE(cut.endsWith(QChar(QChar::ReplacementCharacter)) || cut.endsWith(QChar(0x1A))) << page;
  }
}

TEST(CodePageBytes, ValidUtf8AsThePlainLoopHasIt) {
  // The start test's check, on texts long enough for the vector steps, with sequences of
  // every length, stray bytes and sequences cut off by the end.
  const std::vector<QByteArray> pieces = {"a", "bc ", "\n", "\xD0\x9F", "\xD1\x80", "\xC3\xA9", "\xE2\x80\x94",
                                          "\xF0\x9F\x98\x80", "\xEF", "\xF0", "\xB8", "\xC0", "\xC3", "\xE2\x80",
                                          "\xED\xA0\x80", "\xDF", "\x80"};
  std::mt19937 rng(1251);
  for (int round = 0; round < 6000; ++round) {
    QByteArray b;
    const int n = int(rng() % (round % 5 ? 40 : 300));
    // A third ASCII and two-byte sequences only (Cyrillic text), a third
    // well-formed with longer sequences, a third anything; now and then one
    // byte changed.
    const size_t alphabet = round % 3 == 0 ? 6 : round % 3 == 1 ? 8 : pieces.size();
    for (int i = 0; i < n; ++i) b += pieces[rng() % alphabet];
    if (!b.isEmpty() && rng() % 4 == 0) b[rng() % b.size()] = char(rng());
    ASSERT_EQ(IsValidUtf8(b.constData(), b.size()), IsValidUtf8Plain(b.constData(), b.size())) << b.toHex().constData();
  }
}

namespace {

// The rule as a plain walk: well-formed multibyte sequences against bytes
// outside any, among sequences begun in the first kUtf8TestBytes.
bool MostlyUtf8Walk(const QByteArray& head) {
  const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
  const qsizetype n = std::min<qsizetype>(head.size(), kUtf8TestBytes);
  qsizetype sequences = 0, strays = 0;
  for (qsizetype i = 0; i < n;) {
    const int len = p[i] < 0x80 ? 1 : std::max(0, Utf8SequenceLength(p + i, head.size() - i));
    strays += len == 0;
    sequences += len > 1;
    i += std::max(len, 1);
  }
  return sequences > 0 && strays <= sequences;
}

}  // namespace

TEST(CodePageBytes, MostlyUtf8AsThePlainWalkHasIt) {
  // Texts near the balance of sequences and strays, of every mix, a few
  // reaching past the first 64 KiB with a sequence across its end.
  const std::vector<QByteArray> pieces = {"a", " ", "\xD0\x9F", "\xE2\x80\x94", "\xF0\x9F\x98\x80", "\xC0",
                                          "\xE0", "\xFF", "\x80", "\xB8", "\xC3", "\xE2\x80", "\xED\xA0\x80",
                                          "0123456789abcdef"};
  std::mt19937 rng(866);
  for (int round = 0; round < 4000; ++round) {
    QByteArray b;
    const bool wide = round % 200 == 0;
    const int n = wide ? 40000 : int(rng() % 120);
    const size_t alphabet = 3 + rng() % (pieces.size() - 2);
    for (int i = 0; i < n; ++i) b += pieces[rng() % alphabet];
    if (wide) b.insert(kUtf8TestBytes - 1 - int(rng() % 3), "\xF0\x9F\x98\x80");
    ASSERT_EQ(MostlyUtf8(b), MostlyUtf8Walk(b)) << round << ' ' << b.left(300).toHex().constData();
  }
  EXPECT_TRUE(MostlyUtf8("\xD0\x9F\xC0"));
  EXPECT_FALSE(MostlyUtf8("\xD0\x9F\xC0\xC0"));
  EXPECT_FALSE(MostlyUtf8(QByteArray(100, 'a')));
}

TEST(CodePageBytes, StartsAsUtf8) {
  const QByteArray ascii(kUtf8TestBytes, 'a');
  EXPECT_TRUE(StartsAsUtf8(ascii, ascii.size()));
  EXPECT_TRUE(StartsAsUtf8(ascii + "\xFF", ascii.size() + 1));  // after the first 64 KiB
  EXPECT_FALSE(StartsAsUtf8(ascii.chopped(1) + "\xFF", ascii.size()));
  EXPECT_TRUE(StartsAsUtf8(ascii.chopped(1) + "\xE2\x80\x94", ascii.size() + 2));
  EXPECT_FALSE(StartsAsUtf8(ascii.chopped(1) + "\xE2\x80", ascii.size() + 1));  // cut off by the end
  EXPECT_FALSE(StartsAsUtf8(ascii.chopped(1) + "\xE2\x80(", ascii.size() + 2));
  EXPECT_FALSE(StartsAsUtf8("ab\xC3", 3));
  EXPECT_TRUE(StartsAsUtf8("", 0));
}

namespace {

// Random files of a code page that mix its own text, UTF-8, stray bytes and
// every kind of line break, with phrases taken from their text.
class PageTextMaker {
 public:
  PageTextMaker(int codePage, uint32_t seed) : codePage_(codePage), rng_(seed) {
    const std::map<int, QString> scripts = {
        {1251, QStringLiteral("Привет мир ПРИВЕТ ёЁ ъЪ «»—")}, {1253, QStringLiteral("Καλημέρα ΣΑΣ σας ς ΐ")},
        {1254, QStringLiteral("Teşekkür İSTANBUL ığĞ Kelvin")}, {1250, QStringLiteral("Zażółć GĘŚLĄ jaźń")},
        {932, QStringLiteral("こんにちは世界ソ予表ポ倒ｱｲｳ")},  {950, QStringLiteral("您好世界么佢俞ㄍ咽")},
        {949, QStringLiteral("안녕하세요 세계 韓國")},          {874, QStringLiteral("สวัสดีชาวไทย")},
        {1256, QStringLiteral("مرحبا بزرگ پ")},
    };
    for (const QChar c : scripts.at(codePage)) native_.push_back(c);
  }
  uint32_t Next(uint32_t n) { return rng_() % n; }

  QByteArray File(int pieces) {
    QByteArray out;
    // Now and then a start of 64 KiB of UTF-8: read as UTF-8, its stray
    // bytes later as characters of the page.
    if (Next(12) == 0) out = QStringLiteral("Kelvin \u212a Grüße ПРИВЕТ\r\n").toUtf8().repeated(2500);
    for (int i = 0; i < pieces; ++i) {
      const uint32_t r = Next(100);
      if (r < 40) {
        QString word;
        for (int k = 1 + int(Next(4)); k > 0; --k) word += native_[Next(uint32_t(native_.size()))];
        out += Encode(codePage_, word);
      } else if (r < 60) {
        static const char* const ascii[] = {"abc", "K", "i", "x", " ", "\\", "|", "a\\b"};
        out += ascii[Next(std::size(ascii))];
      } else if (r < 75) {
        static const char* const breaks[] = {"\r\n", "\n", "\r", "\r\r\n"};
        out += breaks[Next(std::size(breaks))];
      } else if (r < 85) {
        out += QString(native_[Next(uint32_t(native_.size()))]).toUtf8();  // the script in UTF-8
      } else if (r < 95) {
        out += char(0x80 + Next(0x80));  // a stray byte
      } else {
        out += "\xE2\x84\xAA";  // KELVIN SIGN in UTF-8
      }
    }
    return out;
  }

  QString Phrase(const QString& text) {
    if (text.isEmpty() || Next(8) == 0) return QStringLiteral("abc");
    QString phrase = text.mid(Next(uint32_t(text.size())), 1 + Next(6));
    if (Next(3) == 0) phrase = phrase.toUpper();
    return phrase;
  }

 private:
  int codePage_;
  std::mt19937 rng_;
  std::vector<QChar> native_;
};

}  // namespace

TEST(CodePageSearch, RandomFilesGiveTheReferenceRows) {
  for (const int page : {1251, 1253, 1254, 1250, 874, 1256, 932, 950, 949}) {
    PageTextMaker maker(page, 20240614 + page);
    for (int round = 0; round < 150; ++round) {
      const int pieces = maker.Next(8) == 0 ? 800 + int(maker.Next(1500)) : int(maker.Next(40));
      const QByteArray bytes = maker.File(pieces);
      const QString text = TextFromBytes(bytes, nullptr, page);
      QString searchText = maker.Phrase(text);
      if (maker.Next(4) == 0) searchText += QLatin1Char('\n') + maker.Phrase(text);
      for (const bool lineMode : {true, false}) {
        for (const bool matchCase : {true, false}) {
          const SearchQuery query{searchText, lineMode, matchCase, page};
          const FileHits expected = ReferenceSearchBytes(bytes, query);
          const std::string context = std::to_string(page) + " round " + std::to_string(round) + " [" +
                                      searchText.toStdString() + "] " + std::to_string(lineMode) +
                                      std::to_string(matchCase);
          ASSERT_EQ(FileSearcher(query).SearchBytes(bytes), expected) << context << ' ' << bytes.toHex().constData();
          const qsizetype view = 1 + maker.Next(50);
          ASSERT_EQ(FileSearcher(query, 4096, view).SearchBytes(bytes), expected) << context << " view " << view;
          // Blocks big enough to be transcoded only near the phrases' anchors.
          const qsizetype large = 300 + maker.Next(3000);
          ASSERT_EQ(FileSearcher(query, 4096, large).SearchBytes(bytes), expected) << context << " view " << large;
        }
      }
    }
  }
}

TEST(CodePageSearch, UnderASingleBytePageStrayBytesAreThePages) {
  // Under every single-byte page a file without a mark is read as under
  // Windows-1252: valid UTF-8 as UTF-8, every other byte as the page's
  // character, so a UTF-8 file with one stray byte keeps its hits, wherever
  // the byte stands. Under a multibyte page a file that does not start as
  // UTF-8 is read wholly in the page; one that does has stray bytes as
  // Windows-1252.
  const QByteArray utf8 = QStringLiteral("Привет\nΚαλημέρα ąžuolas\n").toUtf8();
  const QByteArray late = QByteArray(kUtf8TestBytes, 'x') + "\n";
  for (const CodePageInfo& page : KnownCodePages()) {
    const std::string name = page.name;
    const QString a0 = QString(QChar(SingleByteCharacters(page.number)[0xA0]));  // stray byte A0
    for (const bool early : {true, false}) {
      const QByteArray bytes = (early ? QByteArray() : late) + "ok \xA0 x\n" + utf8;
      const qint64 first = early ? 1 : 2;
      const std::vector<qint64> utf8Rows =
          page.multibyte && early ? std::vector<qint64>{} : std::vector<qint64>{first + 1, first + 2, first + 2};
      const SearchQuery query{QStringLiteral("привет\nκαλημέρα\nĄŽUOLAS"), true, false, page.number};
      ExpectRows(bytes, query, utf8Rows, name + (early ? " early" : " late") + " utf-8");
      if (!page.multibyte)
        ExpectRows(bytes, {QStringLiteral("ok ") + a0 + QStringLiteral(" x"), true, true, page.number}, {first},
                   name + " stray byte");
    }
  }
  // The stray byte is read in the page, never as Windows-1252: C0 is Cyrillic "А" in 1251, "À" in 1252, "Ŕ" in 1250.
  const QByteArray mixed = QStringLiteral("Привет ").toUtf8() + "\xC0\n";
  ExpectRows(mixed, {QStringLiteral("привет \u0430"), true, false, 1251}, {1}, "1251 stray");
  ExpectRows(mixed, {QStringLiteral("привет à"), true, false, kWindows1252}, {1}, "1252 stray");
  ExpectRows(mixed, {QStringLiteral("привет ŕ"), true, false, 1250}, {1}, "1250 stray");
  ExpectRows(mixed, {QStringLiteral("привет"), true, false, 936}, {}, "936 whole file");
}

TEST(CodePageSearch, PairsThatLookLikeUtf8) {
  // Letters of a single-byte page that together make a valid UTF-8 sequence
  // ("С»" in 1251 is D1 BB, the UTF-8 of "ѻ"; most Thai text holds such
  // pairs) do not make a file of the page UTF-8: it has more bytes outside
  // any sequence than sequences, so it is read wholly in the page.
  const std::vector<std::pair<int, QString>> samples = {
      {1251, QStringLiteral("«ТАСС»")},
      {874, QStringLiteral("สดใส รถ อก ร้านค้า")},
  };
  for (const auto& [page, text] : samples)
    ExpectRows(Encode(page, text + QStringLiteral("\n")), {text, true, true, page}, {1},
               "page " + std::to_string(page));
  // UTF-8 with a stray byte of the page stays UTF-8, the stray in the page.
  const QByteArray mixed = QStringLiteral("Привет «мир»\n").toUtf8() + Encode(1251, QStringLiteral("жук")) + "\n";
  ExpectRows(mixed, {QStringLiteral("привет\nЖУК"), true, false, 1251}, {1, 2}, "UTF-8 with strays");
}

TEST(CodePageSearch, FileThatStartsAsUtf8IsReadAsAlways) {
  // Under any page, a file whose first 64 KiB are UTF-8 is read as UTF-8,
  // a later stray byte as its character in the page (Windows-1252 under a
  // multibyte page).
  const QByteArray bytes = QStringLiteral("Привет\n").toUtf8() + QByteArray(kUtf8TestBytes, 'x') + "\n" +
                           Encode(1251, QStringLiteral("мир")) + "\n" + Encode(kWindows1252, QStringLiteral("café"));
  for (const int page : {kWindows1252, 932})
    ExpectRows(bytes, {QStringLiteral("привет\nМИР\nCAFÉ"), true, false, page}, {1, 4},
               "page " + std::to_string(page));
  ExpectRows(bytes, {QStringLiteral("привет\nМИР\nCAFÉ"), true, false, 1251}, {1, 3}, "page 1251");
  // A file that does not start as UTF-8 but is mostly UTF-8: a single-byte
  // page mixes byte by byte; a multibyte page reads the whole file in the
  // page. Mostly the page's own text: read wholly in the page.
  const QByteArray mixed("caf\xE9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xB3\xF3" "d\x9F");
  ExpectRows(mixed, {QStringLiteral("café été été"), true, true, kWindows1252}, {1}, "1252 mixed");
  ExpectRows(mixed, {QStringLiteral("café été été łódź"), true, true, 1250}, {1}, "1250 mixed");
  ExpectRows(mixed, {QStringLiteral("été"), true, true, 932}, {}, "932 whole file");
  const QByteArray legacy("caf\xE9 \xC3\xA9t\xC3\xA9 \xB3\xF3" "d\x9F");
  ExpectRows(legacy, {QStringLiteral("café Ă©tĂ© łódź"), true, true, 1250}, {1}, "1250 whole file");
}

namespace {

// A paragraph of each page's script, long enough for the detector.
struct Paragraph {
  int codePage;
  QString text;
  QString phrase;
};

std::vector<Paragraph> Paragraphs() {
  return {
      {1251, QStringLiteral("«ТАСС»: Привет, мир! Съешь же ещё этих мягких французских булок, да выпей чаю."),
       QStringLiteral("«ТАСС»")},
      {1252, QStringLiteral("Grüße aus Köln. Ça va très bien; der Bär läuft über die Straße, naïve crème brûlée."),
       QStringLiteral("Köln")},
      {1250, QStringLiteral("ZAŻÓŁĆ GĘŚLĄ JAŹŃ. Příliš žluťoučký kůň úpěl ďábelské ódy. Árvíztűrő tükörfúrógép."),
       QStringLiteral("GĘŚLĄ")},
      {1253, QStringLiteral("Καλημέρα κόσμε, ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Γαζέες και μυρτιές δεν θα βρω."),
       QStringLiteral("ψυχοφθόρα")},
      {1254, QStringLiteral("Teşekkür ederiz. Pijamalı hasta yağız şoföre çabucak güvendi. İstanbul'da güzel."),
       QStringLiteral("şoföre")},
      {1255, QStringLiteral("שלום עולם. דג סקרן שט בים מאוכזב ולפתע מצא חברה. זהו טקסט לדוגמה בעברית."),
       QStringLiteral("מאוכזב")},
      {1256, QStringLiteral("مرحبا بالعالم. هذا نص تجريبي باللغة العربية لاختبار الترميز بزرگ."),
       QStringLiteral("بزرگ")},
      {1257, QStringLiteral("Labas rytas, ąžuolas. Įlinkdama fechtuotojo špaga sublykčiojusi pragręžė apvalų arbūzą."),
       QStringLiteral("pragręžė")},
      {874, QStringLiteral("สวัสดีชาวโลก เป็นมนุษย์สุดประเสริฐเลิศคุณค่า กว่าบรรดาฝูงสัตว์เดรัจฉาน"),
       QStringLiteral("สวัสดี")},
      {932, QStringLiteral("こんにちは世界。いろはにほへと ちりぬるを わかよたれそ つねならむ。日本語のテキストです。"),
       QStringLiteral("日本語")},
      {936, QStringLiteral("你好，世界。这是一个用于测试编码检测的简体中文文本。我能吞下玻璃而不伤身体。"),
       QStringLiteral("玻璃")},
      {950, QStringLiteral("您好，世界。這是一個用於測試編碼檢測的繁體中文文本。我能吞下玻璃而不傷身體。"),
       QStringLiteral("繁體")},
      {949, QStringLiteral("안녕하세요 세계. 이것은 인코딩 감지를 위한 한국어 텍스트입니다. 다람쥐 헌 쳇바퀴에 타고파."),
       QStringLiteral("다람쥐")},
  };
}

QByteArray ParagraphFile(const Paragraph& p) {
  return "first line\r\n" + Encode(p.codePage, (p.text + QLatin1Char('\n')).repeated(3)) + "last line\n";
}

}  // namespace

TEST(CodePagePerFile, DetectorNamesMappedToKnownPages) {
  const std::vector<std::pair<const char*, int>> names = {
      {"WINDOWS-1251", 1251}, {"windows-1252", 1252}, {"ISO-8859-1", 1252}, {"ISO-8859-2", 1250},
      {"ISO-8859-7", 1253},   {"ISO-8859-9", 1254},   {"ISO-8859-13", 1257}, {"TIS-620", 874},
      {"SHIFT_JIS", 932},     {"GB18030", 936},       {"BIG5", 950},         {"UHC", 949},
      {"EUC-KR", 949},        {"", 0},                {"UTF-8", kUtf8CodePage},          {"KOI8-R", 0},
      {"ISO-8859-5", 0},      {"IBM866", 0},          {"EUC-JP", 0},         {"ASCII", 0}};
  for (const auto& [name, page] : names) EXPECT_EQ(CodePageOfDetectedName(name), page) << name;
  for (const Paragraph& p : Paragraphs())
    EXPECT_EQ(DetectCodePage(Encode(p.codePage, p.text.repeated(3))), p.codePage) << p.codePage;
  const QByteArray koi8 = QStringEncoder("KOI8-R").encode(Paragraphs()[0].text.repeated(3));
  EXPECT_EQ(DetectCodePage(koi8), 0);
  EXPECT_EQ(DetectCodePage("\x01\x02\x03"), 0);

  EXPECT_EQ(CodePageByName(QString::fromLatin1(kPerFileName)), kPerFileCodePage);
  EXPECT_EQ(CodePageByName(u"automatic PER FILE"), kPerFileCodePage);
  // The tests run under the "C" locale: the fallback is Windows-1252.
  EXPECT_EQ(ResolveCodePage(kPerFileCodePage), PerFileCodePage(kWindows1252));
  EXPECT_EQ(ResolveCodePage(PerFileCodePage(1251)), PerFileCodePage(1251));
  EXPECT_EQ(FallbackCodePage(PerFileCodePage(1251)), 1251);
  EXPECT_EQ(FallbackCodePage(kPerFileCodePage), kWindows1252);
  EXPECT_EQ(FallbackCodePage(932), 932);
}

TEST(CodePagePerFile, EachFileInThePageFoundForIt) {
  // One run over files of every page: each is read wholly in the page the
  // detector finds, so its own phrase is found, case kept or not, in both
  // engines and every strategy ("«ТАСС»" too, whose "С»" a byte-by-byte
  // mix reads as UTF-8).
  for (const int fallback : {kWindows1252, 1251, 932}) {
    const int perFile = PerFileCodePage(fallback);
    for (const Paragraph& p : Paragraphs()) {
      const QByteArray bytes = ParagraphFile(p);
      ASSERT_EQ(DetectEncoding(bytes, bytes.size(), perFile).codePage, p.codePage);
      const std::string name = std::to_string(p.codePage) + " under " + std::to_string(fallback);
      ExpectRows(bytes, {p.phrase, true, true, perFile}, {2, 3, 4}, name);
      ExpectRows(bytes, {p.phrase.toUpper() + QStringLiteral("\nLAST"), true, false, perFile}, {2, 3, 4, 5},
                 name + " case ignored");
      ExpectRows(bytes, {p.text + QStringLiteral("\n") + p.text, false, true, perFile}, {0}, name + " whole file");
    }
  }
}

TEST(CodePagePerFile, FilesTheDetectorLeavesAreReadAsUnderTheFallback) {
  // UTF-8 (with a stray byte too) is never given to the detector's page;
  // files it cannot place are read as under the fallback page; marks and
  // UTF-16 win as always.
  const QByteArray utf8 = QStringLiteral("Привет, мир\nΚαλημέρα\n").toUtf8();
  const QByteArray stray = utf8 + "\xC0\n";
  const QByteArray koi8 = QStringEncoder("KOI8-R").encode(Paragraphs()[0].text.repeated(3));
  const QByteArray shortFile = "x \xE9 y\n";
  struct Case {
    std::string name;
    QByteArray bytes;
    int fallback;
    TextEncoding encoding;
    int page;
  };
  const std::vector<Case> cases = {
      {"utf-8", utf8, 1251, TextEncoding::Legacy, 1251},
      {"utf-8 with a stray byte", stray, 1251, TextEncoding::Legacy, 1251},
      {"utf-8 with a stray byte under a multibyte fallback", stray, 936, TextEncoding::Legacy, 936},
      {"KOI8-R", koi8, 1253, TextEncoding::CodePage, 1253},
      {"KOI8-R under a multibyte fallback", koi8, 932, TextEncoding::CodePage, 932},
      {"UTF-8 mark", "\xEF\xBB\xBF" + Encode(1251, Paragraphs()[0].text), 1252, TextEncoding::Utf8, 1252},
      {"UTF-16", QByteArray("a\0b\0c\0\n\0", 8), 1252, TextEncoding::Utf16LE, 1252},
  };
  for (const Case& c : cases) {
    const DetectedEncoding d = DetectEncoding(c.bytes, c.bytes.size(), PerFileCodePage(c.fallback));
    EXPECT_EQ(d.encoding, c.encoding) << c.name;
    EXPECT_EQ(d.codePage, c.page) << c.name;
  }
  ExpectRows(stray, {QStringLiteral("мир\nκαλημέρα\n\u0410"), true, false, PerFileCodePage(1251)}, {1, 2, 3},
             "stray byte keeps the hits");
  const int shortPage = DetectEncoding(shortFile, shortFile.size(), PerFileCodePage(1251)).codePage;
  const QString e = QString(QChar(SingleByteCharacters(shortPage)[0xE9]));
  ExpectRows(shortFile, {QStringLiteral("x ") + e + QStringLiteral(" y"), true, true, PerFileCodePage(1251)}, {1},
             "short file");
}

TEST(CodePagePerFile, OneSearcherOverFilesOfManyPages) {
  // The fast engine makes what a page needs when it first meets it and keeps
  // it: files of alternating pages through one searcher, each against the
  // reference.
  const std::vector<Paragraph> paragraphs = Paragraphs();
  QStringList phrases;
  for (const Paragraph& p : paragraphs) phrases << p.phrase;
  for (const bool matchCase : {true, false}) {
    const SearchQuery query{phrases.join(QLatin1Char('\n')), true, matchCase, kPerFileCodePage};
    FileSearcher searcher(query, 4096, 300);
    for (int round = 0; round < 3; ++round)
      for (size_t k = 0; k < paragraphs.size(); ++k) {
        const QByteArray bytes = ParagraphFile(paragraphs[(k * 5 + size_t(round)) % paragraphs.size()]);
        const FileHits reference = ReferenceSearchBytes(bytes, query);
        EXPECT_GE(reference.lines.size(), 3u) << k;  // its own phrase (the Chinese texts share one)
        EXPECT_EQ(searcher.SearchBytes(bytes), reference) << round << ' ' << k;
      }
  }
}
