#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include <functional>

#include "search/ByteSearch.h"

// The search of one file as the search run performs it. Two engines give the
// same answers:
// - the reference engine reads the whole file with ReadFileLines or
//   ReadFilePieces and applies the matching rules of Search.h; it is the
//   definition of a correct result;
// - the fast engine (FileSearcher) streams the file in blocks and searches
//   bytes wherever that is exact, decoding only what must be decoded.
namespace tessaly {

// What a run searches for, fixed when the run starts.
struct SearchQuery {
  QString searchText;      // the search box text, whole
  bool lineMode = false;   // "Return Line Number Also"
  bool matchCase = false;  // "Match case"
};

// The hits of one file, one element per result row in row order. Line mode:
// 1-based line numbers grouped by phrase in phrase order, ascending within a
// phrase. Whole-file mode: one element 0 when the file holds the text.
using FileHits = std::vector<int>;

// The reference engine. Throws TessalyError when the file cannot be read.
FileHits ReferenceSearchFile(const QString& path, const SearchQuery& query);
FileHits ReferenceSearchBytes(QByteArrayView bytes, const SearchQuery& query);

// Source of a file's bytes for the fast engine.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to max bytes into dst; fewer only at the end. Throws TessalyError.
  virtual qsizetype Read(char* dst, qsizetype max) = 0;
  // True when every byte has been read.
  virtual bool AtEnd() const = 0;
  // Total length, as known when the source was opened.
  virtual qint64 Size() const = 0;
};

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

  // Length of the last file or buffer searched (as found when it was opened).
  qint64 LastSize() const;

  static constexpr qsizetype kDefaultReadSize = 1 << 18;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// Characters outside ASCII whose lower case holds an ASCII character (the
// KELVIN SIGN lowers to 'k', the dotted capital I to 'i' and a combining
// dot). A byte search for an ASCII phrase must not rely on the ASCII bytes
// alone where these occur.
struct FoldToAscii {
  char16_t character;
  char ascii;
  const char* utf8;
};
const std::vector<FoldToAscii>& CharactersFoldingToAscii();

}  // namespace tessaly
