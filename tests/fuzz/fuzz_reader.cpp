// The reader and the search on arbitrary bytes: the mark test, every
// decoding, block-wise decoding at any split, line cutting and pieces agree
// with each other, and the fast engine (whole buffer and in small blocks)
// gives the reference engine's rows for a phrase taken from the text, in a
// code page for files without a mark that the fourth byte chooses.
#include <QByteArray>
#include <QStringList>

#include "search/CodePage.h"
#include "search/FastSearch.h"
#include "search/Rftsfso.h"
#include "search/Search.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::vector<CodePageInfo>& pages = KnownCodePages();
  // One more choice than the pages: per file, with a page as fallback.
  const size_t pick = size > 3 ? data[3] % (pages.size() + 1) : 0;
  const int codePage = pick < pages.size() ? pages[pick].number
                                           : PerFileCodePage(pages[(size > 4 ? data[4] : 0) % pages.size()].number);
  DetectedEncoding detected;
  const QString text = TextFromBytes(bytes, &detected, codePage);
  FUZZ_CHECK(detected.markLength <= qsizetype(size));

  // Streaming in two or three blocks gives the same text as one go.
  const QByteArrayView body = bytes.sliced(detected.markLength);
  const qsizetype cut1 = size ? qsizetype(data[0]) % (body.size() + 1) : 0;
  const qsizetype cut2 = cut1 + (size > 1 ? qsizetype(data[1]) % (body.size() - cut1 + 1) : 0);
  TextDecoder decoder(detected.encoding, detected.codePage);
  QString streamed;
  decoder.Decode(body.first(cut1), streamed, false);
  decoder.Decode(body.sliced(cut1, cut2 - cut1), streamed, false);
  decoder.Decode(body.sliced(cut2), streamed, true);
  FUZZ_CHECK(streamed == text);

  // Lines: joining them back with LF gives the text with its breaks unified.
  const QStringList lines = LinesFromBytes(bytes, codePage);
  FUZZ_CHECK(!lines.isEmpty());
  FUZZ_CHECK(lines.join(u'\n') == NormalizeLineBreaks(text));
  for (const QString& line : lines) FUZZ_CHECK(!line.contains(u'\n') && !line.contains(u'\r'));

  const QStringList pieces = PiecesFromBytes(bytes, codePage);
  FUZZ_CHECK(!pieces.isEmpty());
  FUZZ_CHECK(pieces.join(QString()) == text);

  // Every line found by line mode is found by whole-file mode too.
  if (size > 2) {
    const QString phrase = text.mid(qsizetype(data[size - 1]) % (text.size() + 1), 3);
    const bool anyLine = !SearchLines(lines, {phrase}, false).empty();
    if (anyLine) FUZZ_CHECK(SearchWholeText(text, phrase, false));
  }

  // Every search strategy gives the reference rows. The first bytes choose
  // the mode, the case rule, the phrase (a slice of the text, at times in
  // upper case) and the block sizes.
  if (size > 3) {
    const uint8_t flags = data[0], from = data[1], length = data[2];
    QString phrase = text.mid(qsizetype(from) % (text.size() + 1), 1 + length % 8);
    if (flags & 4) phrase = phrase.toUpper();
    if (flags & 8) phrase += QStringLiteral("\n") + text.left(2);
    if (phrase.trimmed().isEmpty()) phrase = QStringLiteral("a");
    const SearchQuery query{phrase, bool(flags & 1), bool(flags & 2), codePage};
    const FileHits expected = ReferenceSearchBytes(bytes, query);
    FUZZ_CHECK(FileSearcher(query).SearchBytes(bytes) == expected);
    const qsizetype block = 1 + (flags >> 4) * 4;
    FUZZ_CHECK(FileSearcher(query, block, block).SearchBytes(bytes) == expected);
  }
  return 0;
}
