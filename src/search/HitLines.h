#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "search/FastSearch.h"
#include "search/TextDecoder.h"

// The lines around one result row's hit, read again from its file: what the
// hit pane shows. The file is decoded as the search decodes it (the mark
// test and TextDecoder), cut into lines as the search cuts them (CR LF, LF,
// lone CR) and compared with the search's case rule (LowerCase), so the
// pane shows exactly the line that made the row, or says that the file has
// changed since. Reading streams the file in blocks: memory stays bounded
// by the lines shown, whatever the size of the file or of a line, and line
// numbers count to 64 bits.
namespace tessaly {

// Lines shown before and after the hit: the default, and the most allowed.
inline constexpr int kDefaultHitContext = 2;
inline constexpr int kMaxHitContext = 10;
// A line longer than this many UTF-16 units is cut for display: the hit's
// line around its hit (kHitLead units before it), any other line after its
// start. The cut parts are counted (HitLine::cutBefore, cutAfter).
inline constexpr qsizetype kShownLineUnits = 2000;
inline constexpr qsizetype kHitLead = 300;

// One result row to show.
struct HitLinesRequest {
  QString path;
  // The run that made the row: line mode's phrases are the search box's
  // lines; whole-file mode has one phrase, the whole search text.
  QStringList phrases;
  bool lineMode = true;
  bool matchCase = false;
  // Line mode: the row's 1-based line and its phrase (an index into
  // phrases; -1 when the row records none, and then the line is shown
  // without being checked). Whole-file mode shows the file's first hit.
  qint64 line = 0;
  int phrase = -1;
  int context = kDefaultHitContext;  // lines before and after, 0 to kMaxHitContext
  int codePage = kWindows1252;       // the run's page for files without a mark (may be per file)
  bool insideDocuments = false;      // the run searched documents in their text
};

// A marked stretch of a shown line's text.
struct HitMark {
  qsizetype start = 0;
  qsizetype length = 0;
  int phrase = 0;      // index into the request's phrases
  bool hit = false;    // part of the row's own hit (its phrase's first occurrence)
  bool operator==(const HitMark&) const = default;
};

struct HitLine {
  qint64 number = 0;     // 1-based
  QString text;          // the part of the line shown
  qint64 cutBefore = 0;  // units of the line left out before text
  qint64 cutAfter = 0;   // units left out after it
  bool hitLine = false;  // the row's line (line mode), or a line the hit spans
  std::vector<HitMark> marks;  // by start, then length
  bool operator==(const HitLine&) const = default;
};

enum class HitStatus {
  Fine,        // the hit is where the row says
  Changed,     // the file no longer holds the hit there (see reason)
  Unreadable,  // the file is gone or cannot be read (see reason)
};

struct HitLines {
  HitStatus status = HitStatus::Fine;
  QString reason;                 // for Changed and Unreadable, for the user
  TextEncoding encoding = TextEncoding::Legacy;
  // For a document, what was read: "Text of a Word document", "Page 3 of a
  // PDF"; empty for any other file.
  QString reading;
  std::vector<HitLine> lines;     // in file order
  int codePage = kWindows1252;    // with encoding, what the file was read as (EncodingText)
  bool operator==(const HitLines&) const = default;
};

// Reads path (opened and closed within the call). keepGoing, when set, is
// asked between blocks; false abandons the reading (the answer is then
// incomplete and must be dropped). Never throws: a file that cannot be read
// is HitStatus::Unreadable with the reader's description.
HitLines ReadHitLines(const HitLinesRequest& request, const std::function<bool()>& keepGoing = {});
// The same over any source of bytes; readSize: bytes read at a time (tests
// use small sizes to put block edges everywhere).
HitLines ReadHitLines(ByteSource& source, const HitLinesRequest& request,
                      const std::function<bool()>& keepGoing = {}, qsizetype readSize = 1 << 16);

// The program's lower case (LowerCase) of text with, for every unit of the
// result, the index in text of the character it comes from; from has one
// more element, text's size. Folding one character at a time is exact (a
// test holds LowerCase to it), so a stretch of the folded text maps back to
// whole characters of the original.
struct FoldedText {
  QString text;
  std::vector<qsizetype> from;
};
FoldedText FoldWithMap(QStringView text);

}  // namespace tessaly
