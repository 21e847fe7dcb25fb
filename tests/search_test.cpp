/*
 * Checks the text-matching helpers with literal inputs. It covers substring tests with and without
 * case, cutting search text into phrases, line searches that report 1-based line numbers,
 * whole-text searches where a line break in a phrase stands for any break, and lower-casing that
 * treats each character on its own.
 */
#include <gtest/gtest.h>

#include "search/Search.h"

using namespace tessaly;

TEST(Contains, CaseEmptyTextAndEmptyPhrase) {
  EXPECT_TRUE(Contains(QStringLiteral("xabcx"), QStringLiteral("abc"), true));
  // With true as the third argument case must match; with false both sides are folded, which the
  // accented and Cyrillic lines also check.
  EXPECT_FALSE(Contains(QStringLiteral("xaBcx"), QStringLiteral("abc"), true));
  EXPECT_TRUE(Contains(QStringLiteral("xaBcx"), QStringLiteral("ABC"), false));
  EXPECT_TRUE(Contains(QStringLiteral("ÉTÉ"), QStringLiteral("été"), false));
  EXPECT_TRUE(Contains(QStringLiteral("ЖУК"), QStringLiteral("жук"), false));
  EXPECT_TRUE(Contains(QStringLiteral("x"), QString(), true));   // empty phrase: every non-empty text
  EXPECT_FALSE(Contains(QString(), QString(), true));             // but no empty text
  EXPECT_FALSE(Contains(QString(), QString(), false));
}

TEST(SplitPhrases, EveryLineBreakCutsAndEmptyPhrasesStay) {
  EXPECT_EQ(SplitPhrases(QStringLiteral("abc\nxyz")), (QStringList{"abc", "xyz"}));
  // A CR LF pair cuts once, not twice, and a trailing break leaves an empty last phrase.
  EXPECT_EQ(SplitPhrases(QStringLiteral("abc\r\nxyz\n")), (QStringList{"abc", "xyz", ""}));
  EXPECT_EQ(SplitPhrases(QStringLiteral("\n")), (QStringList{"", ""}));
  EXPECT_TRUE(IsBlankSearchText(QStringLiteral("   ")));
  EXPECT_TRUE(IsBlankSearchText(QString()));
  EXPECT_FALSE(IsBlankSearchText(QStringLiteral("\n")));
  // Only spaces count as blank: a tab or a line break makes the text non-blank.
  EXPECT_FALSE(IsBlankSearchText(QStringLiteral(" \t ")));
}

TEST(SearchLines, RowsGroupedByPhraseThenLine) {
  const QStringList lines = {"one", "has abc", "", "abc and xyz", "ABC", "xyz"};
  EXPECT_EQ(SearchLines(lines, {"abc"}, true), (std::vector<qint64>{2, 4}));
  EXPECT_EQ(SearchLines(lines, {"abc"}, false), (std::vector<qint64>{2, 4, 5}));
  EXPECT_EQ(SearchLines(lines, {"abc", "xyz"}, true), (std::vector<qint64>{2, 4, 4, 6}));
  // An empty phrase matches every non-empty line.
  EXPECT_EQ(SearchLines(lines, {"xyz", ""}, true), (std::vector<qint64>{4, 6, 1, 2, 4, 5, 6}));
  EXPECT_TRUE(SearchLines({QString()}, {"a"}, false).empty());
}

TEST(SearchWholeText, LineBreaksInPhraseMatchAnyLineBreak) {
  for (const char* body : {"start abc\r\nxyz end", "start abc\nxyz end", "start abc\rxyz end"}) {
    EXPECT_TRUE(SearchWholeText(QString::fromLatin1(body), QStringLiteral("abc\nxyz"), true)) << body;
    EXPECT_TRUE(SearchWholeText(QString::fromLatin1(body), QStringLiteral("ABC\nXYZ"), false)) << body;
  }
  EXPECT_FALSE(SearchWholeText(QStringLiteral("abc xyz"), QStringLiteral("abc\nxyz"), true));
  // One break in the phrase needs exactly one break in the text, so a space or a blank line
  // between the words misses.
  EXPECT_FALSE(SearchWholeText(QStringLiteral("abc\n\nxyz"), QStringLiteral("abc\nxyz"), true));
  // A phrase straddling the old 65,536-character piece boundary is found.
  QString big(65536 - 2, u'.');
  // The 65,534 dots put the needle's first two characters before the 65,536 mark and the rest
  // after it.
  big += QStringLiteral("needle");
  EXPECT_TRUE(SearchWholeText(big, QStringLiteral("needle"), true));
}

TEST(LowerCase, DependsOnEachCharacterAlone) {
  // A lone low surrogate stays what it is, whether or not its neighbours change.
  const QString lone = QString(QChar(0xDCDC));
  // Only the A is lowered; the lone low surrogate after it stays as it is.
  EXPECT_EQ(LowerCase(QStringLiteral("A") + lone), QStringLiteral("a") + lone);
  EXPECT_EQ(LowerCase(lone + lone), lone + lone);
  EXPECT_EQ(LowerCase(QStringLiteral("\U00010400")), QStringLiteral("\U00010428"));  // a real pair folds
  EXPECT_EQ(LowerCase(QStringLiteral("\u0130")), QStringLiteral("\u0130").toLower());
  const QString line = lone + lone + QStringLiteral("x");
  // Case-blind matching and whole-text search both keep finding lone surrogates in the phrase and
  // the text.
  EXPECT_TRUE(Contains(line, lone + lone, false));
  EXPECT_TRUE(SearchWholeText(QStringLiteral("ABC\n") + line, lone + lone, false));
}
