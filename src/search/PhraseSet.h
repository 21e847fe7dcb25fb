#pragma once
#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "search/QuickLiterals.h"

struct hs_database;
struct hs_scratch;

// Many literals found in one pass over a buffer: Hyperscan's literal
// matcher (see docs/DESIGN.md, "Search engines", for why this one). Its
// compile takes time (0.4 s for 10,000 literals): searchers of a run that
// ask for the set while another compiles it search with QuickLiterals
// until it is ready.
namespace tessaly {

class PhraseSet {
 public:
  // The scratch space of one thread's scans.
  class Scratch {
   public:
    Scratch() = default;
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

   private:
    friend class PhraseSet;
    hs_scratch* scratch_ = nullptr;
    bool failed_ = false;            // no scratch could be had: the quick matcher goes on
    qint64 scanned_ = 0, work_ = 0;  // bytes and compares of the quick matcher
  };

  // needles: distinct, non-empty byte strings (any bytes, NUL included),
  // matched byte for byte; id k reports needles[k]. Null when this
  // processor cannot run the matcher: the caller then searches phrase by
  // phrase. Searchers of the same query made at once share one set: the
  // first compiles it, the others have it at once.
  static std::shared_ptr<const PhraseSet> Compile(const std::vector<QByteArray>& needles);

  // Tests: sets made from now on search with the quick matcher only.
  static void QuickOnlyForTests(bool on);

  ~PhraseSet();
  PhraseSet(const PhraseSet&) = delete;
  PhraseSet& operator=(const PhraseSet&) = delete;

  // Fits scratch to this set; false when memory for it is lacking.
  bool Prepare(Scratch& scratch) const;

  // Calls onMatch(id, end) for every occurrence of every needle in p[0, n),
  // end being the offset after its last byte, in no promised order
  // (overlapping occurrences included). onMatch returns false to stop.
  // False when the scan failed (not for a stop).
  template <class OnMatch>
  bool Scan(const char* p, qsizetype n, Scratch& scratch, OnMatch& onMatch) const {
    if (!UseCompiled(scratch, n)) {
      quick_.Scan(p, n, onMatch, scratch.work_);
      return true;
    }
    return ScanRaw(p, n, scratch, &Trampoline<OnMatch>, &onMatch);
  }

 private:
  explicit PhraseSet(const std::vector<QByteArray>& needles) : quick_(needles) {}
  using Handler = int (*)(unsigned int id, unsigned long long from, unsigned long long to, unsigned int flags,
                          void* context);
  template <class OnMatch>
  static int Trampoline(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void* context) {
    return (*static_cast<OnMatch*>(context))(id, qsizetype(to)) ? 0 : 1;
  }
  bool ScanRaw(const char* p, qsizetype n, Scratch& scratch, Handler handler, void* context) const;
  // Whether n bytes are scanned with the compiled set: once it is ready,
  // or waited for when the quick matcher works too hard for its bytes.
  bool UseCompiled(Scratch& scratch, qsizetype n) const;
  static hs_database* CompileDatabase(const std::vector<QByteArray>& needles);
  void Publish(hs_database* db);

  QuickLiterals quick_;
  hs_database* db_ = nullptr;      // set once, before done_
  std::atomic<bool> done_{false};  // the compile has ended (db_ may have failed and be null)
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
};

}  // namespace tessaly
