#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "search/ByteSearch.h"
#include "search/CodePage.h"

// The search of one file as the search run performs it. Two engines give the
// same answers:
// - the reference engine reads the whole file with ReadFileLines or
//   ReadFilePieces and applies the matching rules of Search.h; it is the
//   definition of a correct result;
// - the fast engine (FileSearcher) streams the file in blocks and searches
//   bytes wherever that is exact, decoding only what must be decoded.
namespace tessaly {

struct SourceInfo;

// What a run searches for, fixed when the run starts.
struct SearchQuery {
  QString searchText;      // the search box text, whole
  bool lineMode = false;   // "Return Line Number Also"
  bool matchCase = false;  // "Match case"
  // The code page of files without a mark (CodePage.h); automatic is the
  // system's, read when a searcher is made.
  int codePage = kAutomaticCodePage;
  // Documents and compressed files are searched in their text
  // (DocumentText.h); off, every file is searched as its bytes.
  bool insideDocuments = false;
};

// The hits of one file, one element of lines per result row in row order.
// Line mode: 1-based line numbers grouped by phrase in phrase order,
// ascending within a phrase; groups names the phrase of each group (its
// 0-based place among the search box's lines) and how many rows it holds,
// for the phrases that hit only. Whole-file mode: one line 0 and one group of
// phrase 0 when the file holds the text.
struct PhraseGroup {
  int phrase = 0;
  qsizetype rows = 0;
  bool operator==(const PhraseGroup&) const = default;
};

struct FileHits {
  std::vector<qint64> lines;
  std::vector<PhraseGroup> groups;

  FileHits() = default;
  // Rows all of the first phrase (tests and whole-file mode).
  FileHits(std::initializer_list<qint64> rows) : lines(rows) {
    if (!lines.empty()) groups.push_back({0, qsizetype(lines.size())});
  }
  // Appends a group of rows for phrase; an empty group adds nothing.
  void AddGroup(int phrase, const std::vector<qint64>& rows) {
    if (rows.empty()) return;
    lines.insert(lines.end(), rows.begin(), rows.end());
    groups.push_back({phrase, qsizetype(rows.size())});
  }
  size_t size() const { return lines.size(); }
  bool empty() const { return lines.empty(); }
  bool operator==(const FileHits&) const = default;
};

// The reference engine. Throws TessalyError when the file cannot be read.
FileHits ReferenceSearchFile(const QString& path, const SearchQuery& query);
FileHits ReferenceSearchBytes(QByteArrayView bytes, const SearchQuery& query);

// Source of a file's bytes for the fast engine.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to max bytes into dst; fewer only at the end. Throws TessalyError.
  virtual qsizetype Read(char* dst, qsizetype max) = 0;
  // True when a read has found the end (a file is read until its end, not
  // up to the length it had when opened).
  virtual bool AtEnd() const = 0;
  // Total length, as known when the source was opened.
  virtual qint64 Size() const = 0;
};

// A regular file, read to its end as the search reads it (a file that grows
// while read is read as far as it has grown). Throws TessalyError with the
// search's description of a file that cannot be opened.
std::unique_ptr<ByteSource> OpenFileSource(const QString& path);

// The fast engine for one query. Holds its buffers between files, so a
// worker thread keeps one and searches file after file with it; it is not
// shared between threads. Memory stays bounded by a few blocks whatever the
// size of a file or the length of its lines.
class FileSearcher {
 public:
  // readSize: bytes read at a time; viewSize: bytes searched at a time (at
  // most readSize). Small sizes serve tests of block boundaries.
  explicit FileSearcher(const SearchQuery& query, qsizetype readSize = kDefaultReadSize,
                        qsizetype viewSize = 0);
  ~FileSearcher();
  FileSearcher(const FileSearcher&) = delete;
  FileSearcher& operator=(const FileSearcher&) = delete;

  // Throws TessalyError when the file cannot be read. keepGoing, when set,
  // is asked between blocks; false abandons the file (the hits are then
  // incomplete and must be dropped).
  FileHits SearchFile(const QString& path, const std::function<bool()>& keepGoing = {});
  FileHits SearchBytes(QByteArrayView bytes);
  FileHits Search(ByteSource& source, const std::function<bool()>& keepGoing = {});

  // Length of the last file or buffer searched: as found when it was
  // opened, or the bytes read when more were (a file that grew).
  qint64 LastSize() const;
  // What the last file searched turned out to be (a document, a binary
  // file) and what kept its text from the search, with documents on. A
  // document that cannot be extracted gives no hits and says why here.
  const SourceInfo& LastSourceInfo() const;

  static constexpr qsizetype kDefaultReadSize = 1 << 18;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Characters outside ASCII whose lower case holds an ASCII character (the
// KELVIN SIGN lowers to 'k', the dotted capital I to 'i' and a combining
// dot). A byte search for an ASCII phrase must not rely on the ASCII bytes
// alone where these occur and the phrase can take in their letter: any
// phrase holding the letter when the character lowers to the letter alone,
// only a phrase ending in it when a character outside ASCII follows it.
struct FoldToAscii {
  char16_t character;
  char ascii;
  bool alone;  // the lower case is the letter alone
  const char* utf8;
  bool Concerns(const QByteArray& asciiPhrase) const {
    return alone ? asciiPhrase.contains(ascii) : asciiPhrase.endsWith(ascii);
  }
};
const std::vector<FoldToAscii>& CharactersFoldingToAscii();

// The code point ranges (first, last) that hold every character changed by
// QChar::toLower. The fast engine looks for the other case forms of a
// phrase's characters only there (looking through all code points would
// cost each search run some milliseconds).
const std::vector<std::pair<char32_t, char32_t>>& RangesWithLowerCase();

}  // namespace tessaly
