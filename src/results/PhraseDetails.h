#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "results/RunReportText.h"
#include "search/RunReport.h"

// The summary per phrase with its details: for each phrase the files it was
// found in, each with its rows (line numbers in line mode). Made from a run's
// report as it stands, and kept as it was made: the next run does not change
// it. Cheap to make: the rows themselves are shared with the report, only
// the counts per phrase are copied.
namespace tessaly {

class PhraseDetails {
 public:
  PhraseDetails() = default;
  explicit PhraseDetails(const RunReport& report);

  // The phrases in the summary's order (found nowhere first).
  const std::vector<PhraseSummaryLine>& Lines() const { return lines_; }
  bool LineMode() const { return query_.lineMode; }
  const SearchQuery& Query() const { return query_; }
  const QStringList& Phrases() const { return phrases_; }

  // The files of summary line `line`, in list order, each with its rows.
  qsizetype FileCount(qsizetype line) const;
  struct File {
    QString path;
    qsizetype rows = 0;
    std::span<const qint64> lines;  // line mode: the rows' line numbers; empty otherwise
  };
  File FileAt(qsizetype line, qsizetype k) const;

  // Lines of the details export: one per phrase, file and line (one per
  // phrase and file in whole-file mode), and one for each phrase found
  // nowhere. The header line is not counted.
  qsizetype DetailCount() const { return detailCount_; }

  // The details as tab-separated text: the header "Phrase", "File", "Line",
  // then the lines in the summary's order, files in list order, lines as
  // found; a phrase found nowhere has an empty file and line, and so has
  // every line in whole-file mode. Cells as TabSeparatedCell makes them;
  // every line ends in CR LF. Handed to sink in UTF-8 pieces of about
  // 1 MB, so a long export is never held whole.
  void WriteDetails(const std::function<void(const QByteArray&)>& sink) const;
  QString DetailsText() const;

  // Every detail line in order, as (phrase line, file k or -1, line number
  // or 0): what the workbook export walks.
  void ForEachDetail(const std::function<void(qsizetype line, qsizetype file, qint64 number)>& visit) const;

 private:
  std::vector<PhraseSummaryLine> lines_;
  std::vector<qsizetype> fileCounts_;  // per summary line, when made
  std::shared_ptr<const RunReport::Hits> hits_;
  QStringList paths_, phrases_;
  SearchQuery query_;
  qsizetype detailCount_ = 0;
};

}  // namespace tessaly
