// Hostile files met by the search: huge, sparse, binary, one endless line,
// vanishing or growing while they are read, and lists full of files that
// cannot be read. Each ends with the right rows or a clear message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstring>

#include "common/Error.h"
#include "results/ClipboardTable.h"
#include "search/FastSearch.h"
#include "support/FormFixture.h"

using namespace tessaly;

namespace {

SearchQuery Lines(const char* phrase, bool matchCase = false) {
  return SearchQuery{QString::fromUtf8(phrase), true, matchCase};
}
SearchQuery WholeFile(const char* phrase) { return SearchQuery{QString::fromUtf8(phrase), false, false}; }

// Writes bytes at offset into path, extending it as needed.
void WriteAt(const QString& path, qint64 offset, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.seek(offset));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace

TEST(HostileFiles, SparseFileOfFourGigabytes) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/sparse.bin");
  const qint64 size = qint64(4) << 30;
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
  }
  WriteAt(path, qint64(3) << 30, "\nThe Needle\n");
  WriteAt(path, size - 7, "\nneedle");
  EXPECT_EQ(FileSearcher(Lines("needle")).SearchFile(path), (FileHits{2, 4}));
  EXPECT_EQ(FileSearcher(WholeFile("NEEDLE")).SearchFile(path), (FileHits{0}));
}

TEST(HostileFiles, OneLineOfTwoHundredMegabytes) {
  QTemporaryDir dir;
  QByteArray bytes(200 << 20, 'a');
  bytes.replace(bytes.size() - 6, 6, "needle");
  bytes.replace(100 << 20, 6, "NEEDLE");
  const QString path = test::WriteFile(dir.path(), QStringLiteral("long.txt"), bytes);
  EXPECT_EQ(FileSearcher(Lines("needle")).SearchFile(path), (FileHits{1}));
  EXPECT_EQ(FileSearcher(Lines("needle", true)).SearchFile(path), (FileHits{1}));
  EXPECT_EQ(FileSearcher(Lines("aneedlea")).SearchFile(path), (FileHits{1}));
  EXPECT_TRUE(FileSearcher(Lines("needleb")).SearchFile(path).empty());
}

TEST(HostileFiles, BinaryFilesAreSearchedLikeAnyOther) {
  QTemporaryDir dir;
  QRandomGenerator random(7);
  for (int round = 0; round < 20; ++round) {
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    bytes.replace(int(random.bounded(60000)), 6, "needle");
    const QString path = test::WriteFile(dir.path(), QStringLiteral("bin%1").arg(round), bytes);
    for (const SearchQuery& query : {Lines("needle"), Lines("needle", true), WholeFile("needle")}) {
      const FileHits expected = ReferenceSearchFile(path, query);
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(FileSearcher(query).SearchFile(path), expected) << round;
    }
  }
}

TEST(HostileFiles, FileThatVanishesOrGrowsWhileItIsRead) {
  QTemporaryDir dir;
  QByteArray bytes;
  for (int i = 1; i <= 2000; ++i) bytes += "line " + QByteArray::number(i) + (i % 500 == 0 ? " hit\n" : "\n");
  const QString path = test::WriteFile(dir.path(), QStringLiteral("moving.txt"), bytes);
  const FileHits all{500, 1000, 1500, 2000};

  // Removed after its first block: the open file is read to its end.
  bool removed = false;
  FileSearcher small(Lines("hit"), 4096, 4096);
  EXPECT_EQ(small.SearchFile(path, [&] { return removed || (removed = QFile::remove(path)) || true; }), all);
  EXPECT_FALSE(QFile::exists(path));
  // Gone before it is opened: a clear description, no rows.
  try {
    small.SearchFile(path);
    FAIL() << "a missing file was searched";
  } catch (const TessalyError& e) {
    EXPECT_TRUE(e.description().contains(path));
  }

  // Growing while read, as a log does: read to its end, whatever its size
  // when it was opened, with the rows the reference engine finds in the
  // grown file.
  test::WriteFile(dir.path(), QStringLiteral("moving.txt"), bytes);
  int appended = 0;
  const FileHits grown = small.SearchFile(path, [&] {
    if (appended++ < 50) WriteAt(path, QFileInfo(path).size(), QByteArray(4096, 'x') + "\nhit\n");
    return true;
  });
  EXPECT_GT(appended, 50);
  EXPECT_EQ(grown.size(), all.size() + 50);
  EXPECT_EQ(grown, ReferenceSearchFile(path, Lines("hit")));
  EXPECT_EQ(small.LastSize(), QFileInfo(path).size());
}

TEST(HostileFiles, FilesLongerThanTheirStatSizeAreReadToTheEnd) {
  // /proc files say 0 bytes and give their text in page-sized reads. Their
  // text changes from read to read (smaps with every allocation, and
  // under the sanitizers with almost every one), so the engines are compared
  // until two readings agree; a search that stops at the size found when the
  // file was opened never agrees.
  for (const char* file : {"/proc/self/smaps", "/proc/self/maps"}) {
    const QString path = QString::fromLatin1(file);
    if (!QFile::exists(path)) GTEST_SKIP() << file;
    const SearchQuery query = Lines("-");
    FileSearcher fast(query);
    fast.SearchFile(path);  // its buffers are made now, not between the two readings
    bool same = false;
    qsizetype rows = 0;
    for (int attempt = 0; attempt < 50 && !same; ++attempt) {
      const FileHits reference = ReferenceSearchFile(path, query);
      const FileHits found = fast.SearchFile(path);
      rows = qsizetype(found.size());
      same = found == reference;
    }
    EXPECT_TRUE(same) << file;
    EXPECT_GT(rows, 20) << file;
  }
}

using HostileRunTest = test::FormTest;

TEST_F(HostileRunTest, ListOfAThousandFilesMostlyMissingOrUnreadable) {
  Form1& f = Form();
  f.show();
  QStringList paths;
  int good = 0, bad = 0;
  const QString fifo = dir.path() + QStringLiteral("/fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (int i = 0; i < 1000; ++i) {
    if (i % 10 == 0) {
      paths << File(QStringLiteral("good%1.txt").arg(i), "a\r\nhas the phrase\r\n");
      ++good;
    } else if (i % 10 == 1) {
      paths << (i % 20 == 1 ? fifo : QStringLiteral("/dev/zero"));  // never opened, never read forever
      ++bad;
    } else if (i % 10 == 2) {
      paths << dir.path();  // a folder
      ++bad;
    } else {
      paths << dir.path() + QStringLiteral("/missing%1.txt").arg(i);
      ++bad;
    }
  }
  f.FileList().AppendRows(paths);
  f.Check1->setChecked(true);
  f.Text1->setPlainText(QStringLiteral("PHRASE"));
  RunSearch();
  EXPECT_EQ(int(seams.errors.size()), bad);
  for (const auto& e : seams.errors) EXPECT_TRUE(e.text.contains(QStringLiteral("PushButton1_Click at line 128")));
  ASSERT_EQ(f.Results().rowCount(), good);
  for (int r = 0; r < good; ++r) {
    EXPECT_EQ(f.Results().Row(r).path, paths[r * 10]);
    EXPECT_EQ(f.Results().Row(r).line, 2);
  }
  EXPECT_EQ(seams.MessageTexts(), QStringList{QStringLiteral("Done.")});
  EXPECT_FALSE(f.IsBusy());
}

// More than 2^31 lines: the row's line number stays right from the engine
// to the result list and the clipboard table. The lines are made on the fly
// (empty lines, then the hit), not written to disk.
TEST(HostileFiles, LineNumbersPastTwoToTheThirtyFirst) {
  class EmptyLines : public ByteSource {
   public:
    explicit EmptyLines(qint64 breaks) : tail_(QByteArray(1, 'x') + "needle\n"), size_(breaks + tail_.size()) {}
    qsizetype Read(char* dst, qsizetype max) override {
      const qsizetype n = qsizetype(std::min<qint64>(max, size_ - at_));
      const qint64 breaks = size_ - tail_.size();
      for (qsizetype k = 0; k < n;) {
        const qint64 pos = at_ + k;
        if (pos < breaks) {
          const qsizetype run = qsizetype(std::min<qint64>(n - k, breaks - pos));
          std::memset(dst + k, '\n', size_t(run));
          k += run;
        } else {
          dst[k++] = tail_[qsizetype(pos - breaks)];
        }
      }
      at_ += n;
      return n;
    }
    bool AtEnd() const override { return at_ >= size_; }
    qint64 Size() const override { return size_; }

   private:
    QByteArray tail_;
    qint64 size_, at_ = 0;
  };
  const qint64 breaks = (qint64(1) << 31) + 5;
  EmptyLines source(breaks);
  const FileHits hits = FileSearcher(Lines("needle")).Search(source);
  ASSERT_EQ(hits.lines, std::vector<qint64>{breaks + 1});

  ResultModel model;
  model.RebuildColumns(true);
  model.AppendFileHits({{QStringLiteral("/big.txt"), &hits}}, model.AddPhrases({{"needle"}, true, false}));
  EXPECT_EQ(model.CellText(0, 1), QStringLiteral("2147483654"));
  model.SetChecked(0, true);
  EXPECT_EQ(ClipboardTableText(model), QStringLiteral("/big.txt\t2147483654\r\n"));
}
