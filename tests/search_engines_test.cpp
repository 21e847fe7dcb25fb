// Every search strategy against one expected result: the reference engine
// (whole file decoded, split, lower-cased) and the fast engine, whole and
// streamed in small blocks, from memory and from disk.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

#include "common/Error.h"
#include "search/ByteSearch.h"
#include "search/CodePage.h"
#include "search/FastFold.h"
#include "search/FastSearch.h"
#include "search/HitLines.h"
#include "search/PhraseSet.h"
#include "search/Rftsfso.h"
#include "search/TextDecoder.h"
#include "search/WindowTable.h"
#include "support/Encodings.h"
#include "support/EngineStrategies.h"
#include "support/TestEnv.h"

using namespace tessaly;

namespace {

using test::Strategies;
using test::Strategy;
using test::Utf16;
using test::Utf32;

const QByteArray kUtf8Mark("\xEF\xBB\xBF");
const QByteArray kUtf16LeMark("\xFF\xFE");
const QByteArray kUtf16BeMark("\xFE\xFF");
const QByteArray kUtf32LeMark("\xFF\xFE\0\0", 4);
const QByteArray kUtf32BeMark("\0\0\xFE\xFF", 4);

struct EngineCase {
  std::string name;
  QByteArray bytes;
  QString searchText;
  bool lineMode;
  bool matchCase;
  FileHits expected;
};

// Phrases found nowhere added after a case's own, so that a case of a few
// phrases is searched as a list of many is, all in one pass.
QString Many(const QString& phrases) {
  return phrases + QStringLiteral("\n#nowhere 1#\n#nowhere 2#\n#nowhere 3#\n#nowhere 4#");
}

std::vector<EngineCase> EngineCases() {
  const QString text = QStringLiteral("Grüße\r\nЖук\n\u00e9t\u00e9\rlast 𐐀");
  const QByteArray mixed("zero\r\nabc here\nnone\rxyz and abc\n\nABC");
  std::vector<EngineCase> cases = {
      {"LineBreaksOfEveryKind", mixed, "abc\nxyz", true, false, {2, 4, 6, 4}},
      {"LineBreaksMatchCase", mixed, "abc\nxyz", true, true, {2, 4, 4}},
      {"LineTwiceInOneLineIsOneRow", "abc abc abc\nabc", "ABC", true, false, {1, 2}},
      {"EmptyPhraseMatchesNonEmptyLines", "a\r\n\r\nb\rc\n", "x\n", true, true, {1, 3, 4}},
      {"OnlyALineBreakTwoEmptyPhrases", "a\n\nb", "\n", true, false, {1, 3, 1, 3}},
      {"EmptyFile", "", "a", true, false, {}},
      // The reader's edge cases, searched.
      {"OnlyUtf16LeMark", "\xFF\xFE", "\n", true, false, {}},
      {"OnlyUtf16LeMarkWholeFile", "\xFF\xFE", "", false, false, {}},
      {"SingleByteFF", "\xFF", QStringLiteral("\u0178"), true, false, {1}},
      {"Utf8MarkThenA", "\xEF\xBB\xBF" "A", "a", true, false, {1}},
      {"Utf16LeMarkThenA", QByteArray("\xFF\xFE" "A\0", 4), "a", true, false, {1}},
      {"Utf32LeMarkIsNotUtf16", QByteArray("\xFF\xFE\0\0" "A\0\0\0", 8), "A", true, true, {1}},
      {"UndefinedCp1252Bytes", "\x81\x8D\x8F\x90\x9D", QStringLiteral("\u008d\u008f"), true, true, {1}},
      {"CrCrLf", "a\r\r\nb", "B", true, false, {3}},
      {"Utf8MarkLongSingleLine", "\xEF\xBB\xBF" + QByteArray(300000, 'y') + "Zz\xC3\xA9", QStringLiteral("yzZÉ"), true,
       false, {1}},
      {"LongLegacyTextPastOldPieces", QByteArray(131073, 'x') + "\r\nend", QStringLiteral("xx\nEND"), false, false,
       {0}},
      {"EmptyFileWholeMode", "", "\n", false, false, {}},
      {"OnlyUtf8Mark", kUtf8Mark, "\n", true, false, {}},
      {"WindowsCodePage", "caf\xE9 \x80 \x93x\x94\r\nna\xEFve", QStringLiteral("NAÏVE"), true, false, {2}},
      {"WindowsCodePageEuro", "caf\xE9 \x80 \x93x\x94\r\nna\xEFve", QStringLiteral("é €"), false, true, {0}},
      {"MixedUtf8And1252", "\xC3\xA9 and \xE9", QStringLiteral("é and é"), true, true, {1}},
      {"TruncatedUtf8AtEnd", "ab\xE2\x82", QStringLiteral("b\u00e2\u201a"), true, true, {1}},
      {"OverlongIs1252", "x\xC0\xAF", QStringLiteral("\u00e0\u00af"), true, false, {1}},
      {"BinaryWithNul", QByteArray("\x01\x00\x02\x00zz\x00\xffok", 10), QStringLiteral("\u00ffOK"), true, false, {1}},
      {"KelvinSignLowersToK", "5 \xE2\x84\xAA here\nkelvin", "5 K HERE", true, false, {1}},
      {"KelvinSignMatchCase", "5 \xE2\x84\xAA here\nkelvin", "5 k", true, true, {}},
      {"KelvinSignWholeFile", "5 \xE2\x84\xAA here", "K here", false, false, {0}},
      {"DottedCapitalIHoldsI", "\xC4\xB0ST\nnone", "i", true, false, {1}},
      {"DottedCapitalIHoldsDot", "\xC4\xB0ST\nnone", QStringLiteral("i\u0307st"), true, false, {1}},
      {"DottedCapitalINotPlainI", "\xC4\xB0stanbul\nistanbul", "ISTANBUL", true, false, {2}},
      {"DottedCapitalIEndsAPhrase", "ANT\xC4\xB0\nanti\nANT\xC4\xB0 ok", "ANTI", true, false, {1, 2, 3}},
      {"DottedCapitalIEndsWholeText", "ANT\xC4\xB0", "anti", false, false, {0}},
      {"DottedCapitalIBeforeALetter", "\xC4\xB0" "F\nif", "IF", true, false, {2}},
      {"SupplementaryLowerCase", QStringLiteral("a 𐐀 b").toUtf8(), QStringLiteral("𐐨"), true, false, {1}},
      {"SupplementaryMatchCase", QStringLiteral("a 𐐀 b").toUtf8(), QStringLiteral("𐐨"), true, true, {}},
      {"Utf16OddLength", QByteArray("\xFF\xFE" "A\0B", 5), QStringLiteral("\ufffd"), true, true, {1}},
      {"WholeFileCrLf", "start abc\r\nxyz end", "abc\nxyz", false, true, {0}},
      {"WholeFileLf", "start abc\nxyz end", "ABC\nXYZ", false, false, {0}},
      {"WholeFileCr", "start abc\rxyz end", "abc\nxyz", false, true, {0}},
      {"WholeFileTwoBreaks", "abc\r\n\rxyz", "abc\n\nxyz", false, true, {0}},
      {"WholeFileBreakCountMatters", "abc\n\nxyz", "abc\nxyz", false, true, {}},
      {"WholeFileOnlyABreak", "one\rtwo", "\n", false, false, {0}},
      {"WholeFileNoBreak", "one two", "\n", false, false, {}},
      {"WholeFileEmptyText", "x", "", false, false, {0}},
      {"PhraseEndingInHighSurrogate", "\xFF\xFE" + Utf16(QStringLiteral("a𐐀"), false), QStringLiteral("a") + QChar(0xD801),
       true, true, {1}},
      {"PhraseStartingWithLowSurrogate", "\xFF\xFE" + Utf16(QStringLiteral("a𐐀"), false),
       QString(QChar(0xDC00)), false, true, {0}},
      {"LoneSurrogateInUtf16File", "\xFF\xFE" + Utf16(QString(QChar(0xD800)) + "x\n" + QChar(0xDC00), false),
       QString(QChar(0xD800)) + "X", true, false, {1}},
      // Many phrases at once: rows phrase by phrase in the box's order.
      {"PhrasesThatArePrefixesOfOthers", "ID-12 x\nID-123\nid-1234\r\nnone", Many("ID-123\nID-12\nid-1234\nID-1"), true,
       false, {2, 3, 1, 2, 3, 3, 1, 2, 3}},
      {"PhrasesThatArePrefixesMatchCase", "ID-12 x\nID-123\nid-1234\r\nnone", Many("ID-123\nID-12\nid-1234\nID-1"), true,
       true, {2, 1, 2, 3, 1, 2}},
      {"OverlappingPhrases", "abcabc\nbca\ncab", Many("abc\nbca\ncab\nabca"), true, true, {1, 1, 2, 1, 3, 1}},
      {"DuplicatePhrasesEachGiveRows", "one two\nTWO\n", Many("two\nTwo\ntwo\nthree\nTWO"), true, false,
       {1, 2, 1, 2, 1, 2, 1, 2}},
      {"DuplicatePhrasesMatchCase", "one two\nTWO\n", Many("two\nTwo\ntwo\nTWO\nTWO"), true, true, {1, 1, 2, 2}},
      {"ManyPhrasesOnOneLine", "alpha beta gamma delta\ndelta", "delta\nalpha\ngamma\nbeta\nepsilon\nDELTA", true,
       false, {1, 2, 1, 1, 1, 1, 2}},
      {"ManyPhrasesCrOnlyLines", "a1\ra2\rb1\r\rb2", Many("b\na\n2\nzz"), true, true, {3, 5, 1, 2, 2, 5}},
      {"EmptyPhraseAmongOthers", "x\n\ny z\r\n", Many("z\n\nx\n\n"), true, false, {3, 1, 3, 1, 1, 3, 1, 3}},
      {"SelfOverlappingPhrasesAmongOthers", "------ x\nabababab\n--", Many("---\nabab\nx\nab\n--"), true, true,
       {1, 2, 1, 2, 1, 3}},
      {"PhrasesAlikeOnlyInCase", "Kiwi\nKIWI\nkiwi", Many("KIWI\nkiwi\nKiwi"), true, true, {2, 3, 1}},
      {"ManyPhrasesNulAndBinary", QByteArray("plain a\0b text\nsecond d line\n\xff\xfe last", 36),
       Many(QString("a") + QChar(0) + "b\nD\n\u00ff"), true, false, {1, 2, 3}},
  };
  // The same text in every encoding, found by the same phrases.
  const std::vector<std::pair<std::string, QByteArray>> encoded = {
      {"Utf8WithoutMark", text.toUtf8()},
      {"Utf8Mark", kUtf8Mark + text.toUtf8()},
      {"Utf16LeMark", kUtf16LeMark + Utf16(text, false)},
      {"Utf16BeMark", kUtf16BeMark + Utf16(text, true)},
      {"Utf32LeMark", kUtf32LeMark + Utf32(text, false)},
      {"Utf32BeMark", kUtf32BeMark + Utf32(text, true)},
      {"Utf16LeWithoutMark", Utf16(QStringLiteral("plain text for the heuristic\r\nsecond line of it\n") + text, false)},
      {"Utf16BeWithoutMark", Utf16(QStringLiteral("plain text for the heuristic\nsecond line of it\r") + text, true)},
  };
  for (const auto& [name, bytes] : encoded) {
    const int shift = name.find("WithoutMark") != std::string::npos && name.find("Utf16") == 0 ? 2 : 0;
    auto at = [shift](std::initializer_list<int> lines) {
      FileHits hits;
      for (int l : lines) hits.lines.push_back(l + shift);
      return hits;
    };
    cases.push_back({name + "Cyrillic", bytes, QStringLiteral("ЖУК"), true, false, at({2})});
    cases.push_back({name + "CyrillicCase", bytes, QStringLiteral("ЖУК"), true, true, {}});
    cases.push_back({name + "Accents", bytes, QStringLiteral("ÉTÉ\nüß"), true, false, at({3, 1})});
    cases.push_back({name + "Ascii", bytes, QStringLiteral("LAST"), true, false, at({4})});
    cases.push_back({name + "Supplementary", bytes, QStringLiteral("t 𐐨"), true, false, at({4})});
    cases.push_back({name + "WholeFile", bytes, QStringLiteral("жук\nÉté"), false, false, {0}});
    cases.push_back({name + "WholeFileCase", bytes, QStringLiteral("жук\nÉté"), false, true, {}});
    cases.push_back({name + "ManyPhrases", bytes, QStringLiteral("жук\nLAST\nü\nK\nt 𐐨\nlast\nß\nxyz"), true,
                     false, at({2, 4, 1, 4, 4, 1})});
    cases.push_back({name + "ManyPhrasesCase", bytes, QStringLiteral("Жук\nLAST\nü\nété\nlast\nГ"), true, true,
                     at({2, 1, 3, 4})});
  }
  return cases;
}

class EngineTest : public ::testing::TestWithParam<EngineCase> {};

}  // namespace

TEST_P(EngineTest, EveryStrategyGivesTheExpectedRows) {
  const EngineCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = test::WriteFile(dir.path(), QStringLiteral("case.txt"), c.bytes);
  const SearchQuery query{c.searchText, c.lineMode, c.matchCase};
  // The expected rows; the phrase of each group as the reference engine
  // records it.
  const FileHits reference = ReferenceSearchBytes(c.bytes, query);
  EXPECT_EQ(reference.lines, c.expected.lines) << "Reference";
  for (const Strategy& s : Strategies()) EXPECT_EQ(s.run(c.bytes, query, path), reference) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Table, EngineTest, ::testing::ValuesIn(EngineCases()),
                         [](const auto& info) { return info.param.name; });

TEST(EngineFailures, BothEnginesDescribeUnreadableFilesAlike) {
  QTemporaryDir dir;
  const QString fifo = dir.path() + QStringLiteral("/fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // A socket cannot even be opened; every name is tested before it is.
  const QString socketPath = dir.path() + QStringLiteral("/socket");
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  QStringList paths = {dir.path() + QStringLiteral("/missing.txt"), dir.path(), fifo, QStringLiteral("/dev/null"),
                       QString(), dir.path() + QStringLiteral("/missing/deeper.txt"), socketPath,
                       dir.path() + QStringLiteral("/fifo/below")};
  if (geteuid() != 0) {
    const QString secret = test::WriteFile(dir.path(), QStringLiteral("secret.txt"), "x");
    QFile::setPermissions(secret, QFileDevice::WriteOwner);
    paths << secret;
  }
  const SearchQuery query{QStringLiteral("x"), true, false};
  for (const QString& path : paths) {
    QString reference, fast;
    try {
      ReferenceSearchFile(path, query);
    } catch (const TessalyError& e) {
      reference = e.description();
    }
    try {
      FileSearcher(query).SearchFile(path);
    } catch (const TessalyError& e) {
      fast = e.description();
    }
    EXPECT_FALSE(reference.isEmpty()) << path.toStdString();
    EXPECT_EQ(fast, reference) << path.toStdString();
  }
  ::close(socketFd);
}

TEST(EngineFailures, NoDeviceFifoOrSocketIsEverOpenedWhateverItsName) {
  // What a name leads to is tested, not how it is spelled. The nodes live in
  // a folder of the test's own, watched for opens (inotify reports an open
  // of a FIFO or device even when the opener refuses it afterwards); the
  // FIFO is opened by nobody, so a reader that opened it without O_NONBLOCK
  // would hang, and one that opened it at all is seen.
  QTemporaryDir dir;
  const QString fifo = dir.path() + QStringLiteral("/fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QStringList nodes = {fifo};
  const QString device = dir.path() + QStringLiteral("/zero");
  if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0) nodes << device;
  else std::cout << "[ note ] no device node outside /dev (not root): its cases are skipped\n";
  QStringList paths = {QStringLiteral("//dev/zero"), QStringLiteral("/proc/self/root/dev/zero"),
                       QStringLiteral("/dev/../dev/zero"), QStringLiteral("/dev//null")};
  for (const QString& node : nodes) {
    const QString link = node + QStringLiteral(".link");
    ASSERT_EQ(::symlink(QFile::encodeName(node).constData(), QFile::encodeName(link).constData()), 0);
    paths << node << QLatin1Char('/') + node << QStringLiteral("/proc/self/root") + node << link
          << dir.path() + QStringLiteral("/./") + QFileInfo(node).fileName();
  }
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN), 0);
  const QString refused = QStringLiteral("Not a regular file (device, pipe or socket): ");
  for (const QString& path : paths) {
    for (const bool lineMode : {true, false}) {
      const SearchQuery query{QStringLiteral("x"), lineMode, false};
      QString reference, fast, bom;
      try {
        ReferenceSearchFile(path, query);
      } catch (const TessalyError& e) {
        reference = e.description();
      }
      try {
        FileSearcher(query).SearchFile(path);
      } catch (const TessalyError& e) {
        fast = e.description();
      }
      try {
        DetectUnicodeBom(path);
      } catch (const TessalyError& e) {
        bom = e.description();
      }
      EXPECT_EQ(reference, refused + path);
      EXPECT_EQ(fast, refused + path);
      EXPECT_EQ(bom, refused + path);
    }
    HitLinesRequest request;
    request.path = path;
    request.phrases = {QStringLiteral("x")};
    request.line = 1;
    const HitLines shown = ReadHitLines(request);
    EXPECT_EQ(shown.status, HitStatus::Unreadable) << path.toStdString();
    EXPECT_EQ(shown.reason, refused + path);
  }
  char events[4096];
  const ssize_t got = ::read(watch, events, sizeof events);
  QStringList opened;
  for (ssize_t at = 0; got > 0 && at < got;) {
    const auto* e = reinterpret_cast<const inotify_event*>(events + at);
    opened << QString::fromLocal8Bit(e->len ? e->name : "");
    at += ssize_t(sizeof(inotify_event)) + e->len;
  }
  EXPECT_EQ(opened.join(QLatin1Char(' ')).toStdString(), "") << "opened";
  ::close(watch);
}

TEST(EngineBoundaries, ChunkAndBlockEdgesInsideCharactersBreaksAndPhrases) {
  // A text longer than one read, with a phrase, a multi-byte character and a
  // CR LF pair placed across each 4 KiB chunk edge.
  for (int shift = -4; shift <= 4; ++shift) {
    QByteArray bytes(4096 + shift, 'x');
    bytes += "\r\nne\xC3\xA9" "dle\r\n";
    bytes.insert(4090, "\r\nné");
    bytes += QByteArray(5000, 'y') + "NÉEDLE";
    for (const bool lineMode : {true, false}) {
      for (const bool matchCase : {true, false}) {
        const SearchQuery query{QStringLiteral("néedle"), lineMode, matchCase};
        const FileHits expected = ReferenceSearchBytes(bytes, query);
        for (const qsizetype view : {4096, 1000, 7, 1})
          EXPECT_EQ(FileSearcher(query, 4096, view).SearchBytes(bytes), expected)
              << shift << ' ' << lineMode << matchCase << " view " << view;
      }
    }
  }
}

TEST(EngineBoundaries, WholeFileReadsThatGrowCutNoPhrase) {
  // Whole-file reads start small and double: a phrase across each of the
  // first read edges is found, in UTF-8 and in UTF-16, and a file without
  // it is read to its end.
  const QString phrase = QStringLiteral("néedle");
  for (const qsizetype edge : {16 * 1024, 48 * 1024, 112 * 1024, 240 * 1024}) {
    for (int shift = -5; shift <= 1; ++shift) {
      QByteArray utf8(edge + shift, 'x');
      utf8 += "N\xC3\xA9" "EDLE";
      utf8 += QByteArray(300 * 1024, 'y');
      const QByteArray utf16 = "\xFF\xFE" + Utf16(QString::fromUtf8(utf8.sliced(0, edge / 2 + shift)) +
                                                      QStringLiteral("NÉEDLE") + QString(1000, QChar(u'y')),
                                                  false);
      for (const QByteArray& bytes : {utf8, utf16}) {
        for (const bool matchCase : {true, false}) {
          const SearchQuery query{phrase, false, matchCase};
          EXPECT_EQ(FileSearcher(query).SearchBytes(bytes), ReferenceSearchBytes(bytes, query))
              << edge << ' ' << shift << ' ' << matchCase << ' ' << bytes.size();
        }
      }
    }
  }
  const SearchQuery query{QStringLiteral("needle"), false, false};
  QByteArray tail(200 * 1024, 'x');
  EXPECT_TRUE(FileSearcher(query).SearchBytes(tail).empty());
  tail += "NEEDLE";
  EXPECT_EQ(FileSearcher(query).SearchBytes(tail), FileHits({0}));
}

TEST(EngineFolding, OnlyListedCharactersLowerToAscii) {
  // The byte search relies on this list, and the transcoder on the simple
  // mapping of QChar::toLower being QString::toLower's except for U+0130; a
  // Qt with other case mappings must fail here rather than give other rows.
  // The other case forms of a character are looked for only in the ranges
  // that hold every character the lower-casing changes.
  std::vector<char16_t> found;
  for (char32_t cp = 0x0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const char32_t simple = QChar::toLower(cp);
    if (simple != cp) {
      bool listed = false;
      for (const auto& [first, last] : RangesWithLowerCase()) listed |= cp >= first && cp <= last;
      ASSERT_TRUE(listed) << uint32_t(cp);
    }
    if (cp < 0x80) continue;
    const QString lower = QString::fromUcs4(&cp, 1).toLower();
    ASSERT_EQ(lower, cp == 0x130 ? QStringLiteral("i\u0307") : QString::fromUcs4(&simple, 1)) << uint32_t(cp);
    for (const QChar c : lower) {
      if (c.unicode() < 0x80) {
        ASSERT_LT(cp, 0x10000u);
        found.push_back(char16_t(cp));
        break;
      }
    }
    for (const QChar c : lower) ASSERT_FALSE(c == u'\r' || c == u'\n') << uint32_t(cp);
  }
  std::vector<char16_t> listed;
  for (const FoldToAscii& f : CharactersFoldingToAscii()) {
    listed.push_back(f.character);
    EXPECT_EQ(QString(QChar(f.character)).toUtf8(), QByteArray(f.utf8));
    // The letter alone, or the letter followed by characters outside ASCII.
    const QString lower = QString(QChar(f.character)).toLower();
    EXPECT_TRUE(lower.startsWith(QLatin1Char(f.ascii)));
    EXPECT_EQ(lower.size() == 1, f.alone);
    for (qsizetype k = 1; k < lower.size(); ++k) EXPECT_GE(lower[k].unicode(), 0x80);
  }
  EXPECT_EQ(found, listed);
}

TEST(EngineFolding, LowerCasingIsCharacterByCharacter) {
  // Blocks are lower-cased one at a time: that must equal lower-casing the
  // whole text, for every cut between characters.
  const QString text = QStringLiteral("ΣΑΣ Σ. İI K ẞ 𐐀Ǆǅ ΌΣΟΣ ﬃ ŉ ᾼ Ω");
  const QString whole = text.toLower();
  for (qsizetype cut = 0; cut <= text.size(); ++cut) {
    if (cut > 0 && cut < text.size() && text[cut].isLowSurrogate()) continue;
    EXPECT_EQ(text.left(cut).toLower() + text.mid(cut).toLower(), whole) << cut;
  }
}

TEST(EngineFolding, Utf8LoweredInPlaceIsItsTranscoding) {
  // Blocks of ASCII, characters of 2, 3 and 4 bytes that lower-case to as
  // many, and what stops it: a lower case of another length (U+0130, the
  // KELVIN SIGN, U+1E9E) or bytes that are no UTF-8 (a stray byte, a
  // surrogate, a cut sequence). Lowered in place, a block equals its
  // transcoding; refused, it is left as it was read.
  const std::vector<QByteArray> pieces = {
      "Ab", "z ", "\r\n", "1234567890", "\xC3\x89", "\xD0\x9F\xD1\x80", "\xCE\xA3", "\xF0\x90\x90\x80", "\xE6\x9D\xB1",
      "\xC4\xB0", "\xE2\x84\xAA", "\xE1\xBA\x9E", "\xFC", "\xED\xA0\x80", "\xD0"};
  const fast::AloneTables alone = fast::MakeAloneTables(SingleByteCharacters(kWindows1252).data());
  std::mt19937 rng(130);
  int lowered = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    QByteArray block;
    const size_t count = rng() % 14;
    // Mostly the pieces that can be lowered in place, now and then another.
    for (size_t k = 0; k < count; ++k) block += pieces[rng() % (rng() % 4 ? 9 : pieces.size())];
    if (rng() % 3 == 0) block += QByteArray(int(rng() % 70), 'Q');  // runs past a word of 8
    QByteArray expected(3 * block.size() + 8, '\0');
    expected.truncate(fast::TranscodeLegacyBytes(block.constData(), block.size(), fast::FoldKind::Lower, alone, true,
                                                 expected.data()) -
                      expected.constData());
    QByteArray inPlace = block;
    if (fast::LowerUtf8InPlace(inPlace.data(), inPlace.size())) {
      ++lowered;
      ASSERT_EQ(inPlace.toHex(' '), expected.toHex(' ')) << block.toHex(' ').toStdString();
    } else {
      ++refused;
      ASSERT_EQ(inPlace, block);
    }
  }
  EXPECT_GT(lowered, 1000);
  EXPECT_GT(refused, 300);
}

TEST(BytePrimitives, AgreeWithPlainLoops) {
  std::mt19937 rng(7);
  const char alphabet[] = "aAbBkKzZ@[`{\r\n\r\n \xC3\xA9\x80\xFF";
  for (int round = 0; round < 300; ++round) {
    QByteArray hay;
    const bool asciiOnly = round % 3 == 0;  // long ASCII runs
    const int n = int(rng() % (round % 50 == 0 ? 20000 : round % 10 ? 200 : 2000));
    for (int i = 0; i < n; ++i) hay.append(alphabet[rng() % (sizeof(alphabet) - (asciiOnly ? 7 : 1))]);
    bool cr = rng() % 2, crLoop = cr;
    qsizetype expect = 0;
    for (const char c : hay) {
      expect += c == '\r' || (c == '\n' && !crLoop);
      crLoop = c == '\r';
    }
    EXPECT_EQ(CountLineBreaks(hay.constData(), hay.size(), cr), expect);
    if (n) {
      EXPECT_EQ(cr, crLoop);
    }
    {
      // Lines that end, and the blank ones, walked in two blocks cut anywhere.
      qsizetype ended = 0;
      std::vector<qsizetype> blank;
      bool lineEmpty = true;
      for (qsizetype k = 0; k < hay.size(); ++k) {
        if (hay[k] == '\n' && k > 0 && hay[k - 1] == '\r') continue;
        if (hay[k] != '\r' && hay[k] != '\n') {
          lineEmpty = false;
          continue;
        }
        if (lineEmpty) blank.push_back(ended);
        ++ended;
        lineEmpty = true;
      }
      const qsizetype cut = n ? qsizetype(rng() % (n + 1)) : 0;
      LineWalk walk;
      std::vector<qsizetype> got, second;
      const qsizetype first = WalkLines(hay.constData(), cut, walk, got);
      const qsizetype rest = WalkLines(hay.constData() + cut, hay.size() - cut, walk, second);
      for (const qsizetype b : second) got.push_back(first + b);
      EXPECT_EQ(first + rest, ended) << round;
      EXPECT_EQ(got, blank) << round;
      EXPECT_EQ(walk.breakBefore, lineEmpty) << round;
    }
    const qsizetype br = hay.indexOf('\r'), lf = hay.indexOf('\n');
    EXPECT_EQ(FindLineBreak(hay.constData(), hay.size()),
              br < 0 ? lf : (lf < 0 ? br : std::min(br, lf)));
    bool ascii = true;
    for (const char c : hay) ascii &= uchar(c) < 0x80;
    EXPECT_EQ(IsAllAscii(hay.constData(), hay.size()), ascii);
    // ASCII runs copied, lower-cased on request, from bytes and UTF-16 units.
    for (const bool lower : {false, true}) {
      qsizetype run = 0;
      while (run < hay.size() && uchar(hay[run]) < 0x80) ++run;
      QByteArray out(hay.size(), '\0');
      ASSERT_EQ(CopyAsciiRun(hay.constData(), hay.size(), out.data(), lower), run);
      EXPECT_EQ(out.left(run), lower ? hay.left(run).toLower() : hay.left(run));
      QByteArray lowered = hay;
      LowerAsciiLetters(lowered.data(), lowered.size());
      for (qsizetype k = 0; k < hay.size(); ++k)
        ASSERT_EQ(lowered[k], hay[k] >= 'A' && hay[k] <= 'Z' ? char(hay[k] + 32) : hay[k]) << k;
      const QString text = QString::fromLatin1(hay);
      for (const bool bigEndian : {false, true}) {
        const QByteArray units = Utf16(text, bigEndian);
        ASSERT_EQ(CopyAsciiUnits(units.constData(), text.size(), bigEndian, out.data(), lower), run);
        EXPECT_EQ(out.left(run), lower ? hay.left(run).toLower() : hay.left(run));
      }
    }
    // UTF-16 narrowed to a byte per unit, and units found, on text with
    // units of every width.
    QString text = QString::fromLatin1(hay);
    for (qsizetype i = 0; i < text.size(); i += 7) text[i] = QChar(char16_t(rng() % 3 == 0 ? 0x212A : rng() % 0x10000));
    for (const bool bigEndian : {false, true}) {
      const QByteArray units = Utf16(text, bigEndian);
      QByteArray narrowed(text.size(), '\0'), expected;
      for (const QChar c : text) expected.append(c.unicode() < 0x80 ? char(c.unicode()) : '\xFF');
      NarrowUtf16(units.constData(), text.size(), bigEndian, narrowed.data());
      EXPECT_EQ(narrowed, expected);
      for (qsizetype from = 0; from < text.size(); from += 13) {
        qsizetype at = from;
        while (at < text.size() && text[at] != QChar(0x212A) && text[at] != QChar(u'K')) ++at;
        EXPECT_EQ(FindUnit(units.constData() + 2 * from, text.size() - from, bigEndian, 0x212A, u'K'),
                  at < text.size() ? at - from : -1);
      }
    }
    for (const bool fold : {false, true}) {
      QByteArray needle = hay.mid(rng() % (n + 1), 1 + rng() % 4);
      if (fold) needle = needle.toLower();
      const BytePattern pattern(needle, fold);
      const QByteArray folded = fold ? hay.toLower() : hay;
      for (qsizetype from = 0; from <= hay.size(); from += 17)
        EXPECT_EQ(pattern.Find(hay.constData(), hay.size(), from), folded.indexOf(needle, from));
    }
  }
}

TEST(BytePrimitives, HighBytesCountedAsOneByOne) {
  // Lengths around the vector widths and the point where lane sums flush.
  std::mt19937 rng(80);
  for (const qsizetype n : {0, 1, 15, 16, 17, 31, 32, 33, 63, 255 * 32 - 1, 255 * 32, 255 * 32 + 17, 70000}) {
    QByteArray bytes(n, '\0');
    for (char& c : bytes) c = char(rng() % 4 == 0 ? rng() % 0x80 : 0x7E + rng() % 0x82);  // BF and C0 too
    qsizetype continuations = 0, others = 0;
    for (const char c : bytes) {
      continuations += uchar(c) >= 0x80 && uchar(c) < 0xC0;
      others += uchar(c) >= 0xC0;
    }
    const HighByteCounts counts = CountHighBytes(bytes.constData(), n);
    EXPECT_EQ(counts.continuations, continuations) << n;
    EXPECT_EQ(counts.others, others) << n;
  }
}

TEST(BytePrimitives, Utf8ValidationAgreesWithTheSequenceRule) {
  // Sequences at every edge of the rule (overlong forms, surrogates, the
  // largest code point, cut sequences, stray continuations), in texts of
  // every length, one error or none, anywhere across vector boundaries.
  const std::vector<QByteArray> valid = {"a", "\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xED\x9F\xBF",
                                         "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
                                         "\xF4\x8F\xBF\xBF", "\xE1\x80\x80", "\xF3\xBF\xBF\xBF"};
  const std::vector<QByteArray> invalid = {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xC2", "\xC2\x41",
                                           "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xE1\x80",
                                           "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                                           "\xFF", "\xF0\x90\x80", "\xC2\x80\x80", "\xE2\x82\xAC\xAC"};
  std::mt19937 rng(11);
  for (int round = 0; round < 4000; ++round) {
    QByteArray text;
    const int pieces = int(rng() % (round % 8 ? 40 : 400));
    for (int k = 0; k < pieces; ++k) text += valid[rng() % valid.size()];
    const bool spoil = round % 2;
    if (spoil) text.insert(qsizetype(rng() % (text.size() + 1)), invalid[rng() % invalid.size()]);
    ASSERT_EQ(IsValidUtf8(text.constData(), text.size()), IsValidUtf8Plain(text.constData(), text.size()))
        << round << ' ' << text.toHex().toStdString();
    if (!spoil) {
      EXPECT_TRUE(IsValidUtf8(text.constData(), text.size()));
    }
    // Cut anywhere: a cut sequence at the end is not valid.
    const qsizetype cut = qsizetype(rng() % (text.size() + 1));
    ASSERT_EQ(IsValidUtf8(text.constData(), cut), IsValidUtf8Plain(text.constData(), cut)) << round << " cut " << cut;
  }
  for (const QByteArray& bad : invalid) {
    for (const qsizetype at : {0, 1, 30, 31, 32, 33, 62, 63, 64, 100}) {
      QByteArray text(120, 'x');
      text.insert(at, bad);
      EXPECT_FALSE(IsValidUtf8(text.constData(), text.size())) << bad.toHex().toStdString() << " at " << at;
      EXPECT_FALSE(IsValidUtf8(text.constData(), at + bad.size())) << bad.toHex().toStdString() << " ends at " << at;
    }
  }
}

namespace {

// Random texts made of the pieces that trouble byte searches.
class TextMaker {
 public:
  explicit TextMaker(uint32_t seed) : rng_(seed) {}
  uint32_t Next(uint32_t n) { return rng_() % n; }

  QByteArray Legacy(int pieces) {
    static const char* const kPieces[] = {
        "abc", "ABC", "Kelvin", "kiwi", "ISTANBUL", "x", " ", " ", "\r\n", "\n", "\r", "\r\r\n",
        "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "\xD0\x96", "\xD0\xB6", "\xF0\x90\x90\x80", "\xE2\x84\xAA",
        "\xC4\xB0", "\xE2\x82\xAC", "\xCC\x87", "\xE9", "\x80", "\xC3", "\xF0\x90", "\xED\xA0\x80", "na\xEFve"};
    QByteArray out;
    for (int i = 0; i < pieces; ++i) out += kPieces[Next(std::size(kPieces))];
    if (Next(8) == 0) out.append('\0');
    return out;
  }

  QByteArray Encode(const QByteArray& legacy, std::string& how) {
    const QString text = ReferenceText(legacy);
    switch (Next(7)) {
      case 0: how = "utf8-mark"; return kUtf8Mark + legacy;
      case 1: how = "utf16le"; return kUtf16LeMark + Utf16(text, false);
      case 2: how = "utf16be"; return kUtf16BeMark + Utf16(text, true);
      case 3: how = "utf32le"; return kUtf32LeMark + Utf32(text, false);
      case 4: how = "utf16le-nomark"; return Utf16(QStringLiteral("ab"), false) + Utf16(text, false);
      default: how = "legacy"; return legacy;
    }
  }

  static QString ReferenceText(const QByteArray& legacy) {
    return LinesFromBytes(legacy).join(QLatin1Char('\n'));  // only to pick phrases from
  }

  QString Phrase(const QString& text) {
    QString phrase;
    switch (Next(6)) {
      case 0: phrase = ReferenceText(Legacy(1 + int(Next(2)))); break;
      case 1: phrase = QStringLiteral("k"); break;
      case 2: phrase = QStringLiteral("i"); break;
      default: {
        if (text.isEmpty()) return QStringLiteral("abc");
        const qsizetype at = Next(uint32_t(text.size()));
        phrase = text.mid(at, 1 + Next(6));
      }
    }
    if (Next(2)) phrase = phrase.toUpper();
    return phrase;
  }

 private:
  std::mt19937 rng_;
};

}  // namespace

TEST(EngineDifferential, RandomFilesAndPhrasesGiveTheReferenceRows) {
  TextMaker maker(20240611);
  for (int round = 0; round < 1500; ++round) {
    // Mostly short texts; some longer than one 4 KiB read.
    const int pieces = maker.Next(10) == 0 ? 1500 + int(maker.Next(1500)) : int(maker.Next(40));
    const QByteArray legacy = maker.Legacy(pieces);
    std::string how;
    const QByteArray bytes = maker.Encode(legacy, how);
    const QString text = TextMaker::ReferenceText(legacy);
    QString searchText = maker.Phrase(text);
    if (maker.Next(4) == 0) searchText += QLatin1Char('\n') + maker.Phrase(text);
    for (const bool lineMode : {true, false}) {
      for (const bool matchCase : {true, false}) {
        const SearchQuery query{searchText, lineMode, matchCase};
        const FileHits expected = ReferenceSearchBytes(bytes, query);
        const qsizetype view = 1 + maker.Next(50);
        ASSERT_EQ(FileSearcher(query).SearchBytes(bytes), expected)
            << round << ' ' << how << " [" << searchText.toStdString() << "] " << lineMode << matchCase;
        ASSERT_EQ(FileSearcher(query, 4096, view).SearchBytes(bytes), expected)
            << round << ' ' << how << " view " << view << " [" << searchText.toStdString() << "] " << lineMode
            << matchCase;
        // Blocks big enough to be transcoded only near the phrases' anchors.
        const qsizetype large = 300 + maker.Next(3000);
        ASSERT_EQ(FileSearcher(query, 4096, large).SearchBytes(bytes), expected)
            << round << ' ' << how << " view " << large << " [" << searchText.toStdString() << "] " << lineMode
            << matchCase;
      }
    }
  }
}

TEST(EngineBoundaries, SparseTranscodingNearAnchorsOnly) {
  // Long stretches of ASCII and of other text that cannot match, with the
  // phrase now and then in its UTF-8 and Windows-1252 forms, in either case,
  // near lone anchors, near the edges of blocks and near characters that
  // lower-case to ASCII; as the bytes stand and in UTF-16, where everything
  // but those places is narrowed.
  TextMaker maker(99);
  const std::vector<QByteArray> forms = {"M\xC3\x9CLLER", "m\xC3\xBCller", "M\xDCller", "m\xfcLLER",
                                         "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
                                         "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "ller", "\xD0\xBF",
                                         "\xE2\x84\xAA" "ey", "\xC4\xB0", "\xF0\x90\x90\x80", "k\xD0\x9F",
                                         "n\xE9", "N\xC3\x89", "\xE7" "a", "\xC3\x87" "A"};
  for (int round = 0; round < 40; ++round) {
    QByteArray bytes = round % 3 == 0 ? kUtf8Mark : QByteArray();
    while (bytes.size() < 20000) {
      const uint32_t r = maker.Next(100);
      if (r < 2) bytes += forms[maker.Next(uint32_t(forms.size()))];
      else if (r < 5) bytes += "\xC3\xA9t\xC3\xA9 \xD0\xB4\xD0\xB0";
      else if (r < 15) bytes += maker.Next(2) ? "\r\n" : "\n";
      else bytes += "plain ascii words key ";
    }
    if (round % 4 == 1) bytes = kUtf16LeMark + Utf16(TextFromBytes(bytes), false);
    if (round % 4 == 2) bytes = kUtf16BeMark + Utf16(TextFromBytes(bytes), true);
    for (const QString& phrase : {QStringLiteral("müller"), QStringLiteral("привет"), QStringLiteral("Müller\nx"),
                                  QStringLiteral("KEY\nп"), QStringLiteral("i\u0307"), QStringLiteral("𐐨"),
                                  QStringLiteral("NÉ"), QStringLiteral("ça")}) {
      for (const bool lineMode : {true, false}) {
        for (const bool matchCase : {true, false}) {
          const SearchQuery query{phrase, lineMode, matchCase};
          const FileHits expected = ReferenceSearchBytes(bytes, query);
          for (const qsizetype view : {4096, 1000, 333})
            ASSERT_EQ(FileSearcher(query, 4096, view).SearchBytes(bytes), expected)
                << round << ' ' << phrase.toStdString() << ' ' << lineMode << matchCase << " view " << view;
        }
      }
    }
  }
}


TEST(EngineFolding, PhraseWithALoneSurrogateFoldsAsTheTextDoes) {
  // QString::toLower would turn the lone surrogate into U+FFFD because the
  // Cyrillic letter beside it changes; the text keeps it, so must the phrase.
  const QByteArray utf16("\xff\xfe\x2c\x05\x88\xd8\x41\x00", 8);
  const SearchQuery query{QStringLiteral("\u052c") + QChar(0xD888) + QStringLiteral("A"), true, false};
  EXPECT_EQ(ReferenceSearchBytes(utf16, query), (FileHits{1}));
  EXPECT_EQ(FileSearcher(query).SearchBytes(utf16), (FileHits{1}));
}

TEST(EngineEncodings, ObjectCodeIsSearchedAsBytesNotAsUtf16) {
  // A static library's symbol table is big-endian offsets: a zero byte in
  // every even place, as UTF-16BE text would have. Read so, the names in it
  // were never found. An ELF object's header fools the test the same way.
  QByteArray offsets;
  for (int k = 0; k < 1500; ++k) offsets += QByteArray("\x00\x01\x0c\x0e", 4);
  const QByteArray names("PyObject_GetAttr\0PyObject_SetAttr\0\nmore\n", 41);
  const QByteArray library = "!<arch>\n/               0           0     0     0       6004      `\n" + offsets + names;
  const QByteArray elf = "\x7F" "ELF" + QByteArray("\x02\x01\x01\x00", 4) + offsets + names;
  const QByteArray disguised = "\x7F" "ELG" + QByteArray("\x02\x01\x01\x00", 4) + offsets + names;
  ASSERT_EQ(DetectEncoding(disguised.first(kDetectBytes), disguised.size()).encoding, TextEncoding::Utf16BE);
  const SearchQuery query{QStringLiteral("pyobject_getattr"), true, false};
  for (const auto& [bytes, line] : {std::pair{library, 3}, std::pair{elf, 1}}) {
    EXPECT_EQ(DetectEncoding(bytes.first(kDetectBytes), bytes.size()).encoding, TextEncoding::Legacy);
    EXPECT_EQ(ReferenceSearchBytes(bytes, query), (FileHits{line}));
    EXPECT_EQ(FileSearcher(query).SearchBytes(bytes), (FileHits{line}));
  }
}

namespace {

// Long lists go through the table of windows, short ones through
// Hyperscan; these runs send every list of two or more needles through the
// table, for as long as they live.
class AllListsThroughTable {
 public:
  AllListsThroughTable() : saved_(PhraseSet::WindowTableFrom()) { PhraseSet::SetWindowTableFrom(1); }
  ~AllListsThroughTable() { PhraseSet::SetWindowTableFrom(saved_); }

 private:
  size_t saved_;
};

using Occurrence = std::pair<unsigned, qsizetype>;  // id, end

// The first `length` bytes of text (all of them at -1): the bytes after
// them in memory must not complete a needle.
std::vector<Occurrence> TableScan(const WindowTable& table, const QByteArray& text, size_t stopAfter = SIZE_MAX,
                                  qsizetype length = -1) {
  struct Context {
    std::vector<Occurrence> found;
    size_t stopAfter;
  } context{{}, stopAfter};
  table.Scan(text.constData(), length < 0 ? text.size() : length,
             [](unsigned id, qsizetype end, void* c) {
               auto& context = *static_cast<Context*>(c);
               context.found.emplace_back(id, end);
               return context.found.size() < context.stopAfter;
             },
             &context);
  return context.found;
}

}  // namespace

TEST(PhraseSet, SearchersMadeAtOnceShareOneSetAndOtherSetsCompileBeside) {
  // Workers ask at the same moment: each list is compiled once and shared,
  // while a different list (a query's anchors) compiles at the same time.
  std::vector<QByteArray> phrases, anchors;
  for (int k = 0; k < 600; ++k) {
    phrases.push_back("phrase-" + QByteArray::number(k * 7919));
    anchors.push_back("anc" + QByteArray::number(k));
  }
  std::vector<std::shared_ptr<const PhraseSet>> made(8);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < made.size(); ++k)
    threads.emplace_back([&, k] { made[k] = PhraseSet::Compile(k % 2 ? anchors : phrases); });
  for (std::thread& t : threads) t.join();
  for (size_t k = 0; k < made.size(); ++k) {
    ASSERT_NE(made[k], nullptr) << k;
    EXPECT_EQ(made[k], made[k % 2]) << k;
  }
  EXPECT_NE(made[0], made[1]);
  // A list that cannot be compiled fails each time it is asked for.
  for (int k = 0; k < 2; ++k) EXPECT_EQ(PhraseSet::Compile({QByteArray("x"), QByteArray()}), nullptr);
}

TEST(WindowTable, FindsEveryOccurrenceOnceAndEachNeedlesInOrder) {
  // Needles over a small alphabet, so that they overlap, share windows and
  // repeat themselves ("aaaaaaaa"), in texts of every length around the
  // 32-byte rounds, with needles at both ends.
  std::mt19937 rng(2026);
  auto word = [&](int length, const char* alphabet, int letters) {
    QByteArray w;
    for (int k = 0; k < length; ++k) w += alphabet[rng() % letters];
    return w;
  };
  for (int round = 0; round < 300; ++round) {
    const char* alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "abc\n\0" : "abcdefgh";
    const int letters = round % 3 == 0 ? 2 : round % 3 == 1 ? 5 : 8;
    std::vector<QByteArray> needles;
    while (needles.size() < size_t(1 + rng() % 40)) {
      const QByteArray n = word(int(WindowTable::kMinLength + rng() % 12), alphabet, letters);
      if (std::find(needles.begin(), needles.end(), n) == needles.end()) needles.push_back(n);
    }
    if (round == 0) needles = {"aaaaaaaa", "aaaaaaab", "baaaaaaa"};
    std::vector<unsigned> ids;
    for (size_t k = 0; k < needles.size(); ++k) ids.push_back(unsigned(1000 + k));
    const WindowTable table(needles, ids);
    QByteArray text = needles[rng() % needles.size()] + word(int(rng() % 200), alphabet, letters);
    if (rng() % 2) text += needles[rng() % needles.size()];
    if (round == 0) text = QByteArray(70, 'a') + "b" + QByteArray(9, 'a');

    const auto byEnd = [](const Occurrence& x, const Occurrence& y) {
      return std::tie(x.second, x.first) < std::tie(y.second, y.first);
    };
    // The whole text, and its start cut where a needle may cross the cut.
    for (const qsizetype length : {text.size(), qsizetype(rng() % (text.size() + 1))}) {
      std::vector<Occurrence> expected;
      for (qsizetype end = 1; end <= length; ++end)
        for (size_t k = 0; k < needles.size(); ++k)
          if (end >= needles[k].size() && text.mid(end - needles[k].size(), needles[k].size()) == needles[k])
            expected.emplace_back(ids[k], end);
      std::vector<Occurrence> found = TableScan(table, text, SIZE_MAX, length);
      for (size_t a = 0; a < found.size(); ++a)
        for (size_t b = a + 1; b < found.size(); ++b)
          if (found[a].first == found[b].first) {
            ASSERT_LT(found[a].second, found[b].second) << round;
          }
      std::sort(found.begin(), found.end(), byEnd);
      std::sort(expected.begin(), expected.end(), byEnd);
      ASSERT_EQ(found, expected) << round << " length " << length << " text " << text.toStdString();
      if (expected.size() > 2) {
        ASSERT_EQ(TableScan(table, text, 2, length).size(), 2u) << round;
      }
    }
  }
}

namespace {

// Phrases of every kind for searches with many phrases: words of the text
// in other cases, prefixes and suffixes of each other, overlapping ones,
// duplicates, words holding 'i' or 'k', accented, Cyrillic, Greek, CJK and
// supplementary ones, an empty one, and IDs found nowhere.
QStringList ManyPhrases(int idsFoundNowhere) {
  QStringList phrases = {"ID-12", "ID-123", "id-1234", "D-12", "123", "abc", "bcd", "cde", "Kelvin", "kiwi",
                         "ISTANBUL", "i", "k", "Müller", "müller", "MÜLLER", "straße", "Привет", "привет", "ПРИВЕТ",
                         "мир", "Ω", "σας", "ΣΑΣ", "検索", "𐐨", "naïve", "café", "é", "ж", "x y", "ID-12", "",
                         "lorem ipsum", "ipsum dolor", "Stra", "ße", "İ", "\u212A", "ant\u0130", "iSTANBUL"};
  for (int k = 0; k < idsFoundNowhere; ++k) phrases << QStringLiteral("ID-%1-none").arg(k * 7919 % 100000);
  return phrases;
}

// Lines made of the phrases' words in other cases and forms, with filler,
// every kind of line break, and now and then a long line.
QString ManyPhrasesText(std::mt19937& rng, int lines) {
  static const char* const kWords[] = {
      "id-123", "ID-12", "Id-1234 ", "abcde", "bcdabc", "KELVIN", "\u212Aelvin", "Kiwi", "\u0130STANBUL", "istanbul",
      "M\u00dcLLER", "m\u00fcller", "Stra\u00dfe", "STRASSE", "\u041f\u0420\u0418\u0412\u0415\u0422 \u043c\u0438\u0440",
      "\u03a3\u0391\u03a3 \u03c3\u03b1\u03c2 \u03a9", "\u691c\u7d22", "\U00010400", "NA\u00cfVE", "CAF\u00c9",
      "\u00c9t\u00e9", "lorem ipsum dolor", "x y", "ANT\u0130", "  ", "filler text ", "ID-99"};
  static const char* const kBreaks[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\n"};
  QString text;
  for (int l = 0; l < lines; ++l) {
    const int words = rng() % 20 == 0 ? 300 : int(rng() % 7);
    for (int w = 0; w < words; ++w) text += QString::fromUtf8(kWords[rng() % std::size(kWords)]) + QLatin1Char(' ');
    text += QLatin1String(kBreaks[rng() % std::size(kBreaks)]);
  }
  return text;
}

// text in a single-byte page; a character the page lacks becomes '?'.
QByteArray InSingleBytePage(const QString& text, int codePage) {
  const auto& characters = SingleByteCharacters(codePage);
  QByteArray out;
  for (const QChar c : text) {
    int byte = '?';
    for (int b = 0; b < 256; ++b)
      if (characters[size_t(b)] == c.unicode()) byte = b;
    out.append(char(byte));
  }
  return out;
}

}  // namespace

namespace {

// Many phrases in every encoding and code page, through the matcher the
// lists go to now (named in the messages).
void ExpectReferenceRowsInEveryEncoding(const char* matcher) {
  // Phrases outside ASCII found in blocks transcoded whole or near their
  // anchors; the blocks are cut anywhere, so phrases cross their edges.
  std::mt19937 rng(19);
  const QString text = ManyPhrasesText(rng, 400);
  const QStringList phrases = ManyPhrases(60);
  struct File {
    std::string name;
    QByteArray bytes;
    int codePage;
  };
  const std::vector<File> files = {
      {"utf8", text.toUtf8(), kWindows1252},
      {"utf8-mark", kUtf8Mark + text.toUtf8(), kWindows1252},
      {"utf16le", kUtf16LeMark + Utf16(text, false), kWindows1252},
      {"utf16be", kUtf16BeMark + Utf16(text, true), kWindows1252},
      {"utf32le", kUtf32LeMark + Utf32(text, false), kWindows1252},
      {"windows-1252", InSingleBytePage(text, 1252), kWindows1252},
      {"utf8-and-1252", text.toUtf8() + InSingleBytePage(text, 1252), kWindows1252},
      {"windows-1251", InSingleBytePage(text, 1251), 1251},
      {"windows-1253", InSingleBytePage(text, 1253), 1253},
      {"utf8-under-932", text.toUtf8(), 932},
  };
  for (const File& f : files) {
    // All of them; a dozen; ASCII ones with two outside ASCII, which are
    // still found near their anchors; several outside ASCII, most with a
    // stretch of ASCII (found near it in legacy blocks), some without.
    for (const QString& searchText :
         {phrases.join(QLatin1Char('\n')), phrases.mid(0, 12).join(QLatin1Char('\n')),
          QStringLiteral("ID-12\nabc\nkiwi\ni\nk\nx y\nstraße\nПривет"),
          QStringLiteral("müller\nStraße\nпривет\nnaïve\ncafé\nété\nid-123\nabc\nlorem ipsum\nx y\nMÜLLER")}) {
      for (const bool matchCase : {false, true}) {
        const SearchQuery query{searchText, true, matchCase, f.codePage};
        const FileHits expected = ReferenceSearchBytes(f.bytes, query);
        ASSERT_GT(expected.size(), 100u) << f.name << ' ' << matcher;
        ASSERT_EQ(FileSearcher(query).SearchBytes(f.bytes), expected) << f.name << ' ' << matchCase << ' ' << matcher;
        for (const qsizetype view : {4096, 1001, 37, 5})
          ASSERT_EQ(FileSearcher(query, 4096, view).SearchBytes(f.bytes), expected)
              << f.name << ' ' << matchCase << " view " << view << ' ' << matcher;
      }
    }
  }
}

}  // namespace

TEST(EngineManyPhrases, EveryEncodingAndCodePageGivesTheReferenceRows) {
  // The lists here are short, so Hyperscan takes them unless the table is
  // made to.
  ExpectReferenceRowsInEveryEncoding("hyperscan");
  const AllListsThroughTable throughTable;
  ExpectReferenceRowsInEveryEncoding("table");
}

TEST(EngineManyPhrases, RandomFilesAndPhraseListsGiveTheReferenceRows) {
  TextMaker maker(20261213);
  for (int round = 0; round < 400; ++round) {
    std::optional<AllListsThroughTable> throughTable;  // every other round, the table
    if (round % 2) throughTable.emplace();
    const int pieces = maker.Next(10) == 0 ? 1500 + int(maker.Next(1500)) : int(maker.Next(60));
    const QByteArray legacy = maker.Legacy(pieces);
    std::string how;
    const QByteArray bytes = maker.Encode(legacy, how);
    const QString text = TextMaker::ReferenceText(legacy);
    QStringList phrases;
    const int count = 2 + int(maker.Next(maker.Next(3) == 0 ? 40 : 8));
    for (int k = 0; k < count; ++k) phrases << (maker.Next(15) == 0 ? QString() : maker.Phrase(text));
    const QString searchText = phrases.join(QLatin1Char('\n'));
    for (const bool matchCase : {true, false}) {
      const SearchQuery query{searchText, true, matchCase};
      const FileHits expected = ReferenceSearchBytes(bytes, query);
      const std::string context = std::to_string(round) + ' ' + how + " [" + searchText.toStdString() + "] " +
                                  std::to_string(matchCase);
      ASSERT_EQ(FileSearcher(query).SearchBytes(bytes), expected) << context;
      const qsizetype view = 1 + maker.Next(50);
      ASSERT_EQ(FileSearcher(query, 4096, view).SearchBytes(bytes), expected) << context << " view " << view;
      const qsizetype large = 300 + maker.Next(3000);
      ASSERT_EQ(FileSearcher(query, 4096, large).SearchBytes(bytes), expected) << context << " view " << large;
    }
  }
}

TEST(EngineManyPhrases, SparsePhrasesOutsideAsciiInLongLegacyBlocks) {
  // Long blocks of ASCII and binary bytes with a phrase outside ASCII now and
  // then, in UTF-8, in Windows-1252 and mixed, in either case: found near
  // the hits of the anchor set (or of a phrase's own anchor), the rest of
  // the block searched as it stands.
  std::mt19937 rng(1919);
  const std::vector<QByteArray> forms = {"M\xC3\x9CLLER", "m\xfcller", "stra\xC3\x9F" "e", "STRA\xDF" "E",
                                         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "caf\xC3\xA9", "CAF\xC9",
                                         "\xC3\x89t\xC3\xA9", "na\xC3\xAFve", "ll" "er", "caf"};
  for (int round = 0; round < 6; ++round) {
    std::optional<AllListsThroughTable> throughTable;  // the anchor set as a table
    if (round >= 4) throughTable.emplace();
    QByteArray bytes;
    while (bytes.size() < 600000) {
      const uint32_t r = rng() % 1000;
      if (r < 3) bytes += forms[rng() % forms.size()];
      else if (r < 60) bytes += rng() % 2 ? "\r\n" : "\n";
      else if (round % 2 && r < 120) bytes += char(0x80 + rng() % 0x80);  // binary-like
      else bytes += "plain ascii words with id-123 ";
    }
    const QString searchText = QStringLiteral("müller\nStraße\nпривет\nnaïve\ncafé\nété\nid-123\nabc\nMÜLLER");
    for (const bool matchCase : {false, true}) {
      const SearchQuery query{searchText, true, matchCase};
      const FileHits expected = ReferenceSearchBytes(bytes, query);
      ASSERT_EQ(FileSearcher(query).SearchBytes(bytes), expected) << round << ' ' << matchCase;
      ASSERT_EQ(FileSearcher(query, 1 << 18, 70000).SearchBytes(bytes), expected) << round << ' ' << matchCase;
    }
  }
}
