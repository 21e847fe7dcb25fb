#include "search/PhraseSet.h"

#include <hs/hs.h>

#include <map>
#include <mutex>

#include "search/HeapPolicy.h"

namespace tessaly {

PhraseSet::Scratch::~Scratch() {
  if (scratch_) hs_free_scratch(scratch_);
}

PhraseSet::~PhraseSet() {
  if (db_) hs_free_database(db_);
}

std::shared_ptr<const PhraseSet> PhraseSet::Compile(const std::vector<QByteArray>& needles) {
  if (needles.empty() || hs_valid_platform() != HS_SUCCESS) return nullptr;
  // Each worker of a run makes its searcher at the same moment: the first
  // compiles, the others wait and share its set while it lives.
  static std::mutex mutex;
  static std::map<QByteArray, std::weak_ptr<const PhraseSet>> made;
  QByteArray key;
  for (const QByteArray& n : needles) key += QByteArray::number(n.size()) + ':' + n;
  std::lock_guard lock(mutex);
  for (auto it = made.begin(); it != made.end();) it = it->second.expired() ? made.erase(it) : std::next(it);
  if (auto it = made.find(key); it != made.end())
    if (auto set = it->second.lock()) return set;

  std::vector<const char*> expressions;
  std::vector<unsigned> flags, ids;
  std::vector<size_t> lengths;
  for (size_t k = 0; k < needles.size(); ++k) {
    if (needles[k].isEmpty()) return nullptr;
    expressions.push_back(needles[k].constData());
    lengths.push_back(size_t(needles[k].size()));
    flags.push_back(0);
    ids.push_back(unsigned(k));
  }
  hs_database_t* db = nullptr;
  hs_compile_error_t* error = nullptr;
  if (hs_compile_lit_multi(expressions.data(), flags.data(), ids.data(), lengths.data(), unsigned(needles.size()),
                           HS_MODE_BLOCK, nullptr, &db, &error) != HS_SUCCESS) {
    hs_free_compile_error(error);
    return nullptr;
  }
  // The compiler's working memory (tens of MB for 10,000 phrases) goes back
  // to the system now: left in this thread's heap, it would add to the
  // next set compiled in another thread.
  GiveBackFreeMemory();
  std::shared_ptr<PhraseSet> set(new PhraseSet);
  set->db_ = db;
  made[key] = set;
  return set;
}

bool PhraseSet::Prepare(Scratch& scratch) const { return hs_alloc_scratch(db_, &scratch.scratch_) == HS_SUCCESS; }

bool PhraseSet::ScanRaw(const char* p, qsizetype n, Scratch& scratch, Handler handler, void* context) const {
  // One call takes at most 4 GiB less one byte; a piece is far smaller.
  const hs_error_t r = hs_scan(db_, p, unsigned(n), 0, scratch.scratch_, handler, context);
  return r == HS_SUCCESS || r == HS_SCAN_TERMINATED;
}

}  // namespace tessaly
