// Documents and compressed files: makes a tree of them and searches it.
//
//   tessaly_document_bench make DIR
//     DIR/docx (1,000 Word documents), DIR/xlsx (1,000 workbooks), DIR/pdf
//     (200 PDFs of 8 pages), DIR/gz (200 gzip logs of about 1 MB), and a
//     few large ones: DIR/docxbig (10 documents of 20,000 paragraphs),
//     DIR/xlsxbig (10 workbooks of two sheets of 20,000 rows), DIR/gzbig (4
//     logs of 50 MB); each class with a list file DIR/CLASS.list; seeded,
//     so every run makes the same tree.
//   tessaly_document_bench search --list FILE --phrase TEXT [--whole] [--case] [--runs N]
//     the search run (two workers, documents on) over the list, N times;
//     prints the median time in seconds and the rows.
//   tessaly_document_bench extract --list FILE
//     extracts each file's text in this thread; prints its size and SHA-256
//     (or the reason it has none) per file, and the time to stderr: the
//     check that a change to the readers keeps every text, and one file to
//     profile.
// bench/documents.sh compares each class with the usual tools.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/BenchCommon.h"
#include "search/DocumentText.h"
#include "search/SearchRun.h"
#include "tests/support/MakeDocuments.h"

using namespace tessaly;

namespace {

const char* kWords[] = {"contract", "invoice", "customer", "delivery", "Müller", "Straße", "payment", "order",
                        "account", "ledger", "Ивану", "report", "quarter", "region", "supplier", "total"};

QString Sentence(QRandomGenerator& rng, int words) {
  QString s;
  for (int i = 0; i < words; ++i) {
    if (i) s += QLatin1Char(' ');
    s += QString::fromUtf8(kWords[rng.bounded(int(std::size(kWords)))]);
  }
  return s;
}

QString Id(QRandomGenerator& rng) { return QStringLiteral("ID-%1").arg(rng.bounded(1000000), 6, 10, QLatin1Char('0')); }

bool WriteList(const QString& file, const QStringList& paths) {
  QFile f(file);
  return f.open(QIODevice::WriteOnly) && f.write((paths.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) > 0;
}

// count files dir/sub/<name with the number>, each written by write(path),
// listed in dir/sub.list; false when one cannot be written.
template <typename Write>
bool MakeFiles(const QString& dir, const QString& sub, int count, const QString& name, Write&& write) {
  QStringList paths;
  for (int i = 0; i < count; ++i) {
    paths << dir + QLatin1Char('/') + sub + QLatin1Char('/') + name.arg(i);
    if (!write(paths.last())) return false;
  }
  return WriteList(dir + QLatin1Char('/') + sub + QStringLiteral(".list"), paths);
}

// Each kind of file.
bool MakeDocx(QRandomGenerator& rng, const QString& dir, const QString& sub, int count, int paragraphs) {
  return MakeFiles(dir, sub, count, QStringLiteral("d%1.docx"), [&](const QString& path) {
    QByteArray body;
    for (int p = 0; p < paragraphs; ++p) {
      const QString text = Sentence(rng, 12) + QLatin1Char(' ') + Id(rng);
      const qsizetype cut = rng.bounded(int(text.size()));
      body += docs::WordParagraph({text.left(cut), text.mid(cut)});  // runs split anywhere
    }
    return docs::WriteDocx(path, body);
  });
}

bool MakeXlsx(QRandomGenerator& rng, const QString& dir, const QString& sub, int count, int rows) {
  return MakeFiles(dir, sub, count, QStringLiteral("x%1.xlsx"), [&](const QString& path) {
    std::vector<std::vector<QStringList>> sheets(2);
    for (auto& sheet : sheets)
      for (int r = 0; r < rows; ++r)
        sheet.push_back({Id(rng), Sentence(rng, 2), QStringLiteral("#%1").arg(rng.bounded(100000)), Sentence(rng, 4)});
    return docs::WriteXlsx(path, sheets);
  });
}

bool MakePdf(QRandomGenerator& rng, const QString& dir, const QString& sub, int count) {
  return MakeFiles(dir, sub, count, QStringLiteral("p%1.pdf"), [&](const QString& path) {
    std::vector<QStringList> pages(8);
    for (auto& page : pages)
      for (int l = 0; l < 45; ++l) {
        // The PDFs' standard font has no Cyrillic.
        QString line = Sentence(rng, 8) + QLatin1Char(' ') + Id(rng);
        page << line.replace(QStringLiteral("Ивану"), QStringLiteral("Ivanu"));
      }
    return docs::WritePdf(path, pages);
  });
}

bool MakeGzipLogs(QRandomGenerator& rng, const QString& dir, const QString& sub, int count, qsizetype bytes) {
  return MakeFiles(dir, sub, count, QStringLiteral("l%1.log.gz"), [&](const QString& path) {
    QByteArray log;
    while (log.size() < bytes)
      log += QStringLiteral("2026-12-%1 12:%2 %3 %4\n")
                 .arg(rng.bounded(1, 29))
                 .arg(rng.bounded(60))
                 .arg(Id(rng), Sentence(rng, 10))
                 .toUtf8();
    return docs::WriteCompressed(path, log, "gzip");
  });
}

int Make(const QString& dir) {
  QRandomGenerator rng(20261213);
  for (const char* sub : {"docx", "xlsx", "pdf", "gz", "docxbig", "xlsxbig", "gzbig"})
    QDir(dir).mkpath(QString::fromLatin1(sub));
  // Then a few large ones of each kind, where the tools' start-up per file
  // no longer counts and only the reading does.
  const bool ok = MakeDocx(rng, dir, QStringLiteral("docx"), 1000, 120) &&
                  MakeXlsx(rng, dir, QStringLiteral("xlsx"), 1000, 150) &&
                  MakePdf(rng, dir, QStringLiteral("pdf"), 200) &&
                  MakeGzipLogs(rng, dir, QStringLiteral("gz"), 200, 1 << 20) &&
                  MakeDocx(rng, dir, QStringLiteral("docxbig"), 10, 20000) &&
                  MakeXlsx(rng, dir, QStringLiteral("xlsxbig"), 10, 20000) &&
                  MakeGzipLogs(rng, dir, QStringLiteral("gzbig"), 4, 50 << 20);
  return ok ? 0 : 1;
}

int Search(int argc, char** argv) {
  bench::SearchArguments args;
  int runs = 5;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (args.Take(a, i, argc, argv)) continue;
    if (a == "--runs") runs = bench::SearchArguments::Value(i, argc, argv).toInt();
    else return 2;
  }
  QString text;
  const QStringList paths = bench::ReadPathList(args.list, text);
  SearchQuery query{args.phrase, !args.whole, args.matchCase};
  query.insideDocuments = true;
  std::vector<double> times;
  qsizetype rows = 0;
  for (int r = 0; r < std::max(runs, 1); ++r) {
    QElapsedTimer clock;
    clock.start();
    SearchRun run(paths, query, {});
    run.Start();
    rows = 0;
    while (!run.Finished()) {
      const std::vector<FileOutcome> ready = run.TakeReady(1 << 20);
      if (ready.empty()) QThread::usleep(200);
      for (const FileOutcome& o : ready) rows += qsizetype(o.hits.size());
    }
    times.push_back(double(clock.nsecsElapsed()) / 1e9);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.4f %lld\n", times[times.size() / 2], static_cast<long long>(rows));
  return 0;
}

int Extract(int argc, char** argv) {
  if (argc != 4 || std::string(argv[2]) != "--list") return 2;
  QString text;
  const QStringList paths = bench::ReadPathList(QString::fromLocal8Bit(argv[3]), text);
  QElapsedTimer clock;
  clock.start();
  for (const QString& path : paths) {
    try {
      const QByteArray all = ExtractDocumentText(path);
      std::printf("%lld %s %s\n", static_cast<long long>(all.size()),
                  QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex().constData(), qPrintable(path));
    } catch (const TessalyError& e) {
      std::printf("error %s %s\n", qPrintable(e.description()), qPrintable(path));
    }
  }
  std::fprintf(stderr, "%.4f s\n", double(clock.nsecsElapsed()) / 1e9);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc > 2) return Make(QString::fromLocal8Bit(argv[2]));
  if (command == "search") return Search(argc, argv);
  if (command == "extract") return Extract(argc, argv);
  std::fprintf(stderr,
               "usage: tessaly_document_bench make DIR | search --list FILE --phrase TEXT [--whole] [--case] [--runs N]"
               " | extract --list FILE\n");
  return 2;
}
