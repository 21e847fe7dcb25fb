// Runs Tessaly's search over the files of a list file and prints what it
// found and how fast.
//
//   tessaly_bench --list FILE --phrase TEXT [--whole] [--case] [--threads N]
//                 [--codepage N] [--window] [--verify]
//
// Default: the real engine (the search run and its worker threads) in line
// mode with case ignored. --whole: whole-file mode. --case: "Match case".
// --codepage: the code page of files without a mark (1251, 932, ...; the
// default is the locale's, as in the program).
// --window (tessaly_window_bench only): the real main window, headless: the
// list is put into the file list, "Start Finding" is clicked and the time
// runs until "Done.".
// --verify: also searches every file with the reference engine and compares
// every row with the fast engine's; exits 1 on any difference.
//
// Prints one line: files, bytes, rows, wall time, MB/s and peak memory.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <string>

#include "search/FastSearch.h"
#include "search/SearchRun.h"

// The window's part lives in its own program (tessaly_window_bench), so that
// the engine's timings carry no widget library loading.
#ifdef TESSALY_WINDOW_BENCH
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <QTreeView>

#include "app/Form1.h"
#include "bench/BenchSeams.h"
#include "filelist/FileListModel.h"
#include "search/ResultModel.h"
#endif

using namespace tessaly;

namespace {

#ifdef TESSALY_WINDOW_BENCH
// Seams that answer at once: the bench has no one to click boxes.
using QuietSeams = bench::BenchSeams;
#endif

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

QStringList ReadList(const QString& listFile) {
  QFile f(listFile);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(listFile));
    std::exit(2);
  }
  QStringList paths;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
    if (!trimmed.isEmpty()) paths << QString::fromUtf8(trimmed);
  }
  return paths;
}

struct Measure {
  qint64 bytes = 0;
  qint64 rows = 0;
  qint64 failed = 0;
  double seconds = 0;
  qint64 longestGapMs = -1;     // window only
  qint64 longestScrollMs = -1;  // window only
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

#ifdef TESSALY_WINDOW_BENCH
Measure RunWindow(const QStringList& paths, const SearchQuery& query) {
  Measure m;
  QuietSeams seams;
  Form1 form(seams, QCoreApplication::applicationDirPath());
  form.Form_Load();
  form.show();
  if (query.codePage) form.CodePageMenu_Click(query.codePage);
  form.Check1->setChecked(query.lineMode);
  form.Check4->setChecked(query.matchCase);
  form.Text1->setPlainText(query.searchText);
  form.FileList().AppendRows(paths);
  QEventLoop loop;
  QObject::connect(&form, &Form1::SearchRunFinished, &loop, &QEventLoop::quit);
  // How long the window goes without serving its events: a 10 ms timer
  // records the longest gap between its ticks during the run.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, sinceTick.restart());
  });
  QElapsedTimer timer;
  timer.start();
  sinceTick.start();
  probe.start();
  form.PushButton1->click();
  if (form.SearchRunning()) loop.exec();
  m.seconds = double(timer.nsecsElapsed()) / 1e9;
  m.longestGapMs = std::max(longestGap, sinceTick.elapsed());
  // Scrolling through a long result list: one step after another, the
  // longest taken (painting offscreen).
  if (form.Results().rowCount() > 0) {
    QElapsedTimer scroll;
    for (int k = 0; k < 20; ++k) {
      scroll.start();
      form.ListView2->scrollTo(form.Results().index(int(qint64(form.Results().rowCount() - 1) * k / 19), 0));
      form.ListView2->viewport()->repaint();
      m.longestScrollMs = std::max(m.longestScrollMs, scroll.elapsed());
    }
  }
  m.rows = form.Results().rowCount();
  m.failed = seams.errors.size();
  return m;
}
#else
Measure RunWindow(const QStringList&, const SearchQuery&) {
  std::fprintf(stderr, "--window: use tessaly_window_bench\n");
  std::exit(2);
}
#endif

// Every file through both engines, one at a time; true when all rows agree.
bool Verify(const QStringList& paths, const SearchQuery& query) {
  FileSearcher fast(query);
  qint64 rows = 0, differing = 0;
  for (const QString& path : paths) {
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
      ++differing;
      if (differing <= 10) std::fprintf(stderr, "DIFFERENT: %s\n", qPrintable(path));
    }
  }
  std::printf("verify mode=%s case=%s files=%lld rows=%lld differing_files=%lld\n",
              query.lineMode ? "line" : "whole", query.matchCase ? "match" : "ignored",
              static_cast<long long>(paths.size()), static_cast<long long>(rows),
              static_cast<long long>(differing));
  return differing == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QString list, phrase;
  bool whole = false, matchCase = false, window = false, verify = false;
  int threads = 2, codePage = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> QString {
      if (i + 1 >= argc) std::exit(2);
      return QString::fromLocal8Bit(argv[++i]);
    };
    if (a == "--list") list = value();
    else if (a == "--phrase") phrase = value();
    else if (a == "--whole") whole = true;
    else if (a == "--case") matchCase = true;
    else if (a == "--threads") threads = value().toInt();
    else if (a == "--codepage") codePage = value().toInt();
    else if (a == "--window") window = true;
    else if (a == "--verify") verify = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (list.isEmpty() || phrase.isEmpty()) {
    std::fprintf(stderr, "usage: tessaly_bench --list FILE --phrase TEXT [--whole] [--case] [--threads N] "
                         "[--codepage N] [--window] [--verify]\n");
    return 2;
  }
  // The window stores its option boxes: keep that away from the user's settings.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  if (window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (window && qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", config.path().toLocal8Bit());
  std::unique_ptr<QCoreApplication> app;
#ifdef TESSALY_WINDOW_BENCH
  if (window) app = std::make_unique<QApplication>(argc, argv);
#endif
  if (!app) app = std::make_unique<QCoreApplication>(argc, argv);

  const QStringList paths = ReadList(list);
  const SearchQuery query{phrase, !whole, matchCase, codePage};

  if (verify) return Verify(paths, query) ? 0 : 1;

  Measure m = window ? RunWindow(paths, query) : RunEngine(paths, query, threads);
  // The engine counts the bytes as it opens the files; the window does not
  // tell, so they are counted after its run.
  if (window)
    for (const QString& p : paths) m.bytes += QFileInfo(p).size();
  const qint64 bytes = m.bytes;
  std::printf("%s mode=%s case=%s threads=%d files=%lld bytes=%lld rows=%lld unreadable=%lld time=%.3f MB/s=%.0f "
              "peakMB=%.1f\n",
              window ? "window" : "engine", whole ? "whole" : "line", matchCase ? "match" : "ignored",
              window ? 2 : threads, static_cast<long long>(paths.size()), static_cast<long long>(bytes),
              static_cast<long long>(m.rows), static_cast<long long>(m.failed), m.seconds,
              double(bytes) / 1e6 / std::max(m.seconds, 1e-9), PeakMegabytes());
  if (window)
    std::printf("window longest_event_gap_ms=%lld longest_scroll_step_ms=%lld\n",
                static_cast<long long>(m.longestGapMs), static_cast<long long>(m.longestScrollMs));
  return 0;
}
