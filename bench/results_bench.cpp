// Times the row filters and the three exports on a large result list.
// Run: build-test/bin/results_bench [rows]   (default 200000)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "filelist/FileListModel.h"
#include "results/ClipboardTable.h"
#include "results/RowFilters.h"
#include "results/TextExport.h"
#include "results/Workbook.h"
#include "search/ResultModel.h"

using namespace tessaly;

namespace {
// Runs f once and prints its wall time in whole milliseconds, with the label left-aligned in 44
// columns.
template <class F>
void Time(const char* what, F&& f) {
  QElapsedTimer t;
  t.start();
  f();
  std::printf("%-44s %8lld ms\n", what, static_cast<long long>(t.elapsed()));
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // atoi gives 0 for text that is not a number, and then both fill loops run zero times.
  const int n = argc > 1 ? std::atoi(argv[1]) : 200000;
  QStringList paths;
  std::vector<ResultRow> rows;
  for (int i = 0; i < n; ++i) {
    // Alternating runs of 1000 rows with and without "drop".
    paths << QStringLiteral("/home/user/projects/%1/src/file%2.cpp").arg((i / 1000) % 2 ? "DROP" : "keep").arg(i);
    // Each row is its path, a line number cycling 1 to 500 (i=499 gives 500, i=500 gives 1), and a
    // check on every third row (i=0, 3, 6, ...), which is the "a third checked" the export labels
    // refer to.
    rows.push_back({paths.back(), i % 500 + 1, i % 3 == 0});
  }

  FileListModel files;
  files.AppendRows(paths);
  Time("RemoveRowsContaining, file list (half)", [&] { RemoveRowsContaining(files, QStringLiteral("drop")); });
  ResultModel results;
  results.RebuildColumns(true);
  results.AppendRows(rows);
  Time("RemoveRowsNotContaining, result list (half)", [&] { RemoveRowsNotContaining(results, QStringLiteral("drop")); });

  QStringList alternating;
  for (int i = 0; i < n; ++i) alternating << QStringLiteral("/home/user/%1/file%2.cpp").arg(i % 2 ? "DROP" : "keep").arg(i);
  files.Clear();
  files.AppendRows(alternating);
  Time("RemoveRowsContaining, every other row", [&] { RemoveRowsContaining(files, QStringLiteral("drop")); });

  // The filter above removed rows from results, so the list is emptied and refilled with all n
  // rows so that every export sees the same full list.
  results.Clear();
  results.AppendRows(rows);
  QTemporaryDir dir;
  // The steps go Open, Write, Commit, and the timing covers both building the bytes and saving
  // them.
  Time("Results text file (build and save)", [&] {
    SafeFileWriter file;
    file.Open(dir.filePath(QStringLiteral("r.txt")));
    file.Write(ResultsTextBytes(results));
    file.Commit();
  });
  Time("Clipboard table (a third checked)", [&] { ClipboardTableText(results); });
  Time("Workbook (a third checked)", [&] { WriteResultsWorkbook(dir.filePath(QStringLiteral("r.xlsx")), results); });
  std::printf("rows: %d, workbook: %lld bytes\n", n,
              static_cast<long long>(QFile(dir.filePath(QStringLiteral("r.xlsx"))).size()));
  return 0;
}
