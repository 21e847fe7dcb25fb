// Runs Tessaly's search over the files of a list file and prints what it
// found and how fast.
//
//   tessaly_bench --list FILE (--phrase TEXT | --phrases FILE) [--whole] [--case]
//                 [--threads N] [--codepage N] [--verify]
//
// Default: the real engine (the search run and its worker threads) in line
// mode with case ignored. --whole: whole-file mode. --case: "Match case".
// --phrases: the search box text from a file, one phrase a line (its
// mark, or UTF-8). --codepage: the code page of files without a mark (1251, 932, ...; the
// default is the locale's, as in the program).
// --verify: also searches every file with the reference engine and compares
// every row with the fast engine's; exits 1 on any difference.
//
// Prints one line: files, bytes, rows, wall time, MB/s and peak memory.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench/BenchCommon.h"
#include "search/FastSearch.h"
#include "search/SearchRun.h"

using namespace tessaly;

namespace {

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct Measure {
  qint64 bytes = 0;
  qint64 rows = 0;
  qint64 failed = 0;
  double seconds = 0;
};

Measure RunEngine(const QStringList& paths, const SearchQuery& query, int threads) {
  Measure m;
  SearchRun::Options options;
  options.threads = threads;
  std::mutex mutex;
  std::condition_variable done;
  bool workDone = false;
  options.onWorkDone = [&] {
    std::lock_guard lock(mutex);
    workDone = true;
    done.notify_all();
  };
  QElapsedTimer timer;
  timer.start();
  SearchRun run(paths, query, options);
  run.Start();
  // Take outcomes as a window would, but without pacing: the engine's own
  // speed is what is measured here.
  while (!run.Finished()) {
    for (const FileOutcome& o : run.TakeReady(1 << 20)) {
      m.bytes += o.size;
      m.rows += qint64(o.hits.size());
      m.failed += o.failed;
    }
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::milliseconds(2), [&] { return workDone; });
  }
  m.seconds = double(timer.nsecsElapsed()) / 1e9;
  return m;
}

// Every file through both engines (two threads, each file by one); true
// when all rows agree.
bool Verify(const QStringList& paths, const SearchQuery& query) {
  std::atomic<qsizetype> next{0};
  std::atomic<qint64> rows{0}, differing{0};
  std::mutex printing;
  auto work = [&] {
    FileSearcher fast(query);
    for (qsizetype i = next++; i < paths.size(); i = next++) {
      const QString& path = paths[i];
      FileHits a, b;
      QString errorA, errorB;
      try {
        a = ReferenceSearchFile(path, query);
      } catch (const std::exception& e) {
        errorA = QString::fromUtf8(e.what());
      }
      try {
        b = fast.SearchFile(path);
      } catch (const std::exception& e) {
        errorB = QString::fromUtf8(e.what());
      }
      rows += qint64(a.size());
      if (a != b || errorA != errorB) {
        std::lock_guard lock(printing);
        if (++differing <= 10) std::fprintf(stderr, "DIFFERENT: %s\n", qPrintable(path));
      }
    }
  };
  std::thread other(work);
  work();
  other.join();
  std::printf("verify mode=%s case=%s files=%lld rows=%lld differing_files=%lld\n",
              query.lineMode ? "line" : "whole", query.matchCase ? "match" : "ignored",
              static_cast<long long>(paths.size()), static_cast<long long>(rows.load()),
              static_cast<long long>(differing.load()));
  return differing == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::SearchArguments args;
  bool verify = false;
  int threads = 2, codePage = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (args.Take(a, i, argc, argv)) continue;
    if (a == "--threads") threads = bench::SearchArguments::Value(i, argc, argv).toInt();
    else if (a == "--codepage") codePage = bench::SearchArguments::Value(i, argc, argv).toInt();
    else if (a == "--verify") verify = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  const QString& list = args.list;
  const QString& phrase = args.phrase;
  const bool whole = args.whole, matchCase = args.matchCase;
  if (list.isEmpty() || phrase.isEmpty()) {
    std::fprintf(stderr, "usage: tessaly_bench --list FILE (--phrase TEXT | --phrases FILE) [--whole] [--case] [--threads N] "
                         "[--codepage N] [--verify]\n");
    return 2;
  }
  QString listText;
  const QStringList paths = bench::ReadPathList(list, listText);
  const SearchQuery query{phrase, !whole, matchCase, codePage};

  if (verify) return Verify(paths, query) ? 0 : 1;

  const Measure m = RunEngine(paths, query, threads);
  const qint64 bytes = m.bytes;
  std::printf("engine mode=%s case=%s threads=%d files=%lld bytes=%lld rows=%lld unreadable=%lld time=%.3f MB/s=%.0f "
              "peakMB=%.1f\n",
              whole ? "whole" : "line", matchCase ? "match" : "ignored", threads, static_cast<long long>(paths.size()), static_cast<long long>(bytes),
              static_cast<long long>(m.rows), static_cast<long long>(m.failed), m.seconds,
              double(bytes) / 1e6 / std::max(m.seconds, 1e-9), PeakMegabytes());
  return 0;
}
