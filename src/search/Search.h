#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// Matching rules of the search run, free of any file or window.
namespace tessaly {

// The search box text cut into phrases at every line break (CR LF, LF or a
// lone CR), empty phrases included, in order.
QStringList SplitPhrases(const QString& searchText);

// True when searchText, with leading and trailing spaces (U+0020 only)
// removed, is empty. Line breaks are not removed.
bool IsBlankSearchText(const QString& searchText);

// The one lower-casing of the program: QString::toLower, applied so that it
// depends on each character alone. (QString::toLower turns lone surrogates
// into U+FFFD, but only when some other character of the same string
// changes; those are kept as they are here, so a line and the whole text
// holding it fold alike.)
QString LowerCase(QStringView text);

// Containment: the phrase occurs in text, comparing UTF-16 code units; with
// matchCase false both sides are lower-cased first (QString::toLower). An
// empty text contains nothing; an empty phrase is in every non-empty text.
bool Contains(const QString& text, const QString& phrase, bool matchCase);

// Line mode: the 1-based numbers of the matching lines, grouped by phrase in
// phrase order, ascending within a phrase. A line holding two phrases appears
// once in each group. groupSizes, when given, receives the number of rows of
// each phrase's group, one element per phrase.
std::vector<qint64> SearchLines(const QStringList& lines, const QStringList& phrases, bool matchCase,
                                std::vector<qsizetype>* groupSizes = nullptr);

// Every line break (CR LF, LF, lone CR) turned into LF.
QString NormalizeLineBreaks(QStringView text);

// Whole-file mode: true when the whole decoded text holds the search box
// text; a line break in the phrase matches any line break of the file.
bool SearchWholeText(const QString& text, const QString& searchText, bool matchCase);

}  // namespace tessaly
