/*
 * Holds the matching rules: phrase splitting, the blank test, case folding, containment, and the
 * line-mode and whole-text searches. Any case-insensitive comparison lower-cases both sides
 * through LowerCase. SearchLines folds every line once, then scans all lines for each phrase in
 * turn. SearchWholeText turns line breaks into LF on both sides before calling Contains.
 */
#include "search/Search.h"

#include "search/Rftsfso.h"

namespace tessaly {

QStringList SplitPhrases(const QString& searchText) { return SplitLinesCrLf(searchText); }

bool IsBlankSearchText(const QString& searchText) {
  // Only U+0020 is skipped, so an empty string is blank and a lone line break is not.
  for (const QChar c : searchText)
    if (c != u' ') return false;
  return true;
}

QString LowerCase(QStringView text) {
  bool loneSurrogate = false;
  // The first pass looks for a surrogate that is not part of a valid high-low pair; a valid pair
  // is stepped over whole.
  for (qsizetype i = 0; i < text.size() && !loneSurrogate; ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    else loneSurrogate = c.isSurrogate();
  }
  if (!loneSurrogate) return text.toString().toLower();
  QString out;
  out.reserve(text.size());
  qsizetype start = 0;
  // Lowers the runs between lone surrogates separately and keeps each lone surrogate as it is. For
  // example, "A", U+D800, "B" gives "a", U+D800, "b".
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      out += text.mid(start, i - start).toString().toLower();
      out += c;
      start = i + 1;
    }
  }
  out += text.mid(start).toString().toLower();
  return out;
}

bool Contains(const QString& text, const QString& phrase, bool matchCase) {
  // An empty text matches nothing, even an empty phrase.
  if (text.isEmpty()) return false;
  if (matchCase) return text.contains(phrase);
  return LowerCase(text).contains(LowerCase(phrase));
}

std::vector<qint64> SearchLines(const QStringList& lines, const QStringList& phrases, bool matchCase,
                                std::vector<qsizetype>* groupSizes) {
  std::vector<qint64> hits;
  if (groupSizes) groupSizes->clear();
  QStringList folded;
  if (!matchCase) {
    folded.reserve(lines.size());
    for (const QString& line : lines) folded.append(LowerCase(line));
  }
  const QStringList& haystack = matchCase ? lines : folded;
  for (const QString& phrase : phrases) {
    const QString needle = matchCase ? phrase : LowerCase(phrase);
    const size_t before = hits.size();
    for (qsizetype k = 0; k < haystack.size(); ++k) {
      // Empty lines are skipped, so an empty phrase matches only non-empty lines; k + 1 makes the
      // numbers 1-based.
      if (!haystack[k].isEmpty() && haystack[k].contains(needle)) hits.push_back(qint64(k) + 1);
    }
    if (groupSizes) groupSizes->push_back(qsizetype(hits.size() - before));
  }
  return hits;
}

QString NormalizeLineBreaks(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r') {
      out.append(u'\n');
      // CR LF becomes a single LF, not two.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      out.append(c);
    }
  }
  return out;
}

bool SearchWholeText(const QString& text, const QString& searchText, bool matchCase) {
  const QString phrase = NormalizeLineBreaks(searchText);
  // Text with no CR has only LF breaks, so it is used as it is.
  const QString body = text.contains(u'\r') ? NormalizeLineBreaks(text) : text;
  return Contains(body, phrase, matchCase);
}

}  // namespace tessaly
