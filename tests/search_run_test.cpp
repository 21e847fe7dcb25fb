#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>

#include "search/SearchRun.h"
#include "support/TestEnv.h"

using namespace tessaly;

namespace {

// Takes every outcome of a run, waiting for the workers between takes.
std::vector<FileOutcome> TakeAll(SearchRun& run) {
  std::vector<FileOutcome> all;
  while (!run.Finished()) {
    for (FileOutcome& o : run.TakeReady(1000)) all.push_back(std::move(o));
    std::this_thread::yield();
  }
  return all;
}

}  // namespace

TEST(SearchRun, OutcomesComeInListOrderWhateverOrderWorkersFinish) {
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 0; i < 200; ++i) {
    // Every seventh file is large, so the two workers finish out of order.
    const QByteArray body = i % 7 == 0 ? QByteArray(3 << 20, 'x') + "\nhit" : "hit\nno\nHIT " + QByteArray::number(i);
    paths << test::WriteFile(dir.path(), QStringLiteral("f%1.txt").arg(i), body);
  }
  paths.insert(5, dir.path() + QStringLiteral("/missing.txt"));
  const SearchQuery query{QStringLiteral("hit"), true, false};
  SearchRun::Options options;
  options.maxBufferedRows = 10;  // workers ahead of the earliest file must pause often
  SearchRun run(paths, query, options);
  run.Start();
  const std::vector<FileOutcome> all = TakeAll(run);
  ASSERT_EQ(all.size(), size_t(paths.size()));
  for (qsizetype i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(all[size_t(i)].index, i);
    if (i == 5) {
      EXPECT_TRUE(all[5].failed);
      EXPECT_TRUE(all[5].error.startsWith(QStringLiteral("File not found"))) << all[5].error.toStdString();
    } else {
      EXPECT_FALSE(all[size_t(i)].failed);
      EXPECT_EQ(all[size_t(i)].hits, ReferenceSearchFile(paths[i], query)) << i;
    }
  }
}

TEST(SearchRun, OutcomesWaitInOrderHoweverFarWorkersRunAhead) {
  // Nothing is taken until the workers are done with a thousand files; then
  // a stop in the middle drops what lies past it.
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 0; i < 1000; ++i)
    paths << test::WriteFile(dir.path(), QStringLiteral("f%1.txt").arg(i), i % 3 ? "hit" : "none");
  std::mutex mutex;
  std::condition_variable done;
  bool workDone = false;
  SearchRun::Options options;
  options.onWorkDone = [&] {
    std::lock_guard lock(mutex);
    workDone = true;
    done.notify_all();
  };
  SearchRun run(paths, SearchQuery{QStringLiteral("hit"), true, false}, options);
  run.Start();
  {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return workDone; });
  }
  const std::vector<FileOutcome> first = run.TakeReady(100);
  ASSERT_EQ(first.size(), 150u);  // whole outcomes up to 100 rows: two of every three files hit
  run.StopAfter(599);
  const std::vector<FileOutcome> rest = TakeAll(run);
  ASSERT_EQ(rest.size(), 450u);
  for (size_t k = 0; k < 600; ++k) {
    const FileOutcome& o = k < 150 ? first[k] : rest[k - 150];
    EXPECT_EQ(o.index, qsizetype(k));
    EXPECT_EQ(o.hits, k % 3 ? FileHits{1} : FileHits{}) << k;
  }
}

TEST(SearchRun, StopAfterHandsOutNothingPastTheStop) {
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 0; i < 20; ++i) paths << test::WriteFile(dir.path(), QStringLiteral("f%1.txt").arg(i), "hit");
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0;
  SearchRun::Options options;
  options.beforeFile = [&](qsizetype) {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  };
  SearchRun run(paths, SearchQuery{QStringLiteral("hit"), false, false}, options);
  run.Start();
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting == 2; });
  }
  EXPECT_TRUE(run.TakeReady(100).empty());
  EXPECT_EQ(run.NextToTake(), 0);
  run.StopAfter(0);
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  changed.notify_all();
  const std::vector<FileOutcome> all = TakeAll(run);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].index, 0);
  EXPECT_EQ(all[0].hits, FileHits{0});
}

TEST(SearchRun, AbandoningARunJoinsItsWorkers) {
  QTemporaryDir dir;
  QStringList paths;
  for (int i = 0; i < 8; ++i)
    paths << test::WriteFile(dir.path(), QStringLiteral("f%1.txt").arg(i), QByteArray(4 << 20, 'x'));
  auto run = std::make_unique<SearchRun>(paths, SearchQuery{QStringLiteral("y"), true, true}, SearchRun::Options{});
  run->Start();
  run.reset();  // must neither hang nor crash, whatever the workers were doing
  SUCCEED();
}
