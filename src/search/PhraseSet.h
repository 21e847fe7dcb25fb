#pragma once
#include <QByteArray>
#include <memory>
#include <vector>

#include "search/WindowTable.h"

struct hs_database;
struct hs_scratch;

// Many literals found in one pass over a buffer: Hyperscan's literal
// matcher, or for long lists a table of our own that is made at once
// (WindowTable.h; see docs/DESIGN.md, "Search engines", for why).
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
  };

  // needles: distinct, non-empty byte strings (any bytes, NUL included),
  // matched byte for byte; id k reports needles[k]. Null when the set cannot
  // be compiled or this processor cannot run the matcher: the caller then
  // searches phrase by phrase. Searchers of the same query made at once
  // share one compiled set.
  static std::shared_ptr<const PhraseSet> Compile(const std::vector<QByteArray>& needles);

  // From how many needles of WindowTable::kMinLength bytes and more the
  // table takes them. Tests lower it to send short lists through it too.
  static size_t WindowTableFrom();
  static void SetWindowTableFrom(size_t count);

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
    return ScanRaw(p, n, scratch, &Trampoline<OnMatch>, &Report<OnMatch>, &onMatch);
  }

 private:
  PhraseSet() = default;
  static std::shared_ptr<const PhraseSet> Make(const std::vector<QByteArray>& needles);
  using Handler = int (*)(unsigned int id, unsigned long long from, unsigned long long to, unsigned int flags,
                          void* context);
  template <class OnMatch>
  static int Trampoline(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void* context) {
    return (*static_cast<OnMatch*>(context))(id, qsizetype(to)) ? 0 : 1;
  }
  template <class OnMatch>
  static bool Report(unsigned id, qsizetype end, void* context) {
    return (*static_cast<OnMatch*>(context))(id, end);
  }
  bool ScanRaw(const char* p, qsizetype n, Scratch& scratch, Handler handler, WindowTable::Report report,
               void* context) const;

  hs_database* db_ = nullptr;               // every needle, or those the table leaves
  std::unique_ptr<const WindowTable> table_;
};

}  // namespace tessaly
