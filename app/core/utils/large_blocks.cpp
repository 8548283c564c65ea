#include "core/utils/large_blocks.h"

#include "canvas/cache_registry.h"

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

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kPage = 4096;
// What a slot between two stubs holds once its chunk was shrunk: the chunk less the stub's.
constexpr std::size_t kSlot = kChunk - 64;

std::size_t& reservedSlots() {
  static std::size_t slots = 0;
  static const CacheRegistry::Handle entry = CacheRegistry::add(
      {.name = "small-block heap reserve", .kind = CacheRegistry::Kind::reserve, .bytes = [] {
         return slots * kChunk;
       }});
  return slots;
}

void touch(char* block, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; i += kPage) static_cast<volatile char*>(block)[i] = 0;
}

}  // namespace

void reserveSmallBlockHeap(std::size_t bytes) {
#if defined(M_MMAP_THRESHOLD)
  // One free stretch would go to the first image that fits in it: the mapping threshold only
  // applies once the heap itself has no room. So the reserve is chunks under that threshold,
  // each shrunk in place to a stub that stays, which keeps the freed rest of it from joining its
  // neighbours.
  static std::vector<void*> stubs;
  std::vector<char*> chunks;
  chunks.reserve(bytes / kChunk + 1);
  for (std::size_t n = 0; n < bytes; n += kChunk) {
    auto* chunk = static_cast<char*>(std::malloc(kChunk));
    if (!chunk) break;
    touch(chunk, kChunk);
    chunks.push_back(chunk);
  }
  stubs.reserve(stubs.size() + chunks.size());
  for (char* chunk : chunks) {
    // Shrinking never moves a block; were it to, the reserve would only be smaller.
    void* stub = std::realloc(chunk, 1);
    stubs.push_back(stub ? stub : chunk);
  }
  reservedSlots() += chunks.size();
#else
  (void)bytes;
#endif
}

void warmSmallBlockHeap(std::size_t bytes) {
#if defined(M_MMAP_THRESHOLD)
  // Only a heap the program set up: elsewhere (tests) there is no reserve to keep free.
  if (reservedSlots() == 0) return;
  const std::size_t slots = (bytes + kChunk - 1) / kChunk;
  if (reservedSlots() < slots) reserveSmallBlockHeap((slots - reservedSlots()) * kChunk);
  // Each free slot taken, touched and given back: it stays free between its stubs, its pages in.
  std::vector<char*> taken;
  taken.reserve(slots);
  for (std::size_t n = 0; n < slots; ++n) {
    auto* slot = static_cast<char*>(std::malloc(kSlot));
    if (!slot) break;
    touch(slot, kSlot);
    taken.push_back(slot);
  }
  for (char* slot : taken) std::free(slot);
#else
  (void)bytes;
#endif
}

void setUpProgramHeap() {
  keepLargeBlocksMapped();
  reserveSmallBlockHeap(kSmallBlockHeapReserve);
}

}  // namespace grivvet::app
