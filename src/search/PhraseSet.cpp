#include "search/PhraseSet.h"

#include <hs/hs.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>

#include "search/HeapPolicy.h"

namespace tessaly {

namespace {

// Below this many needles for the table, Hyperscan compiles them in about
// 20 ms. Around it the choice is a wash that depends on the amount of text:
// at 1,000 phrases the table searched the real tree (330 MB) about 20%
// faster and the generated corpus (1 GB, dense with matches) about 10%
// slower.
std::atomic<size_t> windowTableFrom{500};

}  // namespace

size_t PhraseSet::WindowTableFrom() { return windowTableFrom; }

void PhraseSet::SetWindowTableFrom(size_t count) { windowTableFrom = count; }

PhraseSet::Scratch::~Scratch() {
  if (scratch_) hs_free_scratch(scratch_);
}

PhraseSet::~PhraseSet() {
  if (db_) hs_free_database(db_);
}

std::shared_ptr<const PhraseSet> PhraseSet::Compile(const std::vector<QByteArray>& needles) {
  if (needles.empty()) return nullptr;
  // Each worker of a run makes its searcher at the same moment: the first
  // to ask for a set compiles it, the others wait and share it while it
  // lives. Sets of different needles (a query's phrases and its anchors)
  // compile at the same time.
  using Made = std::shared_ptr<const PhraseSet>;
  struct Entry {
    std::weak_ptr<const PhraseSet> set;
    std::shared_future<Made> pending;  // while it is being compiled
  };
  static std::mutex mutex;
  static std::map<QByteArray, Entry> made;
  QByteArray key = QByteArray::number(qulonglong(WindowTableFrom())) + '/';
  for (const QByteArray& n : needles) key += QByteArray::number(n.size()) + ':' + n;
  std::promise<Made> promise;
  {
    std::unique_lock lock(mutex);
    for (auto it = made.begin(); it != made.end();)
      it = !it->second.pending.valid() && it->second.set.expired() ? made.erase(it) : std::next(it);
    if (auto it = made.find(key); it != made.end()) {
      if (it->second.pending.valid()) {
        const std::shared_future<Made> pending = it->second.pending;
        lock.unlock();
        return pending.get();
      }
      if (Made set = it->second.set.lock()) return set;
    }
    made[key].pending = promise.get_future().share();
  }
  Made set;
  try {
    set = Make(needles);
  } catch (...) {
    const std::lock_guard lock(mutex);
    made.erase(key);
    promise.set_exception(std::current_exception());
    throw;
  }
  {
    const std::lock_guard lock(mutex);
    made[key] = {set, {}};
  }
  promise.set_value(set);
  return set;
}

std::shared_ptr<const PhraseSet> PhraseSet::Make(const std::vector<QByteArray>& needles) {
  for (const QByteArray& n : needles)
    if (n.isEmpty()) return nullptr;
  std::shared_ptr<PhraseSet> set(new PhraseSet);
  const auto windowed = [](const QByteArray& n) { return n.size() >= WindowTable::kMinLength; };
  const size_t longNeedles = size_t(std::count_if(needles.begin(), needles.end(), windowed));
  const bool useTable = longNeedles > 0 && longNeedles >= WindowTableFrom();
  std::vector<QByteArray> longer, shorter;
  std::vector<unsigned> longerIds, shorterIds;
  for (size_t k = 0; k < needles.size(); ++k) {
    const bool toTable = useTable && windowed(needles[k]);
    (toTable ? longer : shorter).push_back(needles[k]);
    (toTable ? longerIds : shorterIds).push_back(unsigned(k));
  }
  if (useTable) set->table_ = std::make_unique<const WindowTable>(longer, longerIds);
  if (!shorter.empty()) {
    if (hs_valid_platform() != HS_SUCCESS) return nullptr;
    std::vector<const char*> expressions;
    std::vector<unsigned> flags(shorter.size(), 0);
    std::vector<size_t> lengths;
    for (const QByteArray& n : shorter) {
      expressions.push_back(n.constData());
      lengths.push_back(size_t(n.size()));
    }
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(expressions.data(), flags.data(), shorterIds.data(), lengths.data(),
                             unsigned(shorter.size()), HS_MODE_BLOCK, nullptr, &set->db_, &error) != HS_SUCCESS) {
      hs_free_compile_error(error);
      return nullptr;
    }
  }
  // The compiler's working memory (tens of MB for 10,000 phrases) goes back
  // to the system now: left in this thread's heap, it would add to the
  // next set compiled in another thread.
  if (set->db_) GiveBackFreeMemory();
  return set;
}

bool PhraseSet::Prepare(Scratch& scratch) const {
  return !db_ || hs_alloc_scratch(db_, &scratch.scratch_) == HS_SUCCESS;
}

bool PhraseSet::ScanRaw(const char* p, qsizetype n, Scratch& scratch, Handler handler, WindowTable::Report report,
                        void* context) const {
  if (db_) {
    // One call takes at most 4 GiB less one byte; a piece is far smaller.
    const hs_error_t r = hs_scan(db_, p, unsigned(n), 0, scratch.scratch_, handler, context);
    if (r == HS_SCAN_TERMINATED) return true;
    if (r != HS_SUCCESS) return false;
  }
  if (table_) table_->Scan(p, n, report, context);  // false only when onMatch stopped it
  return true;
}

}  // namespace tessaly
