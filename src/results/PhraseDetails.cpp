#include "results/PhraseDetails.h"

namespace tessaly {

// Builds one phrase's details from a run's report. The constructor copies the summary lines,
// paths, phrases and query, shares the report's hit groups through hits_, and works out each
// line's file count and the total number of detail lines once. FileAt follows byPhrase from a
// (line, k) pair to a hit group; ForEachDetail walks lines and files in that order. WriteDetails
// turns the walk into tab-separated UTF-8 pieces, and DetailsText gathers those pieces into one
// text.
PhraseDetails::PhraseDetails(const RunReport& report)
    : lines_(PhraseSummaryLines(report)),
      hits_(report.PhraseHits()),
      paths_(report.Paths()),
      phrases_(report.Phrases()),
      query_(report.Query()) {
  fileCounts_.reserve(lines_.size());
  for (const PhraseSummaryLine& line : lines_) {
    const size_t p = size_t(line.phrase);
    // A phrase beyond byPhrase counts as found in no file.
    const qsizetype files = p < hits_->byPhrase.size() ? qsizetype(hits_->byPhrase[p].size()) : 0;
    fileCounts_.push_back(files);
    // Example: a phrase found nowhere adds 1 detail line; one found in 2 files adds 2 in
    // whole-file mode, or 3 + 4 = 7 in line mode when those files have 3 and 4 rows.
    if (files == 0) {
      ++detailCount_;
    } else if (!query_.lineMode) {
      detailCount_ += files;
    } else {
      for (qsizetype k = 0; k < files; ++k) detailCount_ += hits_->groups[hits_->byPhrase[p][size_t(k)]].rows;
    }
  }
}

qsizetype PhraseDetails::FileCount(qsizetype line) const {
  return line >= 0 && size_t(line) < fileCounts_.size() ? fileCounts_[size_t(line)] : 0;
}

PhraseDetails::File PhraseDetails::FileAt(qsizetype line, qsizetype k) const {
  if (k < 0 || k >= FileCount(line)) return {};
  const RunReport::Hits::Group& g = hits_->groups[hits_->byPhrase[size_t(lines_[size_t(line)].phrase)][size_t(k)]];
  File file{paths_.value(g.file), g.rows, {}};
  // The span points into the shared lines array, g.rows numbers from g.firstLine on; the shared
  // hits_ keeps that array alive for as long as this object lives.
  if (hits_->lineMode) file.lines = std::span<const qint64>(hits_->lines.data() + g.firstLine, size_t(g.rows));
  return file;
}

void PhraseDetails::ForEachDetail(
    const std::function<void(qsizetype line, qsizetype file, qint64 number)>& visit) const {
  for (qsizetype l = 0; l < qsizetype(lines_.size()); ++l) {
    const qsizetype files = FileCount(l);
    if (files == 0) visit(l, -1, 0);
    for (qsizetype k = 0; k < files; ++k) {
      const File file = FileAt(l, k);
      if (file.lines.empty()) visit(l, k, 0);
      for (const qint64 number : file.lines) visit(l, k, number);
    }
  }
}

void PhraseDetails::WriteDetails(const std::function<void(const QByteArray&)>& sink) const {
  constexpr qsizetype kPiece = 1 << 20;
  QByteArray out = "Phrase\tFile\tLine\r\n";
  // A phrase's and a file's cells are made once, not once per line.
  qsizetype cellsOf = -1, cellsFile = -2;
  QByteArray phraseCell, fileCell;
  ForEachDetail([&](qsizetype line, qsizetype k, qint64 number) {
    if (line != cellsOf) {
      phraseCell = TabSeparatedCell(lines_[size_t(line)].text).toUtf8();
      cellsOf = line;
      // k starts again for each phrase, so the file cell must be rebuilt even when the new k
      // equals the old one.
      cellsFile = -2;
    }
    if (k != cellsFile) {
      fileCell = k < 0 ? QByteArray() : TabSeparatedCell(FileAt(line, k).path).toUtf8();
      cellsFile = k;
    }
    out += phraseCell;
    out += '\t';
    out += fileCell;
    out += '\t';
    if (number > 0) out += QByteArray::number(number);
    out += "\r\n";
    // A piece is handed on once it reaches 1 MB, so each piece is that size plus at most one line.
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  });
  if (!out.isEmpty()) sink(out);
}

QString PhraseDetails::DetailsText() const {
  QByteArray all;
  WriteDetails([&](const QByteArray& piece) { all += piece; });
  return QString::fromUtf8(all);
}

}  // namespace tessaly
