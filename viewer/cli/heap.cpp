#include "viewer/cli/heap.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kxv::viewer {

void KeepFreedHeap() {
#if defined(__GLIBC__)
  // Freed memory at the top of the heap is kept up to 256 MB, and the
  // heap grows in steps of 16 MB; none of it counts as used until touched.
  // Blocks of 32 MB or more still get mappings of their own.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace kxv::viewer
