#include "search/SearchRun.h"

#include "common/Error.h"
#include "search/HeapPolicy.h"

namespace tessaly {

SearchRun::SearchRun(QStringList paths, SearchQuery query, Options options)
    : paths_(std::move(paths)), query_(std::move(query)), options_(std::move(options)), limit_(paths_.size()),
      ready_(64) {}

SearchRun::~SearchRun() {
  limit_.store(0);
  {
    std::lock_guard lock(mutex_);  // no worker may miss the wake-up between its test and its wait
  }
  space_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void SearchRun::Start() {
  MapBigBlocksApart();
  const int n = std::max(1, options_.threads);
  activeWorkers_.store(n);
  for (int k = 0; k < n; ++k) workers_.emplace_back([this] { Work(); });
}

void SearchRun::Work() {
  FileSearcher searcher(query_);
  for (;;) {
    const qsizetype i = next_.fetch_add(1);
    if (!WithinLimit(i)) break;
    if (options_.beforeFile) options_.beforeFile(i);
    FileOutcome outcome;
    outcome.index = i;
    try {
      outcome.hits = searcher.SearchFile(paths_[i], [this, i] { return WithinLimit(i); });
      outcome.size = searcher.LastSize();
      outcome.source = searcher.LastSourceInfo();
    } catch (const TessalyError& e) {
      outcome.failed = true;
      outcome.error = e.description();
    } catch (const std::exception& e) {
      outcome.failed = true;
      outcome.error = QString::fromLocal8Bit(e.what());
    }
    std::unique_lock lock(mutex_);
    // Only a worker ahead of the earliest file waits for room, so the run
    // always moves on.
    space_.wait(lock, [&] {
      return i == taken_ || bufferedRows_ < options_.maxBufferedRows || !WithinLimit(i);
    });
    if (!WithinLimit(i)) continue;  // stopped or abandoned meanwhile: dropped
    bufferedRows_ += qsizetype(outcome.hits.size());
    pileHigh_ = std::max(pileHigh_, bufferedRows_);
    Put(std::move(outcome));
  }
  if (activeWorkers_.fetch_sub(1) == 1 && options_.onWorkDone) options_.onWorkDone();
}

void SearchRun::Put(FileOutcome&& outcome) {
  const qsizetype index = outcome.index;
  if (index - taken_ >= qsizetype(ready_.size())) {
    std::vector<Slot> grown(ready_.size() * 2);
    while (index - taken_ >= qsizetype(grown.size())) grown.resize(grown.size() * 2);
    for (qsizetype i = taken_; i < taken_ + qsizetype(ready_.size()); ++i)
      grown[size_t(i) & (grown.size() - 1)] = std::move(SlotOf(i));
    ready_ = std::move(grown);
  }
  Slot& slot = SlotOf(index);
  slot.outcome = std::move(outcome);
  slot.ready = true;
}

std::vector<FileOutcome> SearchRun::TakeReady(qsizetype maxRows) {
  // The outcomes taken last time are gone by now.
  if (trimDue_) {
    GiveBackFreeMemory();
    trimDue_ = false;
  }
  std::vector<FileOutcome> out;
  {
    std::lock_guard lock(mutex_);
    qsizetype rows = 0;
    while (rows < maxRows && WithinLimit(taken_)) {
      Slot& slot = SlotOf(taken_);
      if (!slot.ready) break;
      rows += qsizetype(slot.outcome.hits.size());
      bufferedRows_ -= qsizetype(slot.outcome.hits.size());
      out.push_back(std::move(slot.outcome));
      slot = Slot();
      ++taken_;
    }
    // A worker held up behind a big file piles its outcomes up in its heap;
    // once they are taken, the room goes back to the system, or the heap
    // keeps that peak under whatever comes next.
    if (pileHigh_ >= kTrimAfterRows && bufferedRows_ < pileHigh_ / 4) {
      trimDue_ = true;
      pileHigh_ = 0;
    }
  }
  if (!out.empty()) space_.notify_all();
  return out;
}

qsizetype SearchRun::NextToTake() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

bool SearchRun::Finished() const {
  std::lock_guard lock(mutex_);
  return !WithinLimit(taken_);
}

void SearchRun::StopAfter(qsizetype index) {
  stopped_.store(true);
  qsizetype limit = limit_.load();
  while (index + 1 < limit && !limit_.compare_exchange_weak(limit, index + 1)) {
  }
  {
    std::lock_guard lock(mutex_);
    // Outcomes past the stop are never handed out.
    for (qsizetype i = std::max(index + 1, taken_); i < taken_ + qsizetype(ready_.size()); ++i) {
      Slot& slot = SlotOf(i);
      if (!slot.ready) continue;
      bufferedRows_ -= qsizetype(slot.outcome.hits.size());
      slot = Slot();
    }
  }
  space_.notify_all();
}

}  // namespace tessaly
