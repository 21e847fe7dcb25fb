#include "search/HitLines.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>

#include "common/Error.h"
#include "search/DocumentText.h"
#include "search/Rftsfso.h"
#include "search/Search.h"

namespace tessaly {

namespace {

// n, or n - 1 when the first n units of s would end inside a surrogate pair.
qsizetype WholePairsLeft(QStringView s, qsizetype n) {
  if (n > 0 && n < s.size() && s[n - 1].isHighSurrogate() && s[n].isLowSurrogate()) return n - 1;
  return n;
}

// at, or at - 1 when at falls inside a surrogate pair (the pair is kept).
qsizetype PairStart(QStringView s, qsizetype at) {
  if (at > 0 && at < s.size() && s[at].isLowSurrogate() && s[at - 1].isHighSurrogate()) return at - 1;
  return at;
}

// The index in the original text just after the character that folded unit
// end - 1 comes from.
qsizetype OriginalEnd(const FoldedText& folded, qsizetype end) {
  if (end <= 0) return folded.from.front();
  const qsizetype last = folded.from[size_t(end - 1)];
  size_t j = size_t(end);
  while (folded.from[j] == last) ++j;  // from ends with the text's size
  return folded.from[j];
}

// Every occurrence of needle (non-overlapping, left to right) in text, under
// the case rule.
std::vector<std::pair<qsizetype, qsizetype>> Occurrences(QStringView text, const FoldedText* folded,
                                                         const QString& needle) {
  std::vector<std::pair<qsizetype, qsizetype>> out;
  if (needle.isEmpty()) return out;
  if (!folded) {
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
      out.emplace_back(at, needle.size());
    return out;
  }
  for (qsizetype at = folded->text.indexOf(needle); at >= 0;
       at = folded->text.indexOf(needle, at + needle.size())) {
    const qsizetype start = folded->from[size_t(at)];
    out.emplace_back(start, OriginalEnd(*folded, at + needle.size()) - start);
  }
  return out;
}

// The first occurrence of a phrase in a stream of text fed piece by piece.
// Keeps only as much of the stream as a match cut by a piece's end can have
// begun in, so a line of any length costs little memory.
class Finder {
 public:
  Finder(const QString& phrase, bool matchCase) : fold_(!matchCase), needle_(matchCase ? phrase : LowerCase(phrase)) {}

  bool Found() const { return found_.has_value(); }
  qint64 Start() const { return found_->first; }
  qint64 End() const { return found_->second; }

  // text continues the stream; it never ends inside a surrogate pair unless
  // the stream ends there.
  void Feed(QStringView text) {
    if (found_ || text.isEmpty()) return;
    if (needle_.isEmpty()) {
      found_.emplace(bufStart_ + buf_.size(), bufStart_ + buf_.size());
      return;
    }
    // Folding never shortens a character, so a match that began before the
    // last needle - 1 units would have been found already.
    const qsizetype keep = needle_.size() - 1;
    if (buf_.size() > keep) {
      const qsizetype cut = PairStart(buf_, buf_.size() - keep);
      buf_.remove(0, cut);
      bufStart_ += cut;
    }
    buf_ += text;
    if (!fold_) {
      const qsizetype at = buf_.indexOf(needle_);
      if (at >= 0) found_.emplace(bufStart_ + at, bufStart_ + at + needle_.size());
      return;
    }
    // The map back to the original text only once there is a match.
    if (!LowerCase(buf_).contains(needle_)) return;
    const FoldedText folded = FoldWithMap(buf_);
    const qsizetype at = folded.text.indexOf(needle_);
    if (at >= 0)
      found_.emplace(bufStart_ + folded.from[size_t(at)], bufStart_ + OriginalEnd(folded, at + needle_.size()));
  }

 private:
  bool fold_;
  QString needle_;
  QString buf_;
  qint64 bufStart_ = 0;
  std::optional<std::pair<qint64, qint64>> found_;
};

// What is kept of one line: its first units, and, while a long line streams
// past, its last units, from which the window around a hit deep inside it
// is taken once the hit is known.
class LineCapture {
 public:
  LineCapture(qint64 number, qint64 streamStart, qsizetype keepTail)
      : number_(number), streamStart_(streamStart), keepTail_(keepTail) {}

  qint64 Number() const { return number_; }
  qint64 StreamStart() const { return streamStart_; }
  qint64 Length() const { return length_; }
  bool HasHit() const { return hitOffset_ >= 0; }
  qint64 HitOffset() const { return hitOffset_; }

  void Append(QStringView piece) {
    if (piece.isEmpty()) return;
    const bool headWhole = head_.size() == length_;
    if (!long_ && length_ + piece.size() <= kShownLineUnits) {
      head_ += piece;
    } else {
      if (!long_) {
        tail_ = head_;
        tailStart_ = 0;
        long_ = true;
      }
      if (headWhole && head_.size() < kShownLineUnits)
        head_ += piece.left(WholePairsLeft(piece, kShownLineUnits - head_.size()));
      if (tail_.size() > keepTail_) {
        const qsizetype cut = PairStart(tail_, tail_.size() - keepTail_);
        tail_.remove(0, cut);
        tailStart_ += cut;
      }
      tail_ += piece;
      if (windowed_ && window_.size() == length_ - winStart_ && window_.size() < kShownLineUnits)
        window_ += piece.left(WholePairsLeft(piece, kShownLineUnits - window_.size()));
    }
    length_ += piece.size();
    if (HasHit() && !decided_ && length_ > hitOffset_) Decide();
  }

  // Counts units without keeping them (lines that are never shown).
  void Skip(qsizetype units) { length_ += units; }

  // The row's hit begins at offset and runs length units (it may go on past
  // the end of the line).
  void SetHit(qint64 offset, qint64 length) {
    hitOffset_ = offset;
    hitLength_ = length;
    if (length_ > hitOffset_ || complete_) Decide();
  }

  void Complete() {
    complete_ = true;
    if (HasHit() && !decided_) Decide();
  }

  HitLine Shown() const {
    HitLine line;
    line.number = number_;
    if (windowed_) {
      line.text = window_;
      line.cutBefore = winStart_;
    } else {
      line.text = head_;
    }
    line.cutAfter = length_ - line.cutBefore - line.text.size();
    return line;
  }

 private:
  // A hit that starts near the head is shown in it; otherwise the line is
  // shown from kHitLead units before the hit. The tail still holds that
  // part: the hit is known at the latest one piece after its start arrived,
  // and the tail keeps kHitLead + the phrase's length before each piece.
  void Decide() {
    decided_ = true;
    if (hitOffset_ + std::min<qint64>(hitLength_, 100) <= kShownLineUnits || !long_) return;
    windowed_ = true;
    qint64 from = std::max<qint64>(tailStart_, hitOffset_ - kHitLead);
    const qsizetype at = PairStart(tail_, qsizetype(from - tailStart_));
    winStart_ = tailStart_ + at;
    window_ = tail_.mid(at, WholePairsLeft(QStringView(tail_).mid(at), kShownLineUnits));
  }

  qint64 number_;
  qint64 streamStart_;  // whole-file mode: the stream position of the line's first unit
  qsizetype keepTail_;
  qint64 length_ = 0;
  QString head_;
  bool long_ = false;  // longer than the head: the tail is kept
  QString tail_;
  qint64 tailStart_ = 0;
  qint64 hitOffset_ = -1, hitLength_ = 0;
  bool decided_ = false, complete_ = false;
  bool windowed_ = false;
  qint64 winStart_ = 0;
  QString window_;
};

QString Quoted(const QString& phrase) {
  constexpr qsizetype kMost = 80;
  QString shown = phrase.size() > kMost ? phrase.left(WholePairsLeft(phrase, kMost)) + QChar(0x2026) : phrase;
  shown.replace(QLatin1Char('\n'), QChar(0x21B5));
  return QLatin1Char('"') + shown + QLatin1Char('"');
}

// Reads the decoded text of a file piece by piece and keeps what the answer
// needs: the lines around the row's line (line mode) or around the file's
// first hit (whole-file mode).
class HitReader {
 public:
  explicit HitReader(const HitLinesRequest& r) : r_(r) {
    context_ = std::clamp(r.context, 0, kMaxHitContext);
    if (r_.lineMode) {
      target_ = std::max<qint64>(1, r_.line);
      lastShown_ = target_ + context_;
      if (r_.phrase >= 0 && r_.phrase < r_.phrases.size() && !r_.phrases[r_.phrase].isEmpty())
        finder_.emplace(r_.phrases[r_.phrase], r_.matchCase);
      keepTail_ = kHitLead + (finder_ ? r_.phrases[r_.phrase].size() : 0) + 2;
    } else {
      const QString text = NormalizeLineBreaks(r_.phrases.value(0));
      span_ = text.count(QLatin1Char('\n'));
      finder_.emplace(text, r_.matchCase);
      keepTail_ = kHitLead + text.size() + 2;
    }
    cur_.emplace(1, 0, keepTail_);
    // Every phrase that can be marked, folded once for all the lines shown.
    for (int j = 0; j < r_.phrases.size(); ++j) {
      const QString& phrase = r_.phrases[j];
      if (phrase.isEmpty() || phrase.contains(QLatin1Char('\n')) || phrase.contains(QLatin1Char('\r'))) continue;
      QString needle = r_.matchCase ? phrase : LowerCase(phrase);
      if (!needle.isEmpty()) needles_.push_back({Lead(needle), std::move(needle), j});
    }
  }

  // Takes the next piece of decoded text; false once nothing more is needed.
  bool Feed(QStringView text) {
    if (done_) return false;
    if (!r_.lineMode && !finder_->Found()) {
      finder_->Feed(Normalized(text));
      if (finder_->Found()) LocateFound();
    }
    qsizetype start = 0;
    const qsizetype n = text.size();
    if (pendingCr_ && n > 0) {
      if (text[0] == u'\n') start = 1;
      pendingCr_ = false;
    }
    qsizetype pieceStart = start;
    for (qsizetype i = start; i < n; ++i) {
      const QChar c = text[i];
      if (c != u'\n' && c != u'\r') continue;
      OnText(text.mid(pieceStart, i - pieceStart));
      OnLineEnd();
      if (c == u'\r') {
        if (i + 1 < n) {
          if (text[i + 1] == u'\n') ++i;
        } else {
          pendingCr_ = true;
        }
      }
      pieceStart = i + 1;
      if (done_) return false;
    }
    OnText(text.mid(pieceStart));
    return true;
  }

  HitLines Finish(bool reachedEnd) {
    if (reachedEnd && !done_) OnLineEnd();  // the last line, with or without a break
    HitLines out;
    if (r_.lineMode) {
      if (!targetSeen_) {
        out.status = HitStatus::Changed;
        out.reason = QStringLiteral("The file ends at line %1 now, before line %2: it has changed since the search.")
                         .arg(lastNumber_)
                         .arg(target_);
        return out;
      }
      if (!targetHolds_) {
        out.status = HitStatus::Changed;
        out.reason = QStringLiteral("Line %1 no longer holds %2: the file has changed since the search.")
                         .arg(target_)
                         .arg(Quoted(r_.phrases.value(r_.phrase)));
      }
    } else if (!finder_->Found()) {
      out.status = HitStatus::Changed;
      out.reason = QStringLiteral("The file no longer holds %1: it has changed since the search.")
                       .arg(Quoted(r_.phrases.value(0)));
      return out;
    }
    for (const LineCapture& capture : lines_) {
      if (capture.Number() > lastShown_) break;
      if (capture.Number() < firstShown()) continue;
      out.lines.push_back(Marked(capture));
    }
    return out;
  }

 private:
  qint64 firstShown() const {
    if (r_.lineMode) return target_ - context_;
    return startLine_ - context_;
  }

  // The piece as the whole-file comparison sees it: every line break LF.
  QString Normalized(QStringView text) const {
    bool skipLf = pendingCr_;
    if (!text.contains(u'\r') && !(skipLf && text.startsWith(u'\n'))) return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (skipLf && i == 0 && c == u'\n') continue;
      if (c == u'\r') {
        out += u'\n';
        if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      } else {
        out += c;
      }
    }
    return out;
  }

  // The whole-file hit has just been found: its start may lie in a line
  // already read.
  void LocateFound() {
    const qint64 s = finder_->Start();
    for (LineCapture& capture : lines_) {
      if (s <= capture.StreamStart() + capture.Length()) {
        StartHitIn(capture, s);
        break;
      }
    }
    if (startLine_ == 0 && s < cur_->StreamStart() + cur_->Length()) StartHitIn(*cur_, s);
    if (startLine_ == 0) return;
    // A hit that spans lines already read may also have ended in one.
    for (const LineCapture& capture : lines_)
      if (capture.Number() >= startLine_) MaybeEndHitIn(capture);
  }

  void StartHitIn(LineCapture& capture, qint64 s) {
    startLine_ = capture.Number();
    capture.SetHit(s - capture.StreamStart(), finder_->End() - s);
    std::erase_if(lines_, [&](const LineCapture& l) { return l.Number() < startLine_ - context_; });
  }

  void MaybeEndHitIn(const LineCapture& capture) {
    if (endLine_ != 0) return;
    // The hit's last unit is in this line or is its line break.
    const qint64 last = std::max(finder_->Start(), finder_->End() - 1);
    if (last <= capture.StreamStart() + capture.Length()) {
      endLine_ = capture.Number();
      lastShown_ = endLine_ + context_;
    }
  }

  bool Capturing() const { return r_.lineMode ? cur_->Number() >= target_ - context_ : true; }

  void OnText(QStringView piece) {
    if (piece.isEmpty()) return;
    LineCapture& cur = *cur_;
    if (r_.lineMode) {
      if (cur.Number() == target_ && finder_) {
        finder_->Feed(piece);
        if (finder_->Found() && !cur.HasHit()) cur.SetHit(finder_->Start(), finder_->End() - finder_->Start());
      }
    } else if (finder_->Found() && startLine_ == 0 && finder_->Start() < cur.StreamStart() + cur.Length() + piece.size()) {
      startLine_ = cur.Number();
      const qint64 s = finder_->Start();
      std::erase_if(lines_, [&](const LineCapture& l) { return l.Number() < startLine_ - context_; });
      // Appended first, so that the hit's start has arrived when it is set.
      cur.Append(piece);
      cur.SetHit(s - cur.StreamStart(), finder_->End() - s);
      return;
    }
    if (Capturing()) cur.Append(piece);
    else cur.Skip(piece.size());
  }

  void OnLineEnd() {
    LineCapture& cur = *cur_;
    lastNumber_ = cur.Number();
    if (!r_.lineMode && finder_->Found()) {
      if (startLine_ == 0 && finder_->Start() <= cur.StreamStart() + cur.Length()) StartHitIn(cur, finder_->Start());
      if (startLine_ != 0) MaybeEndHitIn(cur);
    }
    cur.Complete();
    if (r_.lineMode && cur.Number() == target_) {
      targetSeen_ = true;
      if (finder_) targetHolds_ = finder_->Found();
      else if (r_.phrase >= 0 && r_.phrase < r_.phrases.size()) targetHolds_ = cur.Length() > 0;  // the empty phrase
      else targetHolds_ = true;  // no phrase recorded: nothing to check
    }
    const qint64 next = cur.Number() + 1;
    const qint64 nextStart = cur.StreamStart() + cur.Length() + 1;
    if (Capturing()) lines_.push_back(std::move(cur));
    if (!r_.lineMode && startLine_ == 0) {
      // Until the hit is found: the lines it may span and those before them.
      while (qint64(lines_.size()) > context_ + span_ + 1) lines_.pop_front();
    }
    if (next > lastShown_ && (r_.lineMode || endLine_ != 0)) done_ = true;
    cur_.emplace(next, nextStart, keepTail_);
  }

  // The shown part of a line with its marks: the row's hit, then every
  // occurrence of every phrase (a whole-file text only when it is one line).
  HitLine Marked(const LineCapture& capture) const {
    HitLine line = capture.Shown();
    const qint64 shownStart = line.cutBefore, shownEnd = line.cutBefore + line.text.size();
    auto addHit = [&](qint64 from, qint64 to, int phrase) {
      const qint64 a = std::max(from, shownStart), b = std::min(to, shownEnd);
      if (b > a) line.marks.push_back({qsizetype(a - shownStart), qsizetype(b - a), phrase, true});
    };
    if (r_.lineMode) {
      line.hitLine = capture.Number() == target_;
      if (line.hitLine && capture.HasHit()) addHit(finder_->Start(), finder_->End(), r_.phrase);
    } else {
      line.hitLine = capture.Number() >= startLine_ && capture.Number() <= std::max(startLine_, endLine_);
      if (line.hitLine) {
        const qint64 from = capture.Number() == startLine_ ? finder_->Start() - capture.StreamStart() : 0;
        const qint64 to = capture.Number() == endLine_ ? finder_->End() - capture.StreamStart() : capture.Length();
        addHit(from, std::min(to, capture.Length()), 0);
      }
    }
    std::optional<FoldedText> folded;
    if (!r_.matchCase) folded = FoldWithMap(line.text);
    // A phrase is in the line only where its first two units stand side by
    // side (its one unit, for a phrase of one): the leads of the line tell
    // the few phrases worth looking for among thousands.
    const QStringView searched = folded ? QStringView(folded->text) : QStringView(line.text);
    std::vector<quint64> leads;
    leads.reserve(size_t(searched.size()) * 2);
    for (qsizetype i = 0; i < searched.size(); ++i) {
      leads.push_back(searched[i].unicode());
      if (i + 1 < searched.size()) leads.push_back(Lead(searched.sliced(i, 2)));
    }
    std::sort(leads.begin(), leads.end());
    leads.erase(std::unique(leads.begin(), leads.end()), leads.end());
    for (const MarkNeedle& needle : needles_) {
      if (!std::binary_search(leads.begin(), leads.end(), needle.lead)) continue;
      const int j = needle.phrase;
      for (const auto& [start, length] : Occurrences(line.text, folded ? &*folded : nullptr, needle.text)) {
        const HitMark mark{start, length, j, false};
        const bool isHit = std::any_of(line.marks.begin(), line.marks.end(), [&](const HitMark& m) {
          return m.hit && m.start == mark.start && m.length == mark.length && m.phrase == j;
        });
        if (!isHit) line.marks.push_back(mark);
      }
    }
    std::sort(line.marks.begin(), line.marks.end(), [](const HitMark& a, const HitMark& b) {
      return a.start != b.start ? a.start < b.start : a.length < b.length;
    });
    return line;
  }

  // A phrase's first two units as one key (a lone unit keeps its value,
  // below any pair's).
  static quint64 Lead(QStringView text) {
    return text.size() == 1 ? text[0].unicode()
                            : (quint64(text[0].unicode()) << 16 | text[1].unicode()) + 0x10000u;
  }
  struct MarkNeedle {
    quint64 lead;
    QString text;  // under the case rule
    int phrase;    // index into the request's phrases
  };

  const HitLinesRequest& r_;
  std::vector<MarkNeedle> needles_;  // in phrase order
  int context_ = kDefaultHitContext;
  qsizetype keepTail_ = kHitLead;
  std::optional<Finder> finder_;
  std::optional<LineCapture> cur_;
  std::deque<LineCapture> lines_;  // completed lines that may be shown
  bool pendingCr_ = false;         // the last piece ended in CR: a LF next ends no line
  bool done_ = false;
  qint64 lastNumber_ = 0;          // the last line completed
  qint64 lastShown_ = std::numeric_limits<qint64>::max();
  // Line mode.
  qint64 target_ = 0;
  bool targetSeen_ = false, targetHolds_ = false;
  // Whole-file mode: line breaks in the text, and the lines the hit spans.
  qint64 span_ = 0;
  qint64 startLine_ = 0, endLine_ = 0;
};

}  // namespace

FoldedText FoldWithMap(QStringView text) {
  FoldedText out;
  out.text.reserve(text.size());
  out.from.reserve(size_t(text.size()) + 1);
  auto put = [&](char32_t c, qsizetype from) {
    if (QChar::requiresSurrogates(c)) {
      out.text += QChar(QChar::highSurrogate(c));
      out.text += QChar(QChar::lowSurrogate(c));
      out.from.push_back(from);
      out.from.push_back(from);
    } else {
      out.text += QChar(char16_t(c));
      out.from.push_back(from);
    }
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      put(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c, i);
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      put(QChar::toLower(QChar::surrogateToUcs4(c, text[i + 1].unicode())), i);
      ++i;
    } else if (QChar::isSurrogate(c)) {
      put(c, i);  // a lone surrogate stays as it is (see LowerCase)
    } else if (c == 0x0130) {
      put(u'i', i);  // QString::toLower's one mapping longer than a character
      put(0x0307, i);
    } else {
      put(QChar::toLower(char32_t(c)), i);
    }
  }
  out.from.push_back(text.size());
  return out;
}

HitLines ReadHitLines(ByteSource& source, const HitLinesRequest& request, const std::function<bool()>& keepGoing,
                      qsizetype readSize) {
  readSize = std::max<qsizetype>(readSize, 1);
  HitReader reader(request);
  QByteArray block(readSize, Qt::Uninitialized);
  auto read = [&]() -> qsizetype { return source.Read(block.data(), readSize); };
  // The mark test sees the same first bytes as the search's.
  QByteArray head;
  const qsizetype detectBytes = DetectBytes(request.codePage);
  while (head.size() < detectBytes && !source.AtEnd()) {
    const qsizetype n = read();
    if (n <= 0) break;
    head.append(block.constData(), n);
  }
  // The file's length where the test needs one: the head when it holds the
  // whole file (a /proc file's size says 0), else longer than the head.
  const qint64 length = source.AtEnd() ? head.size() : std::max<qint64>(source.Size(), head.size() + 1);
  const DetectedEncoding detected =
      DetectEncoding(QByteArrayView(head).first(std::min(head.size(), detectBytes)), length, request.codePage);
  TextDecoder decoder(detected.encoding, detected.codePage);
  QString carry;  // a high surrogate whose pair may come with the next block
  bool ended = false;
  auto push = [&](QByteArrayView bytes, bool last) {
    QString text;
    text.swap(carry);
    decoder.Decode(bytes, text, last);
    if (!last && !text.isEmpty() && text.back().isHighSurrogate()) {
      carry = text.back();
      text.chop(1);
    }
    ended = last;
    return reader.Feed(text);
  };
  bool more = push(QByteArrayView(head).sliced(std::min<qsizetype>(detected.markLength, head.size())), source.AtEnd());
  while (more && !ended) {
    if (keepGoing && !keepGoing()) return {HitStatus::Unreadable, QStringLiteral("Abandoned"), detected.encoding, {}, {}};
    const qsizetype n = read();
    more = push(QByteArrayView(block.constData(), n), n == 0 || source.AtEnd());
  }
  HitLines out = reader.Finish(more);
  out.encoding = detected.encoding;
  out.codePage = detected.codePage;
  return out;
}

HitLines ReadHitLines(const HitLinesRequest& request, const std::function<bool()>& keepGoing) {
  try {
    SourceInfo info;
    const std::unique_ptr<ByteSource> source =
        OpenSearchSource(request.path, request.insideDocuments, &info, keepGoing);
    HitLines out = ReadHitLines(*source, request, keepGoing);
    if (IsExtracted(info.kind)) out.reading = DescribeContent(info.kind);
    if (info.kind == ContentKind::Pdf) {
      const auto hit = std::find_if(out.lines.begin(), out.lines.end(), [](const HitLine& l) { return l.hitLine; });
      const int page = hit == out.lines.end() ? 0 : PdfPageOfLine(request.path, hit->number);
      if (page > 0) out.reading = QStringLiteral("Page %1 of a PDF").arg(page);
    }
    return out;
  } catch (const TessalyError& e) {
    return {HitStatus::Unreadable, e.description(), TextEncoding::Legacy, {}, {}};
  } catch (const std::exception& e) {
    return {HitStatus::Unreadable, QString::fromLocal8Bit(e.what()), TextEncoding::Legacy, {}, {}};
  }
}

}  // namespace tessaly
