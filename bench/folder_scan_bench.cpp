// Folder scan benchmark: times "Add All File(s) In Folder" (the real window,
// offscreen, with the file list shown) on a generated tree, and
// `find DIR -type f` on the same tree, each from a warm cache.
//
//   folder_scan_bench [--make] [--runs N] DIR
//
// --make creates the tree in DIR first (100 folders of 10 subfolders, each
// with 100 files: 100,000 files in 1,101 folders, 111 levels of breadth).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/Form1.h"
#include "bench/BenchSeams.h"
#include "app/Seams.h"
#include "filelist/FileListModel.h"

using namespace tessaly;

namespace {


bool MakeTree(const QString& root) {
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 10; ++b) {
      const QString dir = QStringLiteral("%1/d%2/e%3").arg(root).arg(a, 3, 10, QChar(u'0')).arg(b);
      if (!QDir().mkpath(dir)) return false;
      for (int f = 0; f < 100; ++f) {
        QFile file(QStringLiteral("%1/file%2.txt").arg(dir).arg(f, 3, 10, QChar(u'0')));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write("x\n");
      }
    }
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A private settings store: the scan writes Extension and LastFolder.
  qputenv("XDG_CONFIG_HOME", QDir::temp().filePath(QStringLiteral("tessaly-bench-config")).toLocal8Bit());
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const bool make = args.removeAll(QStringLiteral("--make")) > 0;
  int runs = 5;
  if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size()) {
    runs = std::max(1, args[i + 1].toInt());
    args.remove(i, 2);
  }
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: folder_scan_bench [--make] [--runs N] DIR\n");
    return 2;
  }
  const QString root = QDir(args[0]).absolutePath();
  if (make) {
    QElapsedTimer t;
    t.start();
    if (!MakeTree(root)) {
      std::fprintf(stderr, "cannot create the tree in %s\n", qPrintable(root));
      return 1;
    }
    std::printf("made the tree in %.1f s\n", double(t.elapsed()) / 1000.0);
  }

  auto timeFind = [&] {
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
  };

  bench::BenchSeams seams;
  seams.inputAnswer = QStringLiteral("*");
  seams.folderAnswer = root;
  qsizetype rows = 0;
  auto timeScan = [&] {
    Form1 form(seams, QCoreApplication::applicationDirPath());
    form.Form_Load();
    form.show();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    form.PushButton4_Click();
    QCoreApplication::processEvents();  // the list's own update after the rows
    const double ms = double(t.nsecsElapsed()) / 1e6;
    rows = form.FileList().rowCount();
    return ms;
  };

  timeFind();  // warm the cache
  timeScan();
  std::vector<double> find, scan;
  for (int i = 0; i < runs; ++i) {
    find.push_back(timeFind());
    scan.push_back(timeScan());
  }
  const double f = Median(find), s = Median(scan);
  std::printf("rows added:            %lld\n", static_cast<long long>(rows));
  std::printf("find DIR -type f:      %8.1f ms (median of %d)\n", f, runs);
  std::printf("Add All File(s):       %8.1f ms (median of %d)\n", s, runs);
  std::printf("ratio:                 %8.2f (target: at most 3)\n", s / f);
  return 0;
}
