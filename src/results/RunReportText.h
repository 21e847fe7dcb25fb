#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "search/RunReport.h"

// The reports on the last search run, as text: the summary per phrase and
// the files that gave no row. Pure functions of the run's report, so the
// dialogs that show them only lay them out.
namespace tessaly {

// One phrase of the summary.
struct PhraseSummaryLine {
  int phrase = 0;        // its place among the run's phrases
  QString text;
  qsizetype files = 0;   // files with at least one row of it
  qsizetype rows = 0;
  bool nowhere() const { return files == 0; }
  bool operator==(const PhraseSummaryLine&) const = default;
};

// Every phrase of the run: those found nowhere first, then the others, each
// group in the order of the search box.
std::vector<PhraseSummaryLine> PhraseSummaryLines(const RunReport& report);

// The summary as tab-separated text: the header line "Phrase", "Files with a
// hit", "Rows", then one line per phrase as PhraseSummaryLines orders them;
// every line ends in CR LF.
QString PhraseSummaryTable(const RunReport& report);

// A cell of tab-separated text: the text itself, or, when it holds a tab, a
// line break or begins with a double quote, the text in double quotes with
// each of its quotes doubled (the form spreadsheet programs read back).
QString TabSeparatedCell(const QString& text);

// How the last run went: never run, still running, stopped (after which
// file of how many), or complete.
QString RunStateText(const RunReport& report);

// The summary's headline: the run's state and how many phrases were found
// nowhere.
QString PhraseSummaryHeadline(const RunReport& report);

// The files of the run's list that were searched and gave no row, in list
// order (unreadable files are not among them).
QStringList FilesWithoutHitsPaths(const RunReport& report);

// The binary files (neither text nor a known document) that were searched
// as bytes and gave no row, in list order; not among FilesWithoutHitsPaths.
QStringList BinaryFilesWithoutHitsPaths(const RunReport& report);

// Why a document was not searched, or only in part.
QString DocumentProblemText(const RunReport::DocumentProblem& problem);

// The headline of the files without hits: how many gave no row, how many
// could not be read, and the run's state.
QString FilesWithoutHitsHeadline(const RunReport& report);

// Paths one to a line, each line ending in CR LF.
QString PathLinesText(const QStringList& paths);

}  // namespace tessaly
