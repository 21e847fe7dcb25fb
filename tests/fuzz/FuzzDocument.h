#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "search/DocumentText.h"
#include "search/FastSearch.h"
#include "tests/fuzz/FuzzCheck.h"

// The document fuzzers write each input to a file of their own and search
// it with documents on: extraction never crashes or hangs, gives UTF-8 with
// its mark or a DocumentError, and both engines give the same rows for a
// phrase taken from the text.
namespace tessaly::fuzz {

inline QString InputPath() {
  static const QString path =
      QDir::tempPath() + QStringLiteral("/tessaly-fuzz-%1.bin").arg(QCoreApplication::applicationPid());
  return path;
}

inline bool WriteInput(const QByteArray& bytes) {
  QFile f(InputPath());
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline void CheckDocument(unsigned char phraseSeed) {
  SourceInfo info;
  QByteArray text;
  try {
    text = ExtractDocumentText(InputPath(), &info);
  } catch (const TessalyError&) {
    return;
  }
  if (IsExtracted(info.kind) && !IsCompressed(info.kind)) {
    FUZZ_CHECK(text.startsWith("\xEF\xBB\xBF"));
    const QByteArray body = text.sliced(3);
    FUZZ_CHECK(QString::fromUtf8(body).toUtf8() == body);
  }
  const QString all = QString::fromUtf8(text);
  const QString phrase = all.mid(phraseSeed % (all.size() + 1), 3);
  for (bool lineMode : {true, false}) {
    SearchQuery query{phrase, lineMode, false};
    query.insideDocuments = true;
    FileSearcher searcher(query);
    FileHits fast, reference;
    try {
      fast = searcher.SearchFile(InputPath());
      reference = ReferenceSearchFile(InputPath(), query);
    } catch (const TessalyError&) {
      continue;
    }
    FUZZ_CHECK(fast == reference);
  }
}

}  // namespace tessaly::fuzz
