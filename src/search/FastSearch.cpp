// The driver of the fast engine, and the reference engine. A file is read in
// chunks, cut into blocks between characters (FastRead.h) and each block
// handed to the searcher of its encoding (FastPieces.cpp), which sends its
// pieces to the matcher (FastMatch.cpp); the rows are given at the end
// (FastRows.cpp). How it all stays exact: the notes in FastEngine.h.
#include "search/FastSearch.h"

#include <algorithm>
#include <cstring>

#include "search/DocumentText.h"
#include "search/FastEngine.h"
#include "search/FastRead.h"
#include "search/Rftsfso.h"
#include "search/Search.h"

namespace tessaly {

namespace {

FileHits WholeFileHit(bool found) { return found ? FileHits{0} : FileHits{}; }

FileHits LineModeHits(const QStringList& lines, const SearchQuery& query) {
  std::vector<qsizetype> sizes;
  FileHits hits;
  hits.lines = SearchLines(lines, SplitPhrases(query.searchText), query.matchCase, &sizes);
  for (size_t j = 0; j < sizes.size(); ++j)
    if (sizes[j] > 0) hits.groups.push_back({int(j), sizes[j]});
  return hits;
}

}  // namespace

FileHits ReferenceSearchBytes(QByteArrayView bytes, const SearchQuery& query) {
  const int codePage = ResolveCodePage(query.codePage);
  if (query.lineMode) return LineModeHits(LinesFromBytes(bytes, codePage), query);
  return WholeFileHit(
      SearchWholeText(PiecesFromBytes(bytes, codePage).join(QString()), query.searchText, query.matchCase));
}

FileHits ReferenceSearchFile(const QString& path, const SearchQuery& query) {
  if (query.insideDocuments) {
    // The source gives a document's text and any other file's bytes: one
    // reading serves both.
    try {
      return ReferenceSearchBytes(ExtractDocumentText(path), query);
    } catch (const DocumentError&) {
      return {};
    }
  }
  const int codePage = ResolveCodePage(query.codePage);
  if (query.lineMode) return LineModeHits(ReadFileLines(path, codePage), query);
  return WholeFileHit(
      SearchWholeText(ReadFilePieces(path, codePage).join(QString()), query.searchText, query.matchCase));
}

using namespace fast;

void FileSearcher::State::StartFile() {
  page = encoding == TextEncoding::CodePage ? &FormsOfPage(filePage) : nullptr;
  if (encoding == TextEncoding::Utf32LE || encoding == TextEncoding::Utf32BE ||
      (encoding == TextEncoding::CodePage && page->multibyte))
    decoder = std::make_unique<TextDecoder>(encoding, filePage);
  heldHigh.clear();
  carryLen = 0;
  lineAtBlock = 1;
  crBefore = normCr = false;
  ForgetRows();
  emptyLine = 1;
  emptyWalk = {};
  found = false;
}

// One block of the file's bytes after the mark, cut between characters.
// final: no bytes follow; the decoder gives out what it holds.
void FileSearcher::State::ProcessBlock(char* p, qsizetype n, bool final) {
  if (IsUtf16()) return SearchUtf16Block(p, n, final);
  if (IsSingleBytePage()) return SearchPageBlock(p, n, final);
  if (!IsUnicodeEncoding()) return SearchLegacyBlock(p, n, final);
  char* s = nullptr;
  const qsizetype len = TranscodeUnicode(p, n, final, s);
  SearchPiece(s, len, final, false);
}

FileHits FileSearcher::State::Run(ByteSource& source, const std::function<bool()>& keepGoing) {
  if (useReference) {
    // Rare enough to read whole: see the notes in FastEngine.h.
    QByteArray all;
    while (!source.AtEnd()) {
      const qsizetype at = all.size();
      all.resize(at + readSize);
      const qsizetype n = source.Read(all.data() + at, readSize);
      all.resize(at + n);
      if (n == 0) break;
    }
    return ReferenceSearchBytes(all, query);
  }
  const qsizetype room = headroom;
  // Under a page that reads whole files the first read holds every byte
  // that decides whether a file without a mark is read as UTF-8.
  const qsizetype startRead = std::min(readSize, query.lineMode ? kFirstRead : kWholeFileFirstRead);
  const qsizetype firstRead = ReadsWholeFiles(codePage) ? std::max(startRead, kUtf8TestHead) : startRead;
  const qsizetype bufferSize = std::max(readSize, firstRead);
  if (raw.size() < size_t(room + bufferSize)) raw.resize(size_t(room + bufferSize));
  char* const data = raw.data() + room;
  char heldBytes[4];
  qsizetype held = 0;  // bytes of a character cut by the previous chunk's end
  bool first = true, finalDone = false;
  // In whole-file mode reads start small and grow: the search often stops
  // at a hit early in a file. Line mode reads whole blocks from the start:
  // a file that fits in one is one final block, whose line breaks are
  // counted only up to its matches.
  qsizetype chunk = query.lineMode ? bufferSize : firstRead;
  for (;;) {
    const qsizetype want = chunk;
    chunk = std::min(readSize, chunk * 2);
    const qsizetype n = source.Read(data, want);
    const bool last = source.AtEnd() || n < want;  // a short read only at the end
    readBytes += n;
    std::memcpy(data - held, heldBytes, size_t(held));
    char* begin = data - held;
    qsizetype total = held + n;
    held = 0;
    if (first) {
      first = false;
      // A file shorter than the first read is all in it, so total stands
      // for its length where the mark test needs one.
      const DetectedEncoding detected =
          DetectEncoding(QByteArrayView(begin, std::min(total, DetectBytes(codePage))), total, codePage);
      encoding = detected.encoding;
      filePage = detected.codePage;
      const qsizetype mark = std::min<qsizetype>(detected.markLength, total);
      begin += mark;
      total -= mark;
      if (!query.lineMode && phrases.front().pattern.size() == 0) {
        // Whole-file mode with an empty text: every file with any text.
        return WholeFileHit(total > 0);
      }
      StartFile();
      validFrom = begin;
      validTo = begin + std::min(total, detected.validUtf8);
    }
    // The chunk in blocks of at most viewSize, each cut between characters
    // (UTF-16 and UTF-32 are cut anywhere: their decoder keeps the rest).
    qsizetype pos = 0;
    while (pos < total) {
      qsizetype end = std::min(total, pos + viewSize);
      if (!(last && end == total)) {
        if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
          end = pos + Utf16CutBefore(begin + pos, end - pos, total - pos, encoding == TextEncoding::Utf16BE);
          if (end == pos) {  // one unit or pair longer than the block
            const qsizetype len =
                Utf16SequenceAt(begin + pos, total - pos, encoding == TextEncoding::Utf16BE);
            if (len > 0) end = pos + len;
            else if (last) end = total;
            else KeepForNextChunk(begin, pos, total, end, heldBytes, held);
          }
        } else if (!IsUnicodeEncoding() && !IsSingleBytePage()) {
          const qsizetype cut = pos + Utf8CutBefore(begin + pos, end - pos, total - pos);
          if (cut > pos) {
            end = cut;
          } else {  // one character longer than the block
            const int len = Utf8SequenceAt(begin + pos, total - pos);
            if (len > 0) end = pos + len;
            else if (last) end = total;  // cut off by the end of the file: decoded byte by byte
            else KeepForNextChunk(begin, pos, total, end, heldBytes, held);  // the rest comes with the next chunk
          }
        }
      }
      const bool finalBlock = last && end == total;
      if (end > pos || finalBlock) {
        ProcessBlock(begin + pos, end - pos, finalBlock);
        finalDone |= finalBlock;
      }
      pos = end;
      if (found) return WholeFileHit(true);
    }
    validFrom = validTo = nullptr;
    if (last) break;
    if (keepGoing && !keepGoing()) return {};
  }
  // A text that ends with no bytes left to search: flush the decoder and
  // the line walk.
  if (!finalDone) ProcessBlock(data, 0, true);
  if (!query.lineMode) return WholeFileHit(found);
  return Rows();
}

FileSearcher::FileSearcher(const SearchQuery& query, qsizetype readSize, qsizetype viewSize)
    : s_(std::make_unique<State>()) {
  s_->readSize = std::max<qsizetype>(readSize, kDetectBytes);
  s_->viewSize = viewSize > 0 ? std::min(viewSize, s_->readSize) : s_->readSize;
  // Whole-file mode stops at the first hit: blocks of 32 KiB spare the
  // anchor scans and transcoding of most of a chunk that holds one early.
  if (!query.lineMode && viewSize <= 0) s_->viewSize = std::min(s_->viewSize, kWholeFileView);
  s_->documents = query.insideDocuments;
  s_->Compile(query);
}

FileSearcher::~FileSearcher() = default;

FileHits FileSearcher::Search(ByteSource& source, const std::function<bool()>& keepGoing) {
  s_->readBytes = 0;
  FileHits hits = s_->Run(source, keepGoing);
  s_->lastSize = std::max(source.Size(), s_->readBytes);
  return hits;
}

qint64 FileSearcher::LastSize() const { return s_->lastSize; }

const SourceInfo& FileSearcher::LastSourceInfo() const { return s_->lastInfo; }

FileHits FileSearcher::SearchFile(const QString& path, const std::function<bool()>& keepGoing) {
  s_->lastInfo = SourceInfo{};
  if (!s_->documents) {
    FileSource source(path);
    return Search(source, keepGoing);
  }
  const std::unique_ptr<ByteSource> source = OpenSearchSource(path, true, &s_->lastInfo, keepGoing);
  try {
    return Search(*source, keepGoing);
  } catch (const DocumentError& e) {
    // Not searched as bytes either: the run lists it with the reason.
    s_->lastInfo.problem = SourceInfo::Problem::NotExtracted;
    s_->lastInfo.reason = e.description();
    s_->lastSize = source->Size();
    return {};
  }
}

FileHits FileSearcher::SearchBytes(QByteArrayView bytes) {
  MemorySource source(bytes);
  return Search(source);
}

}  // namespace tessaly
