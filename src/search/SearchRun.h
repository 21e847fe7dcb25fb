#pragma once
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "search/DocumentText.h"
#include "search/FastSearch.h"

// A search run off the user-interface thread: worker threads take the files
// of a fixed list one after another (an atomic index), each searches its file
// with its own FileSearcher, and the outcomes are handed out strictly in list
// order, however the workers finish.
namespace tessaly {

// What one file of the list gave.
struct FileOutcome {
  qsizetype index = 0;  // 0-based position in the run's list
  FileHits hits;        // rows, in order (empty when failed)
  qint64 size = 0;      // bytes in the file
  bool failed = false;  // the file could not be read
  QString error;        // the reader's description of the failure
  SourceInfo source;    // a document's or binary file's kind, and what kept its text from the search
};

class SearchRun {
 public:
  struct Options {
    int threads = 2;
    // Rows held for files that wait for an earlier one; beyond this, workers
    // other than the one on the earliest file pause until outcomes are taken.
    qsizetype maxBufferedRows = 4'000'000;
    // Called on a worker just before it reads file index (tests use it to
    // hold a worker at a known point).
    std::function<void(qsizetype index)> beforeFile;
    // Called on a worker when no worker has anything left to do, so the
    // taker can collect the last outcomes at once.
    std::function<void()> onWorkDone;
  };

  SearchRun(QStringList paths, SearchQuery query, Options options);
  // Abandons the run: files in progress are dropped, workers are joined.
  ~SearchRun();
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;

  void Start();

  // The outcomes ready now, in list order, starting with the first not yet
  // taken: whole outcomes, stopping once maxRows rows are reached.
  std::vector<FileOutcome> TakeReady(qsizetype maxRows);
  // Index of the first file not yet taken: the one the run is waiting for.
  qsizetype NextToTake() const;
  // Nothing more will be handed out: every file up to the end (or up to
  // the stop) has been taken.
  bool Finished() const;
  // Ends the run after file index: it is finished and handed out; later
  // files are not handed out, and workers on them give up at once.
  void StopAfter(qsizetype index);
  // StopAfter has been called.
  bool Stopped() const { return stopped_.load(); }

  // Every worker has left (after Finished, only workers a stop left on later
  // files can still be busy).
  bool WorkersDone() const { return activeWorkers_.load() == 0; }

  const QStringList& Paths() const { return paths_; }
  const SearchQuery& Query() const { return query_; }

 private:
  void Work();
  bool WithinLimit(qsizetype index) const { return index < limit_.load(std::memory_order_relaxed); }

  // Fixed when the run is made; read by every thread without a lock.
  const QStringList paths_;
  const SearchQuery query_;
  const Options options_;

  std::atomic<qsizetype> next_{0};       // next file a worker claims
  std::atomic<qsizetype> limit_;         // files at and after it are neither searched nor handed out
  std::atomic<int> activeWorkers_{0};
  std::atomic<bool> stopped_{false};

  // An outcome waiting to be taken.
  struct Slot {
    bool ready = false;
    FileOutcome outcome;
  };
  Slot& SlotOf(qsizetype index) { return ready_[size_t(index) & (ready_.size() - 1)]; }
  void Put(FileOutcome&& outcome);

  // Guarded by mutex_: outcomes not yet taken, the taking position and the
  // count of rows buffered. space_ wakes workers paused for room.
  // ready_ is a ring (its size a power of two, grown when a worker runs
  // further ahead): file index i has the slot i modulo its size while
  // taken_ <= i < taken_ + size.
  mutable std::mutex mutex_;
  std::condition_variable space_;
  std::vector<Slot> ready_;
  qsizetype taken_ = 0;
  qsizetype bufferedRows_ = 0;
  qsizetype pileHigh_ = 0;  // most rows buffered since the last trim
  bool trimDue_ = false;    // read and written by the taking thread only

  std::vector<std::thread> workers_;
};

}  // namespace tessaly
