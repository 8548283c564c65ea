#include "core/utils/large_blocks.h"

#include <cstdlib>
#include <vector>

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

void reserveSmallBlockHeap(std::size_t bytes) {
#if defined(M_MMAP_THRESHOLD)
  // One free stretch would go to the first image that fits in it: the mapping threshold only
  // applies once the heap itself has no room. So the reserve is chunks under that threshold,
  // each shrunk in place to a stub that stays, which keeps the freed rest of it from joining its
  // neighbours.
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr std::size_t kPage = 4096;
  static std::vector<void*> stubs;
  std::vector<char*> chunks;
  chunks.reserve(bytes / kChunk + 1);
  for (std::size_t n = 0; n < bytes; n += kChunk) {
    auto* chunk = static_cast<char*>(std::malloc(kChunk));
    if (!chunk) break;
    for (std::size_t i = 0; i < kChunk; i += kPage) static_cast<volatile char*>(chunk)[i] = 0;
    chunks.push_back(chunk);
  }
  stubs.reserve(stubs.size() + chunks.size());
  for (char* chunk : chunks) {
    // Shrinking never moves a block; were it to, the reserve would only be smaller.
    void* stub = std::realloc(chunk, 1);
    stubs.push_back(stub ? stub : chunk);
  }
#else
  (void)bytes;
#endif
}

void setUpProgramHeap() {
  keepLargeBlocksMapped();
  reserveSmallBlockHeap(kSmallBlockHeapReserve);
}

}  // namespace grivvet::app
