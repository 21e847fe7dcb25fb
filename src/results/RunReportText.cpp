/*
 * Turns a run's report into the texts for the phrase summary and files-without-hits dialogs.
 * PhraseSummaryLines orders the phrases, and PhraseSummaryTable writes them through
 * TabSeparatedCell. Both headlines start from RunStateText and end with DocumentsAndBinaryText.
 * The path lists map the report's file indexes back to report.Paths(). Nothing is kept between
 * calls: each function reads the report again.
 */
#include "results/RunReportText.h"

#include "search/RunReport.h"

namespace tessaly {

namespace {

QString Count(qsizetype n, const char* one, const char* many) {
  // Example: Count(1, "file", "files") gives "1 file"; Count(0, ...) gives "0 files".
  return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

}  // namespace

// The documents and binary files of a run, when it had any.
static QString DocumentsAndBinaryText(const RunReport& report) {
  QString text;
  const qsizetype documents = qsizetype(report.DocumentProblems().size());
  // Each part starts with its own line break, so a run with neither documents nor binary files
  // adds nothing to the headline.
  if (documents > 0)
    text += QStringLiteral("\n%1 not searched whole: listed apart.").arg(Count(documents, "document", "documents"));
  if (report.BinaryFiles() > 0)
    text += QStringLiteral("\n%1 searched as bytes (binary: neither text nor a known document).")
                .arg(Count(report.BinaryFiles(), "file was", "files were"));
  return text;
}


std::vector<PhraseSummaryLine> PhraseSummaryLines(const RunReport& report) {
  std::vector<PhraseSummaryLine> nowhere, found;
  const auto& counts = report.PerPhrase();
  for (qsizetype j = 0; j < report.Phrases().size(); ++j) {
    // A phrase beyond the per-phrase counts gets zero counts, so it is listed as found nowhere.
    const RunReport::PhraseCount count = size_t(j) < counts.size() ? counts[size_t(j)] : RunReport::PhraseCount{};
    PhraseSummaryLine line{int(j), report.Phrases()[j], count.files, count.rows};
    (line.nowhere() ? nowhere : found).push_back(std::move(line));
  }
  // Appending keeps each group in search box order.
  nowhere.insert(nowhere.end(), found.begin(), found.end());
  return nowhere;
}

QString TabSeparatedCell(const QString& text) {
  // Only a text with a tab, CR or LF, or one that starts with a quote, is quoted. Example: say
  // "hi" stays as it is, while "x" y becomes """x"" y" inside outer quotes.
  if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
      !text.startsWith(QLatin1Char('"')))
    return text;
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString PhraseSummaryTable(const RunReport& report) {
  QString text = QStringLiteral("Phrase\tFiles with a hit\tRows\r\n");
  for (const PhraseSummaryLine& line : PhraseSummaryLines(report))
    text += TabSeparatedCell(line.text) + QStringLiteral("\t%1\t%2\r\n").arg(line.files).arg(line.rows);
  return text;
}

QString RunStateText(const RunReport& report) {
  const qsizetype total = report.Paths().size();
  // This check comes before Running and Stopped, so a report that has never run reads only as not
  // run.
  if (!report.HasRun()) return QStringLiteral("No search has been run yet.");
  if (report.Running())
    return QStringLiteral("The search is still running: %1 of %2 searched so far.")
        .arg(report.FilesSearched())
        .arg(Count(total, "file", "files"));
  if (report.Stopped()) {
    const qsizetype last = report.LastSearched();
    if (last < 0) return QStringLiteral("The run was stopped before any file was searched.");
    // last counts from zero and is shown counting from one: last 4 of 10 reads "file 5 of 10".
    return QStringLiteral("The run was stopped after file %1 of %2: %3")
        .arg(last + 1)
        .arg(total)
        .arg(report.Paths()[last]);
  }
  return QStringLiteral("The run searched all %1 of its list.").arg(Count(total, "file", "files"));
}

QString PhraseSummaryHeadline(const RunReport& report) {
  QString text = RunStateText(report);
  if (!report.HasRun()) return text;
  qsizetype nowhere = 0;
  // nowhere() adds 1 for each phrase found in no file.
  for (const PhraseSummaryLine& line : PhraseSummaryLines(report)) nowhere += line.nowhere();
  const qsizetype phrases = report.Phrases().size();
  text += QLatin1Char('\n');
  // A single phrase gets the singular wording; any other count, zero included, gets "Every
  // phrase".
  if (nowhere == 0)
    text += phrases == 1 ? QStringLiteral("The phrase was found.") : QStringLiteral("Every phrase was found.");
  else
    text += QStringLiteral("%1 of %2 found nowhere: listed first.").arg(nowhere).arg(Count(phrases, "phrase", "phrases"));
  return text + DocumentsAndBinaryText(report);
}

QStringList FilesWithoutHitsPaths(const RunReport& report) {
  QStringList paths;
  const std::vector<qsizetype> indexes = report.FilesWithoutHits();
  paths.reserve(qsizetype(indexes.size()));
  // FilesWithoutHits gives indexes into Paths(), in list order.
  for (const qsizetype i : indexes) paths << report.Paths()[i];
  return paths;
}

QStringList BinaryFilesWithoutHitsPaths(const RunReport& report) {
  QStringList paths;
  for (const qsizetype i : report.BinaryFilesWithoutHits()) paths << report.Paths()[i];
  return paths;
}

QString DocumentProblemText(const RunReport::DocumentProblem& problem) {
  return problem.problem == SourceInfo::Problem::TooLarge ? QStringLiteral("Searched in part. ") + problem.reason
                                                         : QStringLiteral("Not searched: ") + problem.reason;
}

QString FilesWithoutHitsHeadline(const RunReport& report) {
  QString text = RunStateText(report);
  if (!report.HasRun()) return text;
  const qsizetype without = qsizetype(report.FilesWithoutHits().size());
  const qsizetype unreadable = qsizetype(report.UnreadableFiles().size());
  // The unreadable count is a bare number, so its noun comes from the "searched" clause.
  text += QLatin1Char('\n') + QStringLiteral("%1 of the %2 searched gave no row; %3 could not be read.")
                                  .arg(Count(without, "file", "files"))
                                  .arg(report.FilesSearched())
                                  .arg(unreadable);
  return text + DocumentsAndBinaryText(report);
}

QString PathLinesText(const QStringList& paths) {
  QString text;
  // The last path also gets CR LF, so an empty list gives an empty text.
  for (const QString& path : paths) text += path + QStringLiteral("\r\n");
  return text;
}

}  // namespace tessaly
