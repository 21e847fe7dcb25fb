/*
 * Tests the text encoding used for the stored sample record, and the sample-file workflow built on
 * it. EncodeText turns text into UTF-8 bytes and adds the key's UTF-8 bytes one by one, cycling
 * through the key and taking 255 off any sum above 255, so each byte becomes one character from 1
 * to 255. DecodeText undoes this. TakeSampleSnapshot stores the native paths of the files in the
 * Samples subfolder, joined with bars and encoded, under Snapshot. LoadSampleFiles reads that
 * record back and adds existing regular files that are not yet listed. Last, the shipped samples
 * are checked for their detected encoding and their matching lines.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "common/Error.h"
#include "common/Settings.h"
#include "filelist/AddFolder.h"
#include "filelist/FileListModel.h"
#include "filelist/SampleFiles.h"
#include "search/Rftsfso.h"
#include "search/Search.h"
#include "support/TestEnv.h"

using namespace tessaly;

namespace {

// StoredRecord decodes what TakeSampleSnapshot writes with this key, so these tests pass only
// while the snapshot uses the same key.
const QString kKey = QStringLiteral("quorvant");

// Builds a string from numeric UTF-16 code units, so that expected encoded output can be written
// as numbers.
QString Codes(std::initializer_list<int> codes) {
  QString out;
  for (int c : codes) out.append(QChar(char16_t(c)));
  return out;
}

// Every character from U+0001 to U+00FF.
QString AllLatin1Codes() {
  QString out;
  // Starting at 1 leaves out the NUL character.
  for (int c = 1; c <= 255; ++c) out.append(QChar(char16_t(c)));
  return out;
}

// An absent Snapshot setting gives an empty string, which decodes to empty text.
QString StoredRecord() {
  return DecodeText(GetSetting(QStringLiteral("Snapshot"), QString()), kKey);
}

}  // namespace

// ------------------------------------------------------------ EncodeText / DecodeText

struct EncodeCase {
  const char* name;
  const char* plain;  // UTF-8
  const char* key;
  // One code unit per UTF-8 byte of plain, in the same order.
  QString encoded;
};

class EncodeTextTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTextTable, EncodesUtf8BytesAndDecodesBack) {
  const EncodeCase& c = GetParam();
  const QString plain = QString::fromUtf8(c.plain), key = QString::fromUtf8(c.key);
  // Both directions use the same row, so each row fixes the exact encoded codes as well as the
  // round trip.
  EXPECT_EQ(EncodeText(plain, key), c.encoded);
  EXPECT_EQ(DecodeText(c.encoded, key), plain);
}

// Worked example for the short key: abc with key ab gives 97+97=194, 98+98=196, then the key
// restarts with a, so 99+97=196.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeTextTable,
    ::testing::Values(
        EncodeCase{"Empty", "", "quorvant", QString()},
        // 'a' (97) + 'q' (113)
        EncodeCase{"OneCharacter", "a", "quorvant", Codes({210})},
        // Nine characters: the ninth uses the first key character again.
        EncodeCase{"KeyWrapsAfterEightCharacters", "aaaaaaaaa", "quorvant",
                   Codes({210, 214, 208, 211, 215, 194, 207, 213, 210})},
        // "é" is C3 A9: 195 + 113 = 308 and 169 + 117 = 286, both less 255.
        EncodeCase{"SumsAbove255WrapAndUtf8BytesAreEncoded", "é", "quorvant", Codes({53, 31})},
        EncodeCase{"ShortKeyWraps", "abc", "ab", Codes({194, 196, 196})},
        // 255 + 255 - 255 = 255; decoding gives 0, which wraps to 255.
        EncodeCase{"HighestByteWithHighestKey", "\xc3\xbf", "\xc3\xbf", Codes({195 + 195 - 255, 191 + 191 - 255})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeText, RoundTripsEveryCodeAndUnicodePaths) {
  struct Case {
    const char* name;
    QString plain;
  };
  const Case cases[] = {
      {"every code 1..255", AllLatin1Codes()},
      {"UTF-8 path", QString::fromUtf8("/home/zoë/Ünïcødé/日本語/Ελληνικά/😀 file.txt|/b/c.txt")},
      {"record past 32,767 characters", QString(40000, u'x') + QStringLiteral("|/é")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString encoded = EncodeText(c.plain, kKey);
    // One character of code 1..255 per UTF-8 byte.
    EXPECT_EQ(encoded.size(), c.plain.toUtf8().size());
    // No encoded character falls outside 1..255, so none is NUL and each fits a single Latin-1
    // code.
    EXPECT_TRUE(std::all_of(encoded.begin(), encoded.end(), [](QChar ch) { return ch.unicode() >= 1 && ch.unicode() <= 255; }));
    EXPECT_EQ(DecodeText(encoded, kKey), c.plain);
  }
}

TEST(EncodeText, YieldsOncePerByteAndRefusesBadInput) {
  int yields = 0;
  const QString encoded = EncodeText(QStringLiteral("aé"), kKey, [&] { ++yields; });
  // The callback runs once per UTF-8 byte: a is one byte and é is two, so three calls for encoding
  // and three more for decoding.
  EXPECT_EQ(yields, 3);
  DecodeText(encoded, kKey, [&] { ++yields; });
  EXPECT_EQ(yields, 6);
  // An empty key throws instead of encoding with nothing to add.
  EXPECT_THROW(EncodeText(QStringLiteral("a"), QString()), TessalyError);
  // A stored value that EncodeText cannot have made.
  EXPECT_THROW(DecodeText(QStringLiteral("a€"), kKey), TessalyError);
}

TEST(EncodeText, EveryEncodedCodeSurvivesTheSettingsStore) {
  test::ResetSettings();
  // Each Japanese character is three UTF-8 bytes, so the encoded text mixes those bytes with all
  // 255 single-byte codes, and the store must return every character unchanged.
  const QString encoded = EncodeText(AllLatin1Codes() + QStringLiteral("日本"), kKey);
  SaveSetting(QStringLiteral("Snapshot"), encoded);
  EXPECT_EQ(GetSetting(QStringLiteral("Snapshot"), QString()), encoded);
  EXPECT_EQ(StoredRecord(), AllLatin1Codes() + QStringLiteral("日本"));
}

// ------------------------------------------------------------ sample record

class SampleRecordTest : public ::testing::Test {
 protected:
  // Each fixture test starts from a reset store and its own fresh temporary program folder.
  void SetUp() override {
    test::ResetSettings();
    ASSERT_TRUE(program.isValid());
  }
  QString Sample(const QString& name, const QByteArray& bytes = "x") {
    return test::WriteFile(program.path() + QStringLiteral("/Samples"), name, bytes);
  }
  void StoreRecord(const QStringList& paths) {
    // Writes a record by hand in the form the snapshot test below confirms: paths joined with bars
    // and encoded with kKey.
    SaveSetting(QStringLiteral("Snapshot"), EncodeText(paths.join(u'|'), kKey));
  }
  QTemporaryDir program;
};

TEST_F(SampleRecordTest, RecordsEveryFileOfTheFolderInListingOrder) {
  const QString a = Sample(QStringLiteral("a.txt")), b = Sample(QStringLiteral("no dot")),
                hidden = Sample(QStringLiteral(".hidden"));
  QDir(program.path()).mkpath(QStringLiteral("Samples/sub"));  // folders are not recorded
  TakeSampleSnapshot(program.path());
  // The expected paths use native separators and follow the order that ListFilesInFolder gives for
  // *.*, which includes the hidden file and the name without a dot.
  const QString folder = QDir::toNativeSeparators(program.path() + QStringLiteral("/Samples/"));
  QStringList expected;
  for (const QString& name : ListFilesInFolder(folder, QStringLiteral("*.*"))) expected << folder + name;
  EXPECT_EQ(StoredRecord(), expected.join(u'|'));
  // The set check confirms that exactly these three files were recorded, whatever their order.
  EXPECT_EQ(QSet<QString>(expected.begin(), expected.end()), (QSet<QString>{a, b, hidden}));
}

TEST_F(SampleRecordTest, OneFileHasNoBarAndNoFolderGivesAnEmptyRecord) {
  TakeSampleSnapshot(program.path());  // no Samples folder
  // Even with no Samples folder the snapshot writes the Snapshot key, holding an empty value
  // rather than leaving the key absent.
  EXPECT_TRUE(QSettings(QStringLiteral("Quarnel"), QStringLiteral("Tessaly")).contains(QStringLiteral("Snapshot")));
  EXPECT_EQ(GetSetting(QStringLiteral("Snapshot"), QStringLiteral("absent")), QString());
  QDir(program.path()).mkpath(QStringLiteral("Samples"));
  TakeSampleSnapshot(program.path());  // empty folder
  EXPECT_EQ(GetSetting(QStringLiteral("Snapshot"), QStringLiteral("absent")), QString());
  const QString only = Sample(QStringLiteral("only.txt"));
  TakeSampleSnapshot(program.path());
  // A single file gives its path alone, with no bar before or after it.
  EXPECT_EQ(StoredRecord(), QDir::toNativeSeparators(only));
}

TEST_F(SampleRecordTest, LoadAddsRecordedFilesThatExistOnceEach) {
  const QString a = Sample(QStringLiteral("a.txt")), b = Sample(QStringLiteral("b.txt"));
  const QString gone = program.path() + QStringLiteral("/Samples/gone.txt");
  const QString upper = program.path() + QStringLiteral("/Samples/A.txt");
  Sample(QStringLiteral("A.txt"));
  // The record order is a, gone, b, a, upper, and b is already in the list before loading.
  StoreRecord({a, gone, b, a, upper});
  FileListModel list;
  list.AddFileRow(b);
  EXPECT_EQ(LoadSampleFiles(list, program.path()), 2);
  // b was listed already, gone is skipped, the second a is not added again,
  // A.txt differs from a.txt by case and is a row of its own.
  EXPECT_EQ(list.Paths(), (QStringList{b, a, upper}));
  // A second load finds every recorded file already listed and adds none.
  EXPECT_EQ(LoadSampleFiles(list, program.path()), 0);
  EXPECT_EQ(list.rowCount(), 3);
}

// A "|" in the program folder's name or in a sample's name stays part of its
// path; only regular files become rows.
TEST_F(SampleRecordTest, RecordSurvivesABarInAnyNameAndAddsRegularFilesOnly) {
  const QString folder = program.path() + QStringLiteral("/a|b");
  for (const QString& name : {QStringLiteral("one.txt"), QStringLiteral("two|three.txt")})
    test::WriteFile(folder + QStringLiteral("/Samples"), name, "x");
  QDir(folder).mkpath(QStringLiteral("Samples/sub"));
  TakeSampleSnapshot(folder);
  QStringList expected;
  for (const QString& name : ListFilesInFolder(folder + QStringLiteral("/Samples"), QStringLiteral("*.*")))
    expected << QDir::toNativeSeparators(folder + QStringLiteral("/Samples/") + name);
  // Only the two files are listed; the sub folder is not.
  ASSERT_EQ(expected.size(), 2);
  FileListModel list;
  // Both paths come back whole although the joined record holds extra bars, so loading cannot
  // simply cut the record at every bar.
  EXPECT_EQ(LoadSampleFiles(list, folder), 2);
  EXPECT_EQ(list.Paths(), expected);
  // A record that names a folder adds no row for it.
  StoreRecord({folder + QStringLiteral("/Samples/sub"), expected[0]});
  FileListModel again;
  // Only the file path adds a row; the folder entry is passed over.
  EXPECT_EQ(LoadSampleFiles(again, folder), 1);
  EXPECT_EQ(again.Paths(), QStringList{expected[0]});
}

TEST_F(SampleRecordTest, AbsentOrEmptyRecordAddsNothing) {
  FileListModel list;
  // With no Snapshot key at all nothing is added, and the saved empty value that follows must
  // behave the same.
  EXPECT_EQ(LoadSampleFiles(list, program.path()), 0);
  SaveSetting(QStringLiteral("Snapshot"), QString());
  EXPECT_EQ(LoadSampleFiles(list, program.path()), 0);
  EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(SampleRecordTest, RecordLongerThan32767CharactersIsKeptWhole) {
  QStringList made;
  // 300 names of 118 characters each, with zero-padded three-digit numbers, give a record well
  // past 32,767 characters once the folder is prefixed.
  for (int i = 0; i < 300; ++i) made << Sample(QStringLiteral("%1-%2.txt").arg(i, 3, 10, QLatin1Char('0')).arg(QString(110, u'n')));
  TakeSampleSnapshot(program.path());
  EXPECT_GT(StoredRecord().size(), 32767);
  FileListModel list;
  EXPECT_EQ(LoadSampleFiles(list, program.path()), 300);
  QStringList listed = list.Paths();
  // The names were made in zero-padded order under one folder, so sorting the listed paths makes
  // the two lists comparable.
  listed.sort();
  EXPECT_EQ(listed, made);
}

TEST(ListContains, ExactCaseSensitiveComparison) {
  FileListModel list;
  // An empty list contains nothing, not even an empty path.
  EXPECT_FALSE(ListContains(list, QString()));
  list.AppendRows({QStringLiteral("/a/b.txt"), QString()});
  EXPECT_TRUE(ListContains(list, QStringLiteral("/a/b.txt")));
  EXPECT_TRUE(ListContains(list, QString()));
  // The comparison is exact: a different case or a trailing space makes a different path.
  EXPECT_FALSE(ListContains(list, QStringLiteral("/a/B.txt")));
  EXPECT_FALSE(ListContains(list, QStringLiteral("/a/b.txt ")));
}

// The shipped sample files: their encodings and the lines holding the phrase.
TEST(ShippedSamples, EveryFileDecodesAndHoldsThePhraseOnItsKnownLines) {
  struct Expected {
    const char* name;
    TextEncoding encoding;
    // The 1-based lines holding the sample phrase with case ignored, then with case matched.
    std::vector<qint64> lines, linesMatchingCase;
  };
  const Expected expected[] = {
      {"ansi-windows-1252.txt", TextEncoding::Legacy, {3}, {3}},
      {"utf8-with-mark.txt", TextEncoding::Utf8, {3, 5}, {3}},
      {"utf8-without-mark.txt", TextEncoding::Legacy, {4}, {4}},
      {"utf16-little-endian.txt", TextEncoding::Utf16LE, {2, 4}, {2, 4}},
      {"utf16-big-endian.txt", TextEncoding::Utf16BE, {3}, {3}},
      {"no-match.txt", TextEncoding::Legacy, {}, {}},
  };
  const QString folder = QStringLiteral(TESSALY_SOURCE_DIR "/resources/Samples");
  QStringList names = QDir(folder).entryList(QDir::Files);
  names.sort();
  QStringList listed;
  for (const Expected& e : expected) listed << QString::fromLatin1(e.name);
  listed.sort();
  EXPECT_EQ(names, listed) << "every shipped sample needs a row here";
  const QStringList phrase{QString::fromLatin1(kSamplePhrase)};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(e.name);
    const QByteArray bytes = ReadFileBytes(path);
    DetectedEncoding used{};
    // TextFromBytes reports the encoding it chose through the pointer.
    const QString text = TextFromBytes(bytes, &used);
    EXPECT_EQ(used.encoding, e.encoding);
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tessaly sample: ")));
    const QStringList lines = ReadFileLines(path);
    EXPECT_EQ(SearchLines(lines, phrase, false), e.lines);
    EXPECT_EQ(SearchLines(lines, phrase, true), e.linesMatchingCase);
  }
  // The Western file really is Windows-1252: the euro sign and the en dash.
  EXPECT_TRUE(TextFromBytes(ReadFileBytes(folder + QStringLiteral("/ansi-windows-1252.txt"))).contains(QStringLiteral("3 € – a")));
}

TEST(SampleRecordEncoding, TextBeginningWithAByteOrderMarkRoundTrips) {
  // Leading byte order marks must survive the round trip and not be dropped as a mark when the
  // bytes are turned back into text.
  const QString text = QStringLiteral("\ufeff\ufeff/x|/y");
  EXPECT_EQ(DecodeText(EncodeText(text, QStringLiteral("quorvant")), QStringLiteral("quorvant")), text);
}
