#include "search/PhraseSet.h"

#include <hs/hs.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <map>
#include <mutex>

namespace tessaly {

PhraseSet::Scratch::~Scratch() {
  if (scratch_) hs_free_scratch(scratch_);
}

PhraseSet::~PhraseSet() {
  if (db_) hs_free_database(db_);
}

namespace {
std::atomic<bool> quickOnly{false};
}  // namespace

void PhraseSet::QuickOnlyForTests(bool on) { quickOnly = on; }

std::shared_ptr<const PhraseSet> PhraseSet::Compile(const std::vector<QByteArray>& needles) {
  if (needles.empty() || hs_valid_platform() != HS_SUCCESS) return nullptr;
  for (const QByteArray& n : needles)
    if (n.isEmpty()) return nullptr;
  // Each worker of a run makes its searcher at the same moment: the first
  // compiles, the others share its set while it lives (searching with the
  // quick matcher until the compile ends).
  static std::mutex mutex;
  static std::map<QByteArray, std::weak_ptr<const PhraseSet>> made;
  QByteArray key;
  for (const QByteArray& n : needles) key += QByteArray::number(n.size()) + ':' + n;
  std::shared_ptr<PhraseSet> set;
  {
    std::lock_guard lock(mutex);
    for (auto it = made.begin(); it != made.end();) it = it->second.expired() ? made.erase(it) : std::next(it);
    if (auto it = made.find(key); it != made.end())
      if (auto shared = it->second.lock()) return shared;
    set.reset(new PhraseSet(needles));
    made[key] = set;
  }
  set->Publish(quickOnly ? nullptr : CompileDatabase(needles));
  return set;
}

hs_database* PhraseSet::CompileDatabase(const std::vector<QByteArray>& needles) {
  // Every searcher waiting for the set is woken by Publish whatever happens
  // here: a failure leaves the quick matcher to serve on its own.
  hs_database_t* db = nullptr;
  try {
    std::vector<const char*> expressions;
    std::vector<unsigned> flags, ids;
    std::vector<size_t> lengths;
    for (size_t k = 0; k < needles.size(); ++k) {
      expressions.push_back(needles[k].constData());
      lengths.push_back(size_t(needles[k].size()));
      flags.push_back(0);
      ids.push_back(unsigned(k));
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(), unsigned(needles.size()),
                             HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
      hs_free_compile_error(error);
      db = nullptr;
    }
  } catch (const std::bad_alloc&) {
    db = nullptr;
  }
#ifdef __GLIBC__
  // The compiler's working memory (tens of MB for 10,000 phrases) goes back
  // to the system now: left in this thread's arena, it would add to the
  // next set compiled in another thread.
  malloc_trim(0);
#endif
  return db;
}

void PhraseSet::Publish(hs_database* db) {
  {
    std::lock_guard lock(mutex_);
    db_ = db;
    done_.store(true, std::memory_order_release);
  }
  ended_.notify_all();
}

bool PhraseSet::Prepare(Scratch& scratch) const {
  if (!done_.load(std::memory_order_acquire) || !db_) return true;  // made when first needed
  return hs_alloc_scratch(db_, &scratch.scratch_) == HS_SUCCESS;
}

bool PhraseSet::UseCompiled(Scratch& scratch, qsizetype n) const {
  if (scratch.scratch_) return true;
  if (scratch.failed_) return false;
  if (!done_.load(std::memory_order_acquire)) {
    // The quick matcher goes on while it keeps to a few compares a byte
    // (phrases that share their last bytes can make it slow).
    scratch.scanned_ += n;
    if (scratch.work_ <= 4 * scratch.scanned_ + (qint64(1) << 20)) return false;
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return done_.load(std::memory_order_acquire); });
  }
  if (!db_ || hs_alloc_scratch(db_, &scratch.scratch_) != HS_SUCCESS) {
    scratch.failed_ = true;
    return false;
  }
  return true;
}

bool PhraseSet::ScanRaw(const char* p, qsizetype n, Scratch& scratch, Handler handler, void* context) const {
  // One call takes at most 4 GiB less one byte; a piece is far smaller.
  const hs_error_t r = hs_scan(db_, p, unsigned(n), 0, scratch.scratch_, handler, context);
  return r == HS_SUCCESS || r == HS_SCAN_TERMINATED;
}

}  // namespace tessaly
