#include "canvas/layer_buffers.h"

#include "canvas/cache_registry.h"
#include "canvas/resident_arena.h"

#include <cstddef>
#include <cstdlib>
#include <map>
#include <mutex>

namespace grivvet {
namespace {

// A block starts with its capacity; the pixels follow at a cache line.
constexpr std::size_t kHeader = 64;

struct Kept {
  std::mutex mutex;
  std::multimap<std::size_t, void*> blocks;  // by capacity
  std::size_t bytes = 0;
  // Blocks are carved from it page by page, and their space serves the next page's layers
  // whatever their sizes.
  ResidentArena reserve;
};

// Never destroyed: an image freed late at exit still hands its buffer back.
Kept& kept() {
  static Kept* k = [] {
    auto* made = new Kept;
    // Leaked with `made`, as the buffers are.
    new CacheRegistry::Handle(CacheRegistry::add({.name = "layer reserve",
                                                  .kind = CacheRegistry::Kind::reserve,
                                                  .bytes = &LayerBuffers::reservedBytes}));
    new CacheRegistry::Handle(CacheRegistry::add({.name = "layers kept",
                                                  .limit = LayerBuffers::kKeptLimit,
                                                  .bytes = &LayerBuffers::keptBytes,
                                                  .release = &LayerBuffers::releaseKept}));
    return made;
  }();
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
    if (void* block = k.reserve.take(kHeader + bytes)) {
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
      k.reserve.give(block, kHeader + capacity);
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
  void* block = k.reserve.take(kHeader + bytes);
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

bool LayerBuffers::growToFit(QImage& kept, QSize size) {
  if (kept.width() >= size.width() && kept.height() >= size.height()) return false;
  const QSize grown = size.expandedTo(kept.size());
  kept = QImage();
  kept = image(grown);
  return true;
}

void LayerBuffers::reserve(std::size_t bytes) {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  k.reserve.map(bytes);
}

std::size_t LayerBuffers::reservedBytes() {
  auto& k = kept();
  std::lock_guard lock(k.mutex);
  return k.reserve.size();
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
    k.reserve.unmapIfUnused();
  }
  for (const auto& [capacity, block] : blocks) std::free(block);
}

}  // namespace grivvet
