#include "canvas/layer_buffers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace grivvet {
namespace {

// A block starts with its capacity; the pixels follow at a cache line.
constexpr std::size_t kHeader = 64;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t n, std::size_t to) {
  return (n + to - 1) / to * to;
}

// The reserve: one resident mapping that blocks are carved from, page by page, and go back to
// when their image goes. Free ranges are merged with their neighbours, so the space a page left
// serves the next page's layers whatever their sizes.
struct Reserve {
  std::byte* base = nullptr;
  std::size_t size = 0;
  std::map<std::size_t, std::size_t> free;  // offset -> length

  bool owns(const void* block) const {
    const auto* p = static_cast<const std::byte*>(block);
    return base && p >= base && p < base + size;
  }
  std::size_t freeBytes() const {
    std::size_t n = 0;
    for (const auto& [offset, length] : free) n += length;
    return n;
  }
  // The smallest free range that holds `length` keeps the large ones whole for large layers.
  void* take(std::size_t length) {
    auto best = free.end();
    for (auto it = free.begin(); it != free.end(); ++it)
      if (it->second >= length && (best == free.end() || it->second < best->second)) best = it;
    if (best == free.end()) return nullptr;
    const std::size_t offset = best->first;
    const std::size_t rest = best->second - length;
    free.erase(best);
    if (rest) free.emplace(offset + length, rest);
    return base + offset;
  }
  void give(void* block, std::size_t length) {
    std::size_t offset = std::size_t(static_cast<std::byte*>(block) - base);
    auto next = free.lower_bound(offset);
    if (next != free.begin()) {
      auto prev = std::prev(next);
      if (prev->first + prev->second == offset) {
        offset = prev->first;
        length += prev->second;
        free.erase(prev);
      }
    }
    if (next != free.end() && offset + length == next->first) {
      length += next->second;
      free.erase(next);
    }
    free.emplace(offset, length);
  }
};

struct Kept {
  std::mutex mutex;
  std::multimap<std::size_t, void*> blocks;  // by capacity
  std::size_t bytes = 0;
  Reserve reserve;
};

// Never destroyed: an image freed late at exit still hands its buffer back.
Kept& kept() {
  static Kept* k = new Kept;
  return *k;
}

std::size_t capacityOf(void* block) {
  return *static_cast<std::size_t*>(block);
}

// A kept buffer up to half as large again serves a request: the pages it has beyond the
// request stay resident while the layer lives, so the slack is bounded.
void* takeBlock(std::size_t bytes) {
  auto& k = kept();
  {
    std::lock_guard lock(k.mutex);
    if (void* block = k.reserve.take(roundUp(kHeader + bytes, kPage))) {
      *static_cast<std::size_t*>(block) = bytes;
      return block;
    }
    auto it = k.blocks.lower_bound(bytes);
    if (it != k.blocks.end() && it->first <= bytes + bytes / 2) {
      void* block = it->second;
      k.bytes -= it->first;
      k.blocks.erase(it);
      return block;
    }
  }
  void* block = std::malloc(kHeader + bytes);
  if (block) *static_cast<std::size_t*>(block) = bytes;
  return block;
}

void giveBack(void* block) {
  auto& k = kept();
  const std::size_t capacity = capacityOf(block);
  {
    std::lock_guard lock(k.mutex);
    if (k.reserve.owns(block)) {
      k.reserve.give(block, roundUp(kHeader + capacity, kPage));
      return;
    }
    if (k.bytes + capacity <= LayerBuffers::kKeptLimit) {
      k.blocks.emplace(capacity, block);
      k.bytes += capacity;
      return;
    }
  }
  std::free(block);
}

// A small layer from the reserve when it has room, so that its pages are resident too.
void* takeSmallBlock(std::size_t bytes) {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  void* block = k.reserve.take(roundUp(kHeader + bytes, kPage));
  if (block) *static_cast<std::size_t*>(block) = bytes;
  return block;
}

}  // namespace

QImage LayerBuffers::image(QSize size) {
  if (size.isEmpty()) return {};
  const std::size_t stride = std::size_t(size.width()) * 4;
  const std::size_t bytes = stride * std::size_t(size.height());
  void* block = bytes < kSmallest ? takeSmallBlock(bytes) : takeBlock(bytes);
  if (!block && bytes < kSmallest) return QImage(size, QImage::Format_ARGB32_Premultiplied);
  if (!block) return {};
  return QImage(static_cast<uchar*>(block) + kHeader, size.width(), size.height(),
                qsizetype(stride), QImage::Format_ARGB32_Premultiplied, giveBack, block);
}

void LayerBuffers::reserve(std::size_t bytes) {
#if defined(__unix__)
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  if (k.reserve.base || bytes == 0) return;
  const std::size_t size = roundUp(bytes, kHugePage);
  // Aligned to a huge page, so that the system can back it with huge pages: one fault per
  // 2 MB instead of one per 4 KB page, and a fresh page is dear on a virtual machine.
  const std::size_t mapped = size + kHugePage;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  auto* start = static_cast<std::byte*>(p);
  auto* base = reinterpret_cast<std::byte*>(
      roundUp(reinterpret_cast<std::uintptr_t>(start), std::uintptr_t(kHugePage)));
  if (base > start) ::munmap(start, std::size_t(base - start));
  if (base + size < start + mapped)
    ::munmap(base + size, std::size_t(start + mapped - base - size));
#if defined(MADV_HUGEPAGE)
  ::madvise(base, size, MADV_HUGEPAGE);
#endif
  // Touched now, while start-up has time; a layer's first frame then finds its pages resident.
  for (std::size_t i = 0; i < size; i += kPage) base[i] = std::byte{0};
  k.reserve.base = base;
  k.reserve.size = size;
  k.reserve.free.emplace(0, size);
#else
  (void)bytes;
#endif
}

std::size_t LayerBuffers::reservedBytes() {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  return k.reserve.size;
}

std::size_t LayerBuffers::reservedFreeBytes() {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  return k.reserve.freeBytes();
}

std::size_t LayerBuffers::keptBytes() {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  return k.bytes;
}

int LayerBuffers::keptCount() {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  return int(k.blocks.size());
}

void LayerBuffers::releaseKept() {
  auto& k = kept();
  std::multimap<std::size_t, void*> blocks;
  {
    std::lock_guard lock(k.mutex);
    blocks.swap(k.blocks);
    k.bytes = 0;
#if defined(__unix__)
    Reserve& r = k.reserve;
    if (r.base && r.freeBytes() == r.size) {
      ::munmap(r.base, r.size);
      r = Reserve{};
    }
#endif
  }
  for (const auto& [capacity, block] : blocks) std::free(block);
}

}  // namespace grivvet
