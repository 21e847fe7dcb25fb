// The real main window, headless, under load: a search that gives many rows,
// and the filters and exports on a long result list.
//
//   tessaly_window_bench --list FILE (--phrase TEXT | --phrases FILE) [--whole] [--case] --window
//   tessaly_window_bench --ops N
//   tessaly_window_bench --pane FILE --phrase TEXT
//   tessaly_window_bench --summary
//   tessaly_window_bench --load FILE
//
// --window: the list is put into the file list, "Start Finding" is clicked
// and the time runs until "Done."; prints the time to the first row and to
// "Done.", set against the engine alone (SearchRun on the same list and
// text, without the window: the mean of a run before and one after, from
// making the run to its first file with rows and to its end), and then the
// time, the rows, the longest
// pause of the event loop (wall time, and the longest event handled on the
// CPU, which a busy machine does not stretch), the longest step of scrolling
// to twenty places of the result list, and the memory per row above the
// window with its file list loaded.
// It also counts the rows that name no phrase (there should be none), times
// "Phrase Summary..." and "Files Without Hits..." on the run, and the hit
// pane on the last row; then the pane's reading of that row with ten lines
// either side, marking every phrase, against the row's phrase alone.
// --pane FILE: the hit pane on line 1 of FILE (say, one line of 200 MB): the
// time until it shows the line and the longest pause of the event loop.
// --summary: the phrase summary of a made-up run of 10,000 phrases over
// 100,000 files and 1,000,000 rows: the time to fill it, to open a
// phrase (every 100th, one after another; the longest), and the longest
// step of scrolling through it.
// --load FILE: "Load Phrases From Text File..." on FILE (one phrase a
// line), timed until the box has painted its first lines; then the end of
// the text scrolled into view, and "Save Phrases As..." of it.
// --ops N: N result rows and N file-list rows (default 1,000,000), then each
// of the four filters and the three exports through its button, timed. The
// workbook is written on a worker: its time runs from the click until it is
// handed on, with the longest pause of the event loop meanwhile, and is set
// against libxlsxwriter alone writing the same cells in the same process
// (the mean of a run before and one after).
#include <sys/resource.h>
#include <time.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeView>
#include <cstdio>
#include <string>

#include "app/Form1.h"
#include "app/HitLinesPane.h"
#include "app/RunReportDialogs.h"
#include "app/ResultView.h"
#include "bench/BenchCommon.h"
#include "bench/BenchSeams.h"
#include "filelist/FileListModel.h"
#include "search/HitLines.h"
#include "search/ResultModel.h"
#include "search/RunReport.h"
#include "search/SearchRun.h"

using namespace tessaly;

namespace {

qint64 ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A field of /proc/self/status in kilobytes (VmRSS, VmHWM).
qint64 StatusKb(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(strlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// Times every event the window handles on the CPU of its thread, so that a
// long pause of the event loop can be told from a busy machine.
class TimingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    const qint64 start = ThreadCpuNs();
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    longestCpuNs = std::max(longestCpuNs, ThreadCpuNs() - start);
    return handled;
  }
  qint64 longestCpuNs = 0;

 private:
  int depth_ = 0;
};

struct Window {
  bench::BenchSeams seams;
  Form1 form{seams, QCoreApplication::applicationDirPath()};
  Window() {
    form.Form_Load();
    form.show();
  }
};

template <class F>
double TimeMs(F&& f) {
  QElapsedTimer t;
  t.start();
  f();
  return double(t.nsecsElapsed()) / 1e6;
}

struct PaneTiming {
  double ms = 0;
  qint64 longestGapMs = 0;
};

// Opens the hit pane on row and waits for its answer, timing the event
// loop's pauses with a 10 ms timer meanwhile.
PaneTiming TimePane(Form1& form, int row) {
  PaneTiming timing;
  form.ListView2->setCurrentIndex(form.Results().index(row, 0));
  QElapsedTimer sinceTick;
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { timing.longestGapMs = std::max(timing.longestGapMs, sinceTick.restart()); });
  QElapsedTimer clock;
  clock.start();
  sinceTick.start();
  probe.start();
  form.ShowHitLines();
  QEventLoop loop;
  QObject::connect(form.HitPane(), &HitLinesPane::Shown, &loop, &QEventLoop::quit);
  if (form.HitPane()->Reading()) loop.exec();
  timing.ms = double(clock.nsecsElapsed()) / 1e6;
  timing.longestGapMs = std::max(timing.longestGapMs, sinceTick.elapsed());
  return timing;
}

struct EngineTiming {
  double firstRowMs = -1;  // the first file with rows taken; -1: none
  double doneMs = 0;
};

// The engine alone: the run made, started and emptied as the window's
// delivery does, without the window.
EngineTiming EngineAlone(const QStringList& paths, const SearchQuery& query) {
  EngineTiming timing;
  QElapsedTimer clock;
  clock.start();
  SearchRun run(paths, query, SearchRun::Options{});
  run.Start();
  while (!run.Finished()) {
    const std::vector<FileOutcome> outcomes = run.TakeReady(1 << 20);
    for (const FileOutcome& o : outcomes)
      if (timing.firstRowMs < 0 && !o.hits.empty()) timing.firstRowMs = double(clock.nsecsElapsed()) / 1e6;
    if (outcomes.empty()) {
      const timespec pause{0, 200'000};
      nanosleep(&pause, nullptr);
    }
  }
  timing.doneMs = double(clock.nsecsElapsed()) / 1e6;
  return timing;
}

int RunSearch(const QStringList& paths, const SearchQuery& query) {
  const EngineTiming engineBefore = EngineAlone(paths, query);
  Window w;
  Form1& form = w.form;
  form.Check1->setChecked(query.lineMode);
  form.Check4->setChecked(query.matchCase);
  form.Text1->setPlainText(query.searchText);
  form.FileList().AppendRows(paths);
  QCoreApplication::processEvents();
  const qint64 baselineKb = StatusKb("VmRSS:");

  QEventLoop loop;
  QObject::connect(&form, &Form1::SearchRunFinished, &loop, &QEventLoop::quit);
  // The longest wait between the ticks of a 10 ms timer during the run.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
  auto* app = static_cast<TimingApplication*>(qApp);
  app->longestCpuNs = 0;
  QElapsedTimer timer;
  double firstRowMs = -1, firstRowCpuMs = -1;  // the CPU: of the window's thread
  qint64 clickCpuNs = 0;
  const QMetaObject::Connection firstRow =
      QObject::connect(&form.Results(), &QAbstractItemModel::rowsInserted, [&] {
        if (firstRowMs >= 0) return;
        firstRowMs = double(timer.nsecsElapsed()) / 1e6;
        firstRowCpuMs = double(ThreadCpuNs() - clickCpuNs) / 1e6;
      });
  clickCpuNs = ThreadCpuNs();
  timer.start();
  sinceTick.start();
  probe.start();
  form.PushButton1->click();
  if (form.SearchRunning()) loop.exec();
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  QObject::disconnect(firstRow);
  probe.stop();  // what follows is not part of the run
  longestGap = std::max(longestGap, sinceTick.elapsed());
  const double longestEventMs = double(app->longestCpuNs) / 1e6;
  const qint64 peakKb = StatusKb("VmHWM:");

  // Scrolling to twenty places spread over the list, each painted at once.
  const int rows = form.Results().rowCount();
  double longestScrollMs = 0;
  for (int k = 0; k < 20 && rows > 0; ++k) {
    QElapsedTimer scroll;
    scroll.start();
    form.ListView2->scrollTo(form.Results().index(int(qint64(rows - 1) * ((k * 7) % 20) / 19), 0));
    form.ListView2->viewport()->repaint();
    longestScrollMs = std::max(longestScrollMs, double(scroll.nsecsElapsed()) / 1e6);
  }
  // Every row names its phrase; the reports on the run, and the hit pane on
  // the last row, through the window.
  qint64 withoutPhrase = 0;
  for (int r = 0; r < rows; ++r) withoutPhrase += form.Results().PhraseOf(r) < 0;
  const double summaryMs = TimeMs([&] {
    form.ShowPhraseSummary();
    QCoreApplication::processEvents();
  });
  const double withoutHitsMs = TimeMs([&] {
    form.ShowFilesWithoutHits();
    QCoreApplication::processEvents();
  });
  const PaneTiming pane = rows > 0 ? TimePane(form, rows - 1) : PaneTiming{};
  // The reading behind the pane at its most lines (the hit's and ten either
  // side), marking every phrase of the run, against marking the row's own
  // phrase alone: what the run's other phrases cost it.
  double readAllMs = 0, readOneMs = 0;
  qsizetype marks = 0;
  if (rows > 0) {
    const int row = rows - 1;
    HitLinesRequest request;
    request.path = form.Results().PathOf(row);
    request.line = form.Results().LineOf(row);
    request.phrases = QueryPhrases(query);
    request.lineMode = query.lineMode;
    request.matchCase = query.matchCase;
    request.phrase = form.Results().PlaceInSearch(form.Results().PhraseOf(row));
    request.context = kMaxHitContext;
    HitLinesRequest alone = request;
    alone.phrases = QStringList{request.phrases.value(request.phrase)};
    alone.phrase = 0;
    readOneMs = TimeMs([&] { (void)ReadHitLines(alone); });
    readAllMs = TimeMs([&] {
      for (const HitLine& line : ReadHitLines(request).lines) marks += qsizetype(line.marks.size());
    });
  }
  qint64 bytes = 0;
  for (const QString& p : paths) bytes += QFileInfo(p).size();
  const EngineTiming engineAfter = EngineAlone(paths, query);
  const double engineFirstMs = (engineBefore.firstRowMs + engineAfter.firstRowMs) / 2;
  const double engineDoneMs = (engineBefore.doneMs + engineAfter.doneMs) / 2;
  std::printf("window phrases=%lld first_row_ms=%.0f engine_first_row_ms=%.0f (%.0f, %.0f) beyond_engine_ms=%.0f "
              "window_thread_cpu_to_first_row_ms=%.0f done_ms=%.0f engine_done_ms=%.0f (%.0f, %.0f) "
              "beyond_engine_ms=%.0f\n",
              static_cast<long long>(QueryPhrases(query).size()), firstRowMs, engineFirstMs, engineBefore.firstRowMs,
              engineAfter.firstRowMs, firstRowMs - engineFirstMs, firstRowCpuMs, seconds * 1000, engineDoneMs,
              engineBefore.doneMs, engineAfter.doneMs, seconds * 1000 - engineDoneMs);
  std::printf("window mode=%s case=%s threads=2 files=%lld bytes=%lld rows=%lld unreadable=%lld time=%.3f MB/s=%.0f "
              "peakMB=%.1f\n",
              query.lineMode ? "line" : "whole", query.matchCase ? "match" : "ignored",
              static_cast<long long>(paths.size()), static_cast<long long>(bytes), static_cast<long long>(rows),
              static_cast<long long>(w.seams.errors.size()), seconds, double(bytes) / 1e6 / std::max(seconds, 1e-9),
              double(peakKb) / 1024.0);
  std::printf("window longest_event_gap_ms=%lld longest_event_cpu_ms=%.1f longest_scroll_step_ms=%.1f "
              "bytes_per_row=%.1f\n",
              static_cast<long long>(longestGap), longestEventMs, longestScrollMs,
              rows > 0 ? double(peakKb - baselineKb) * 1024.0 / rows : 0.0);
  std::printf("window rows_without_phrase=%lld phrase_summary_ms=%.1f files_without_hits_ms=%.1f hit_pane_ms=%.1f "
              "hit_pane_longest_event_gap_ms=%lld hit_lines_21_ms=%.1f (marks=%lld) one_phrase_ms=%.1f\n",
              static_cast<long long>(withoutPhrase), summaryMs, withoutHitsMs, pane.ms,
              static_cast<long long>(pane.longestGapMs), readAllMs, static_cast<long long>(marks), readOneMs);
  return 0;
}

// The hit pane on one file: a row for line 1 of file and the phrase, shown
// in the pane; the time until it shows and the longest pause of the event
// loop meanwhile (the file is read off the window's thread).
int RunPane(const QString& file, const QString& phrase) {
  Window w;
  Form1& form = w.form;
  form.Check1->setChecked(true);
  const int first = form.Results().AddPhrases({{phrase}, true, false});
  const FileHits hits{1};
  form.Results().AppendFileHits({{file, &hits}}, first);
  const PaneTiming pane = TimePane(form, 0);
  const HitLines& answer = form.HitPane()->Answer();
  std::printf("pane bytes=%lld status=%d lines=%lld hit_pane_ms=%.1f hit_pane_longest_event_gap_ms=%lld peakMB=%.1f\n",
              static_cast<long long>(QFileInfo(file).size()), int(answer.status),
              static_cast<long long>(answer.lines.size()), pane.ms, static_cast<long long>(pane.longestGapMs),
              double(StatusKb("VmHWM:")) / 1024.0);
  return answer.status == HitStatus::Fine ? 0 : 1;
}

// libxlsxwriter alone, as the export uses it (constant memory, scratch files
// in the temporary folder), writing the same cells: the titles, then for
// every checked row its path and its line number as string cells.
double LibraryAloneMs(const ResultModel& list, const QString& path) {
  std::vector<QByteArray> pathCells;
  for (qsizetype p = 0; p < list.PathCount(); ++p) pathCells.push_back(list.PathAt(p).toUtf8());
  QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
  const QByteArray file = QFile::encodeName(path);
  return TimeMs([&] {
    lxw_workbook_options options = {LXW_TRUE, tmpdir.data(), LXW_FALSE};
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_set_column(sheet, 0, 0, 60, nullptr);
    worksheet_set_column(sheet, 1, 1, 10, nullptr);
    worksheet_write_string(sheet, 0, 0, "Results", nullptr);
    worksheet_write_string(sheet, 0, 1, "Line", nullptr);
    char digits[24];
    for (int r = 0; r < list.rowCount(); ++r) {
      if (!list.IsChecked(r)) continue;
      worksheet_write_string(sheet, lxw_row_t(r + 1), 0, pathCells[list.PathIndexOf(r)].constData(), nullptr);
      std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(list.LineOf(r)));
      worksheet_write_string(sheet, lxw_row_t(r + 1), 1, digits, nullptr);
    }
    workbook_close(book);
  });
}

struct WorkbookTiming {
  double ms = 0;
  qint64 longestGapMs = 0;
};

// "Save Results As Excel File" through its button, until the workbook is
// handed on, timing the event loop's pauses with a 10 ms timer meanwhile.
WorkbookTiming TimeWorkbook(Form1& form) {
  WorkbookTiming timing;
  QElapsedTimer sinceTick;
  QTimer probe;
  probe.setInterval(10);
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { timing.longestGapMs = std::max(timing.longestGapMs, sinceTick.restart()); });
  QEventLoop loop;
  QObject::connect(&form, &Form1::WorkbookExportFinished, &loop, &QEventLoop::quit);
  QElapsedTimer clock;
  clock.start();
  sinceTick.start();
  probe.start();
  form.PushButton14->click();
  if (form.WorkbookExportRunning()) loop.exec();
  timing.ms = double(clock.nsecsElapsed()) / 1e6;
  timing.longestGapMs = std::max(timing.longestGapMs, sinceTick.elapsed());
  return timing;
}

// Four filters and three exports, each on n rows, through the real buttons.
int RunOperations(int n) {
  Window w;
  Form1& form = w.form;
  bench::BenchSeams& seams = w.seams;
  seams.spreadsheet = true;
  form.Check1->setChecked(true);
  QTemporaryDir dir;

  // Paths in runs of 1,000 rows that alternate between kept and dropped
  // ("mixed"), or alternating row by row ("alternate"); rows of one file
  // share its path, as a search gives them.
  auto fillResults = [&](bool alternate) {
    form.Results().Clear();
    std::vector<ResultRow> rows;
    rows.reserve(size_t(n));
    QString path;
    for (int i = 0; i < n; ++i) {
      const bool drop = alternate ? i % 2 : (i / 1000) % 2;
      if (alternate || i % 100 == 0 || path.isEmpty())
        path = QStringLiteral("/home/user/projects/%1/src/file%2.cpp").arg(drop ? "DROP" : "keep").arg(i / 100);
      rows.push_back({path, i % 5000 + 1, true});
    }
    form.Results().AppendRows(rows);
    QCoreApplication::processEvents();
  };
  auto fillFiles = [&](bool alternate) {
    form.FileList().Clear();
    QStringList paths;
    paths.reserve(n);
    for (int i = 0; i < n; ++i) {
      const bool drop = alternate ? i % 2 : (i / 1000) % 2;
      paths << QStringLiteral("/home/user/projects/%1/src/file%2.cpp").arg(drop ? "DROP" : "keep").arg(i);
    }
    form.FileList().AppendRows(paths);
    QCoreApplication::processEvents();
  };
  struct Op {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> run;
  };
  const std::vector<Op> ops = {
      {"Remove Filenames Containing X (runs of 1000)", [&] { fillFiles(false); }, [&] { form.PushButton9->click(); }},
      {"Remove Filenames Not Cont. X (every other row)", [&] { fillFiles(true); }, [&] { form.PushButton10->click(); }},
      {"Remove Results Containing X (runs of 1000)", [&] { fillResults(false); }, [&] { form.PushButton17->click(); }},
      {"Remove Results Not Containing X (every other row)", [&] { fillResults(true); },
       [&] { form.PushButton11->click(); }},
      {"Save Results As Text File", [&] { fillResults(false); }, [&] { form.PushButton2->click(); }},
      {"Copy Results To Clipboard (all checked)", [] {}, [&] { form.PushButton8->click(); }},
  };
  seams.inputAnswer = QStringLiteral("drop");
  double worst = 0;
  for (const Op& op : ops) {
    op.prepare();
    seams.saveAnswer = dir.filePath(QStringLiteral("results.txt"));
    QFile::remove(seams.saveAnswer);
    const double ms = TimeMs([&] {
      op.run();
      QCoreApplication::processEvents();
    });
    worst = std::max(worst, ms);
    std::printf("ops %-50s rows=%d %8.0f ms\n", op.name, n, ms);
  }
  // The workbook, all rows checked, against the library alone.
  const QString alonePath = dir.filePath(QStringLiteral("alone.xlsx"));
  const double aloneBefore = LibraryAloneMs(form.Results(), alonePath);
  const WorkbookTiming workbook = TimeWorkbook(form);
  const double aloneAfter = LibraryAloneMs(form.Results(), alonePath);
  const double alone = (aloneBefore + aloneAfter) / 2;
  worst = std::max(worst, workbook.ms);
  std::printf("ops %-50s rows=%d %8.0f ms\n", "Save Results As Excel File (all checked)", n, workbook.ms);
  std::printf("ops workbook_ms=%.0f library_alone_ms=%.0f (%.0f, %.0f) ratio=%.2f workbook_longest_event_gap_ms=%lld\n",
              workbook.ms, alone, aloneBefore, aloneAfter, workbook.ms / std::max(alone, 1e-9),
              static_cast<long long>(workbook.longestGapMs));
  for (const QString& workbook : seams.spreadsheetsOpened) QFile::remove(workbook);
  std::printf("ops worst=%.0f ms errors=%lld\n", worst, static_cast<long long>(seams.errors.size()));
  return seams.errors.isEmpty() ? 0 : 1;
}

// The summary at 10,000 phrases and a million rows: phrase j hits files
// j*10 to j*10+9 (of 100,000), ten rows each; every seventh phrase none.
int RunSummary() {
  constexpr int kPhrases = 10000, kFiles = 100000, kRowsPerFile = 10;
  QStringList phrases, paths;
  for (int j = 0; j < kPhrases; ++j) phrases << QStringLiteral("ID%1").arg(j, 6, 10, QLatin1Char('0'));
  for (int i = 0; i < kFiles; ++i) paths << QStringLiteral("/home/user/data/part%1/file%2.txt").arg(i / 1000).arg(i);
  RunReport report;
  report.Start(paths, SearchQuery{phrases.join(QLatin1Char('\n')), true, false});
  for (int i = 0; i < kFiles; ++i) {
    FileOutcome outcome;
    outcome.index = i;
    std::vector<qint64> lines;
    for (int k = 0; k < kRowsPerFile; ++k) lines.push_back(k * 7 + 1);
    // Every seventh phrase is found nowhere: its files go to the phrase before.
    outcome.hits.AddGroup(i / 10 % 7 == 3 ? i / 10 - 1 : i / 10, lines);
    report.Add(outcome);
  }
  report.Finish(false, 1);
  PhraseSummaryDialog dialog;
  dialog.show();
  QCoreApplication::processEvents();
  const double fillMs = TimeMs([&] {
    dialog.Fill(report);
    dialog.ScrollToTop();
    QCoreApplication::processEvents();
  });
  // One phrase opened after another, as a user does (every 100th: 100 of
  // them); the longest single opening.
  double expandMs = 0;
  for (int j = 0; j < kPhrases; j += 100) {
    expandMs = std::max(expandMs, TimeMs([&] {
      dialog.Table()->expand(dialog.Model()->index(j, 0));
      QCoreApplication::processEvents();
    }));
  }
  QScrollBar* bar = dialog.Table()->verticalScrollBar();
  double longestScrollMs = 0;
  for (int k = 0; k < 20; ++k) {
    longestScrollMs = std::max(longestScrollMs, TimeMs([&] {
      bar->setValue(int(qint64(bar->maximum()) * ((k * 7) % 20) / 19));
      dialog.Table()->viewport()->repaint();
    }));
  }
  const double detailsMs = TimeMs([&] { (void)dialog.Details().DetailsText(); });
  std::printf("summary phrases=%d files=%d rows=%lld fill_ms=%.1f longest_open_phrase_ms=%.1f longest_scroll_step_ms=%.1f "
              "details_text_ms=%.0f detail_lines=%lld peakMB=%.1f\n",
              kPhrases, kFiles, static_cast<long long>(report.Rows()), fillMs, expandMs, longestScrollMs, detailsMs,
              static_cast<long long>(dialog.Details().DetailCount()), double(StatusKb("VmHWM:")) / 1024.0);
  return 0;
}

// "Load Phrases From Text File..." and "Save Phrases As..." through the
// search box's handlers.
int RunLoad(const QString& file) {
  Window w;
  Form1& form = w.form;
  QCoreApplication::processEvents();
  w.seams.openAnswer = {file};
  const qint64 cpuStart = ThreadCpuNs();
  const double loadMs = TimeMs([&] {
    form.LoadPhrases_Click();
    QCoreApplication::processEvents();  // whatever the box left for later
    form.Text1->viewport()->repaint();
  });
  const double loadCpuMs = double(ThreadCpuNs() - cpuStart) / 1e6;
  const int lines = form.Text1->document()->blockCount();
  const double endMs = TimeMs([&] {
    form.Text1->moveCursor(QTextCursor::End);
    form.Text1->ensureCursorVisible();
    form.Text1->viewport()->repaint();
  });
  QTemporaryDir dir;
  w.seams.saveAnswer = dir.filePath(QStringLiteral("phrases.txt"));
  const double saveMs = TimeMs([&] { form.SavePhrasesAs_Click(); });
  // Typing a character at the end of the long text.
  const double typeMs = TimeMs([&] {
    form.Text1->insertPlainText(QStringLiteral("x"));
    form.Text1->viewport()->repaint();
  });
  std::printf("load bytes=%lld lines=%d load_ms=%.1f load_cpu_ms=%.1f scroll_to_end_ms=%.1f type_ms=%.1f save_ms=%.1f "
              "saved_bytes=%lld errors=%lld peakMB=%.1f\n",
              static_cast<long long>(QFileInfo(file).size()), lines, loadMs, loadCpuMs, endMs, typeMs, saveMs,
              static_cast<long long>(QFileInfo(w.seams.saveAnswer).size()),
              static_cast<long long>(w.seams.errors.size()), double(StatusKb("VmHWM:")) / 1024.0);
  return w.seams.errors.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bench::SearchArguments args;
  QString paneFile, loadFile;
  bool window = false, summary = false;
  int ops = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (args.Take(a, i, argc, argv)) continue;
    if (a == "--window") window = true;
    else if (a == "--summary") summary = true;
    else if (a == "--ops") ops = bench::SearchArguments::Value(i, argc, argv).toInt();
    else if (a == "--pane") paneFile = bench::SearchArguments::Value(i, argc, argv);
    else if (a == "--load") loadFile = bench::SearchArguments::Value(i, argc, argv);
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  const QString& list = args.list;
  const QString& phrase = args.phrase;
  const bool whole = args.whole, matchCase = args.matchCase;
  if (!(window && !list.isEmpty() && !phrase.isEmpty()) && ops <= 0 && !summary &&
      (paneFile.isEmpty() || phrase.isEmpty()) && loadFile.isEmpty()) {
    std::fprintf(stderr, "usage: tessaly_window_bench --list FILE (--phrase TEXT | --phrases FILE) [--whole] [--case] "
                         "--window\n"
                         "       tessaly_window_bench --ops N\n"
                         "       tessaly_window_bench --pane FILE --phrase TEXT\n"
                         "       tessaly_window_bench --summary\n"
                         "       tessaly_window_bench --load FILE\n");
    return 2;
  }
  // The window stores its option boxes: keep that away from the user's settings.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", config.path().toLocal8Bit());
  TimingApplication app(argc, argv);
  if (summary) return RunSummary();
  if (!loadFile.isEmpty()) return RunLoad(loadFile);
  if (ops > 0) return RunOperations(ops);
  if (!paneFile.isEmpty()) return RunPane(paneFile, phrase);
  QString listText;  // the paths' text: the window's lists hold them until it closes
  return RunSearch(bench::ReadPathList(list, listText), SearchQuery{phrase, !whole, matchCase});
}
