// The query made ready for the engine: each phrase's canonical bytes, the
// anchors of phrases outside ASCII, the phrase set that finds a long list in
// one pass, and what a code page a file is read in needs. All of it is made
// once per query (a page's forms once per page), none of it per file.
#include <algorithm>
#include <future>
#include <string_view>
#include <unordered_map>

#include "search/FastEngine.h"
#include "search/Search.h"

namespace tessaly {

using namespace fast;

namespace {

// Distinct byte strings to their first index. Qt's hash of a byte array
// cost 2 us a phrase here (a quarter of making a 10,000-phrase query);
// the keys are views of strings that outlive the map.
using FirstIndex = std::unordered_map<std::string_view, int>;

std::string_view View(const QByteArray& bytes) { return {bytes.constData(), size_t(bytes.size())}; }

}  // namespace

void FileSearcher::State::Compile(const SearchQuery& q) {
  query = q;
  codePage = query.codePage = ResolveCodePage(q.codePage);
  // Stray bytes of the legacy decoding are the page's (Windows-1252's
  // under a multibyte page, which SingleByteCharacters gives for one).
  legacyTable = SingleByteCharacters(FallbackCodePage(codePage)).data();
  legacyAlone = MakeAloneTables(legacyTable);
  QStringList texts;
  if (q.lineMode) texts = SplitPhrases(q.searchText);
  else texts = {NormalizeLineBreaks(q.searchText)};
  qsizetype outsideAscii = 0;
  for (QString& text : texts) {
    if (!q.matchCase) text = LowerCase(text);
    outsideAscii += std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() >= 0x80; });
  }
  const bool anchored = outsideAscii <= kMaxAnchoredPhrases || texts.size() < qsizetype(kPhraseSetFrom);
  phrases.reserve(size_t(texts.size()));
  phraseTexts.reserve(texts.size());
  for (const QString& text : texts) {
    if (!text.isEmpty() && (IsLow(text.front().unicode()) || IsHigh(text.back().unicode()))) useReference = true;
    Phrase p;
    p.pattern = BytePattern(Wtf8(text), !q.matchCase);
    const QByteArray& bytes = p.pattern.needle();
    p.ascii = IsAllAscii(bytes.constData(), bytes.size());
    if (!q.matchCase && p.ascii)
      for (const FoldToAscii& f : CharactersFoldingToAscii()) {
        if (!f.Concerns(bytes)) continue;
        p.foldSensitive = true;
        if (std::none_of(foldToAscii.begin(), foldToAscii.end(),
                         [&](const BytePattern& b) { return b.needle() == f.utf8; })) {
          foldToAscii.emplace_back(QByteArray(f.utf8), false);
          foldUnits.push_back(f.character);
          for (int b = 0x80; b < 0x100; ++b)
            if (legacyTable[b] == f.character) foldToAscii.emplace_back(QByteArray(1, char(b)), false);
        }
      }
    anyNonAscii |= !p.ascii;
    anyAscii |= p.ascii && !bytes.isEmpty();
    anyEmpty |= bytes.isEmpty();
    anyFoldSensitive |= p.foldSensitive;
    normalizeBreaks |= !q.lineMode && bytes.contains('\n');
    carryMax = std::max(carryMax, bytes.size() - 1);
    if (!p.ascii && anchored) {
      PhraseAnchors& anchors = p.OwnAnchors();
      anchors.any = MakeAnchor(text, !q.matchCase, true, legacyTable);
      anchors.utf8 = MakeAnchor(text, !q.matchCase, true, nullptr);
      anchors.utf16[0] = MakeUtf16Anchor(text, !q.matchCase, false);
      anchors.utf16[1] = MakeUtf16Anchor(text, !q.matchCase, true);
      // Each character of the canonical text comes from at most 4 raw bytes.
      anchorReach = std::max(anchorReach, 4 * text.size() + 4);
    }
    phrases.push_back(std::move(p));
    phraseTexts.push_back(text);
  }
  headroom = carryMax + 8;
  carry.resize(size_t(carryMax) + 1);  // never empty: copying nothing from a null pointer is undefined
  anchorsEverywhere = strongAnchors = utf16Anchors = true;
  for (const Phrase& p : phrases) {
    anchorsEverywhere &= p.ascii || p.anchorUtf8().size() > 0;
    strongAnchors &= p.ascii || p.anchorAny().size() >= 3;
    utf16Anchors &= p.ascii || p.anchorUtf16(false).size() > 0;
  }
  if (q.lineMode) MakePhraseSet(anchored ? nullptr : &texts);
  if (!phraseSet)
    for (size_t j = 0; j < phrases.size(); ++j)
      if (phrases[j].pattern.size() > 0) oneByOne.push_back(int(j));
  hits.resize(phrases.size());
  lastHit.assign(phrases.size(), 0);
}

void FileSearcher::State::MakeAnchorSet(const QStringList& texts) {
  std::vector<QByteArray> needles;
  FirstIndex ids;  // views of needles' bytes, which stay where they are as the vector grows
  for (const SetEntry& e : setEntries) {
    if (e.ascii) continue;
    const QString& text = texts[e.phrase];
    qsizetype best = 0, bestAt = 0;
    for (qsizetype k = 0, run = 0; k < text.size(); ++k) {
      const char16_t c = text[k].unicode();
      const bool fits = c < 0x80 && c != u'\n' && c != u'\r' && (query.matchCase || (c != u'i' && c != u'k'));
      run = fits ? run + 1 : 0;
      if (run > best) {
        best = run;
        bestAt = k + 1 - run;
      }
    }
    auto add = [&](const QByteArray& literal, const SetAnchor& anchor) {
      if (const auto it = ids.find(View(literal)); it != ids.end()) {
        SetAnchor& same = setAnchors[size_t(it->second)];
        same.before = std::max(same.before, anchor.before);
        same.after = std::max(same.after, anchor.after);
      } else {
        needles.push_back(literal);
        ids.emplace(View(needles.back()), int(needles.size()) - 1);
        setAnchors.push_back(anchor);
      }
    };
    if (best >= 3) {
      add(text.mid(bestAt, best).toLatin1(), {best, 4 * bestAt, 4 * (text.size() - bestAt - best)});
    } else {
      // Its anchor of the legacy decoding: in the set as its spellings,
      // else scanned on its own.
      Anchor anchor = MakeAnchor(text, !query.matchCase, true, legacyTable);
      if (anchor.size() == 0) return;
      std::vector<std::pair<QByteArray, SetAnchor>> literals;
      if (SetLiteralsOf(anchor, literals)) {
        for (const auto& [literal, setAnchor] : literals) add(literal, setAnchor);
      } else {
        if (ownAnchors.size() >= kMaxOwnAnchors) return;
        phrases[size_t(e.phrase)].OwnAnchors().any = std::move(anchor);
        ownAnchors.push_back(e.phrase);
      }
    }
    anchorReach = std::max(anchorReach, 4 * text.size() + 4);
  }
  if (!needles.empty()) anchorSet = PhraseSet::Compile(needles);
  if (anchorSet && !anchorSet->Prepare(anchorScratch)) anchorSet.reset();
  if (!anchorSet) setAnchors.clear(), ownAnchors.clear();
}

// An anchor's patterns as plain literals for the anchor set, which scans
// blocks with their ASCII letters made lower case. A masked byte stands for
// every byte it matches (a letter outside ASCII in either case), so each
// pattern is cut to its longest stretch of at most kMaxSetLiterals
// spellings, at least 3 bytes long (or the whole pattern); the bytes cut off
// join the room around the hit. False when some pattern has no such
// stretch.
bool FileSearcher::State::SetLiteralsOf(const Anchor& anchor, std::vector<std::pair<QByteArray, SetAnchor>>& out) {
  for (const BytePattern& pattern : anchor.patterns) {
    const QByteArray& needle = pattern.needle();
    const QByteArray& masks = pattern.masks();
    const qsizetype n = needle.size();
    // The bytes each place stands for.
    std::vector<std::vector<char>> spellings(static_cast<size_t>(n));
    for (qsizetype k = 0; k < n; ++k) {
      const uint8_t b = uint8_t(needle[k]), m = uint8_t(masks[k]);
      if (m == 0 || (m == 0x20 && b >= 'a' && b <= 'z')) {
        spellings[size_t(k)] = {char(b)};
        continue;
      }
      for (unsigned cleared = m;; cleared = (cleared - 1) & m) {  // every subset of the mask's bits
        spellings[size_t(k)].push_back(char(b & ~cleared));
        if (cleared == 0) break;
      }
    }
    qsizetype bestFrom = 0, bestLength = 0;
    for (qsizetype from = 0; from < n; ++from) {
      size_t count = 1;
      for (qsizetype to = from; to < n; ++to) {
        count *= spellings[size_t(to)].size();
        if (count > kMaxSetLiterals) break;
        if (to + 1 - from > bestLength) bestFrom = from, bestLength = to + 1 - from;
      }
    }
    if (bestLength < std::min<qsizetype>(3, n)) return false;
    std::vector<QByteArray> literals = {QByteArray()};
    for (qsizetype k = bestFrom; k < bestFrom + bestLength; ++k) {
      std::vector<QByteArray> longer;
      for (const QByteArray& l : literals)
        for (const char c : spellings[size_t(k)]) longer.push_back(l + c);
      literals = std::move(longer);
    }
    const SetAnchor room{bestLength, anchor.before + bestFrom, anchor.after + (n - bestFrom - bestLength)};
    for (QByteArray& l : literals) out.emplace_back(std::move(l), room);
  }
  return true;
}

// The smallest p > 0 with bytes[k] == bytes[k + p] for every k.
qsizetype FileSearcher::State::SmallestPeriod(const QByteArray& bytes) {
  std::vector<qsizetype> border(size_t(bytes.size()) + 1, 0);  // of each prefix
  for (qsizetype i = 1, k = 0; i < bytes.size(); ++i) {
    while (k > 0 && bytes[i] != bytes[k]) k = border[size_t(k)];
    if (bytes[i] == bytes[k]) ++k;
    border[size_t(i) + 1] = k;
  }
  return bytes.size() - border[size_t(bytes.size())];
}

// The phrase set of a line search with enough distinct phrases; none when
// it cannot be made (the phrases are then searched one by one).
void FileSearcher::State::MakePhraseSet(const QStringList* anchorTexts) {
  std::vector<QByteArray> needles;
  FirstIndex first;
  first.reserve(phrases.size());
  sameAs.assign(phrases.size(), 0);
  for (size_t j = 0; j < phrases.size(); ++j) {
    const QByteArray& bytes = phrases[j].pattern.needle();
    if (bytes.isEmpty()) {
      if (emptyPhrase < 0) emptyPhrase = int(j);
      sameAs[j] = emptyPhrase;
      continue;
    }
    if (const auto [it, added] = first.emplace(View(bytes), int(j)); !added) {
      sameAs[j] = it->second;
      continue;
    }
    sameAs[j] = int(j);
    if (oneByOne.size() < kMaxOneByOne && 2 * SmallestPeriod(bytes) <= bytes.size()) {
      oneByOne.push_back(int(j));
      continue;
    }
    setEntries.push_back({int(j), bytes.size(), phrases[j].ascii});
    needles.push_back(bytes);
  }
  if (needles.size() < kPhraseSetFrom) needles.clear();
  // The anchor set compiles beside the phrase set (each takes tens of ms
  // for a long list); it reads only setEntries, made above, and writes
  // only what is its own.
  std::future<void> anchorsMade;
  if (anchorTexts && !needles.empty())
    anchorsMade = std::async(std::launch::async, [this, anchorTexts] { MakeAnchorSet(*anchorTexts); });
  phraseSet = PhraseSet::Compile(needles);
  if (anchorsMade.valid()) anchorsMade.get();
  if (phraseSet && !phraseSet->Prepare(scratch)) phraseSet.reset();
  if (!phraseSet) {
    anchorSet.reset();
    setAnchors.clear();
    ownAnchors.clear();
    setEntries.clear();
    sameAs.clear();
    oneByOne.clear();
    return;
  }
  copies.assign(phrases.size(), {});
  for (size_t j = 0; j < phrases.size(); ++j) copies[size_t(sameAs[j])].push_back(int(j));
}

const FileSearcher::State::PageForms& FileSearcher::State::FormsOfPage(int number) {
  for (const auto& forms : pageForms)
    if (forms->page == number) return *forms;
  auto forms = std::make_unique<PageForms>();
  forms->page = number;
  forms->multibyte = IsMultibyteCodePage(number);
  if (!forms->multibyte) {
    const char16_t* table = SingleByteCharacters(number).data();
    forms->alone = MakeAloneTables(table);
    for (const char16_t c : foldUnits)
      for (int b = 0x80; b < 0x100; ++b)
        if (table[b] == c) forms->foldToAscii.emplace_back(QByteArray(1, char(b)), false);
    // Every character a byte of the page can give (folded when case is
    // ignored).
    QString chars;
    for (int b = 0; b < 0x100; ++b) {
      const QString c{QChar(table[b])};
      chars += query.matchCase ? c : LowerCase(c);
    }
    forms->anchors.resize(phrases.size());
    forms->absent.resize(phrases.size());
    for (size_t j = 0; j < phrases.size(); ++j) {
      if (phrases[j].ascii) continue;
      const QString& text = phraseTexts[j];
      forms->anchors[j] = MakeAnchor(text, !query.matchCase, false, table);
      forms->absent[j] = std::any_of(text.begin(), text.end(), [&](QChar c) { return !chars.contains(c); });
    }
  }
  pageForms.push_back(std::move(forms));
  return *pageForms.back();
}

}  // namespace tessaly
