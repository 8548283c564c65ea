#include "core/utils/large_blocks.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace grivvet::app {

void keepLargeBlocksMapped() {
#if defined(M_MMAP_THRESHOLD)
  // glibc's own starting value; setting it at all keeps it from moving.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace grivvet::app
