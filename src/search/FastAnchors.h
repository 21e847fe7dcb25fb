#pragma once
// Anchors: where in a block's raw bytes a phrase outside ASCII can be. A
// block is transcoded only around the hits of its phrases' anchors, so the
// anchors decide how much of a file with text outside ASCII is decoded.
// They are made once per query (and per code page a file is read in).
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <vector>

#include "search/ByteSearch.h"

namespace tessaly::fast {

// An anchor: a stretch of a phrase turned into byte-class patterns that
// match every raw form the stretch can have in a file: each character of
// the stretch in every case that lower-cases to it (when case is ignored),
// in each raw encoding that rawForms gives for it. A character whose forms
// have one length gives one class per byte; one whose forms have two
// lengths (UTF-8 and a byte of the page) gives two, so the stretch has a
// pattern for each choice (a "variant"; at most kMaxVariants). A line break,
// a lone surrogate, and with case ignored 'i' and U+0307 (which U+0130
// gives as a pair) never qualify. A file text holding the phrase holds one
// of the patterns in its raw bytes nearby: at most before bytes before it
// and after bytes after it; the converse need not hold.
struct Anchor {
  std::vector<BytePattern> patterns;
  qsizetype before = 0, after = 0;
  // The shortest pattern's length; 0 when there is none.
  qsizetype size() const {
    qsizetype shortest = patterns.empty() ? 0 : patterns.front().size();
    for (const BytePattern& p : patterns) shortest = std::min(shortest, p.size());
    return shortest;
  }
};

constexpr size_t kMaxVariants = 4;

// The anchor for files read byte by byte: each character as UTF-8 when
// utf8Forms, and as its byte in the page of byteTable when given
// (stray bytes of the legacy decoding, or every byte of a file read wholly in
// a single-byte page). ASCII characters are their own byte either way; a
// character the page lacks, without UTF-8 forms, has no form and never
// qualifies.
Anchor MakeAnchor(const QString& phrase, bool ignoreCase, bool utf8Forms, const char16_t* byteTable);

// The anchor for UTF-16 files: each character as one unit or a pair.
Anchor MakeUtf16Anchor(const QString& phrase, bool ignoreCase, bool bigEndian);

}  // namespace tessaly::fast
