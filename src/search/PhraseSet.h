#pragma once
#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <limits>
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
    bool failed_ = false;  // no compiled set or no scratch for it: the quick matcher goes on
    bool waited_ = false;  // for the compile
    qint64 work_ = 0;      // compares of the quick matcher
  };

  // needles: distinct, non-empty byte strings (any bytes, NUL included),
  // matched byte for byte; id k reports needles[k]. Null when this
  // processor cannot run the matcher: the caller then searches phrase by
  // phrase. Searchers of the same query made at once share one set: the
  // first compiles it, the others have it at once.
  static std::shared_ptr<const PhraseSet> Compile(const std::vector<QByteArray>& needles);

  // Tests: how sets made from now on search. QuickOnly: the quick matcher
  // alone, as when the compile fails. QuickThenCompiled: each scratch's
  // first scan starts with the quick matcher, which stops after a few
  // compares and leaves the rest to the compiled set, as when it works too
  // hard while the set compiles.
  enum class TestMode { Normal, QuickOnly, QuickThenCompiled };
  static void ForTests(TestMode mode);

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
    if (Compiled(scratch)) return ScanRaw(p, n, scratch, &Trampoline<OnMatch>, &onMatch);
    // The quick matcher, while it keeps to a few compares a byte (phrases
    // that share their last bytes make it slow): past that, the compiled
    // set is waited for and searches what is left.
    const qint64 limit = scratch.failed_ ? kNoLimit
                         : quickFirst_    ? scratch.work_ + 7
                                          : scratch.work_ + 4 * n + (qint64(1) << 16);
    const qsizetype stopped = quick_.Scan(p, n, 0, onMatch, scratch.work_, limit);
    if (stopped < 0 || stopped >= n) return true;
    if (!WaitCompiled(scratch)) {
      quick_.Scan(p, n, stopped, onMatch, scratch.work_, kNoLimit);
      return true;
    }
    auto rest = [&](unsigned id, qsizetype end) { return quick_.KeyAt(id, end) < stopped || onMatch(id, end); };
    return ScanRaw(p, n, scratch, &Trampoline<decltype(rest)>, &rest);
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
  static constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max();
  // Whether the compiled set is ready for scratch (its scratch space made
  // on first use); WaitCompiled waits for the compile to end. False when it
  // failed: the quick matcher serves on its own (scratch.failed_).
  bool Compiled(Scratch& scratch) const;
  bool WaitCompiled(Scratch& scratch) const;
  static hs_database* CompileDatabase(const std::vector<QByteArray>& needles);
  void Publish(hs_database* db);

  QuickLiterals quick_;
  hs_database* db_ = nullptr;      // set once, before done_
  std::atomic<bool> done_{false};  // the compile has ended (db_ may have failed and be null)
  bool quickFirst_ = false;        // TestMode::QuickThenCompiled
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
};

}  // namespace tessaly
