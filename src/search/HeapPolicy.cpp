#include "search/HeapPolicy.h"

#include <mutex>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tessaly {

void MapBigBlocksApart() {
#ifdef __GLIBC__
  // By default glibc raises its mapping threshold each time a mapped block
  // is freed, and the next big blocks are carved from the heaps, which then
  // keep their peak. A fixed threshold keeps big rows mapped.
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
#endif
}

void GiveBackFreeMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace tessaly
