#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "search/FastSearch.h"

namespace tessaly {

// Rows as GoogleTest shows them when they differ.
inline void PrintTo(const FileHits& hits, std::ostream* os) {
  *os << "lines {";
  for (const qint64 line : hits.lines) *os << ' ' << line;
  *os << " } groups {";
  for (const PhraseGroup& g : hits.groups) *os << ' ' << g.phrase << ':' << g.rows;
  *os << " }";
}

}  // namespace tessaly

namespace tessaly::test {

// Every way the engines can search bytes; each must give the same hits.
struct Strategy {
  std::string name;
  std::function<FileHits(const QByteArray&, const SearchQuery&, const QString& path)> run;
};

inline std::vector<Strategy> Strategies() {
  std::vector<Strategy> all = {
      {"ReferenceFile", [](const QByteArray&, const SearchQuery& q, const QString& path) {
         return ReferenceSearchFile(path, q);
       }},
      {"FastFile", [](const QByteArray&, const SearchQuery& q, const QString& path) {
         return FileSearcher(q).SearchFile(path);
       }},
      {"FastWholeBuffer", [](const QByteArray& b, const SearchQuery& q, const QString&) {
         return FileSearcher(q).SearchBytes(b);
       }},
  };
  // Streamed: chunks of 4 KiB read at a time, searched in tiny blocks, so
  // that every boundary falls inside a character, a CR LF pair and a phrase.
  for (const qsizetype view : {1, 2, 3, 5, 7, 64}) {
    all.push_back({"FastStreamed" + std::to_string(view), [view](const QByteArray& b, const SearchQuery& q,
                                                                 const QString&) {
                     return FileSearcher(q, 4096, view).SearchBytes(b);
                   }});
  }
  all.push_back({"FastFileSmallBlocks", [](const QByteArray&, const SearchQuery& q, const QString& path) {
                   return FileSearcher(q, 4096, 3).SearchFile(path);
                 }});
  return all;
}

}  // namespace tessaly::test
