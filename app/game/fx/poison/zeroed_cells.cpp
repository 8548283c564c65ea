#include "fx/poison/zeroed_cells.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace grivvet::fx::zeroed_cells {

namespace {

// Large grids map fresh pages: once a grid of this size has been freed, malloc keeps the next
// one on its heap and calloc clears (and so faults in) every page at once.
constexpr std::size_t kMapBytes = std::size_t(1) << 20;
// A pool's two grids and a few globs' at once; what they touched stays resident while kept.
constexpr std::size_t kMaxSpares = 6;

std::vector<Block>& spares() {
  static std::vector<Block> kept;
  return kept;
}

long mapped = 0;

}  // namespace

Block take(std::size_t bytes) {
  auto& kept = spares();
  // The smallest that fits, and not one many times the size: a glob's grid is not to take the
  // one the next pool could use.
  auto best = kept.end();
  for (auto it = kept.begin(); it != kept.end(); ++it)
    if (it->bytes >= bytes && it->bytes / 4 <= bytes &&
        (best == kept.end() || it->bytes < best->bytes))
      best = it;
  if (best != kept.end()) {
    const Block b = *best;
    kept.erase(best);
    return b;
  }
#if defined(__unix__)
  if (bytes >= kMapBytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    ++mapped;
    return {p, bytes, true};
  }
#endif
  void* p = std::calloc(1, bytes);
  if (!p) throw std::bad_alloc();
  return {p, bytes, false};
}

void release(Block block) {
  if (!block.data) return;
#if defined(__unix__)
  if (block.mapped) {
    ::munmap(block.data, block.bytes);
    return;
  }
#endif
  std::free(block.data);
}

void recycle(Block block) {
  if (!block.data) return;
  auto& kept = spares();
  kept.push_back(block);
  if (kept.size() <= kMaxSpares) return;
  // Over the count: the smallest goes, the one a later grid is least likely to need whole.
  auto smallest = std::min_element(
      kept.begin(), kept.end(), [](const Block& a, const Block& b) { return a.bytes < b.bytes; });
  release(*smallest);
  kept.erase(smallest);
}

void dropSpares() {
  for (const Block& b : spares()) release(b);
  spares().clear();
}

std::size_t spareCount() {
  return spares().size();
}

long blocksMapped() {
  return mapped;
}

}  // namespace grivvet::fx::zeroed_cells
