#pragma once
// LayerBuffers: the pixel buffers of the render tree's layers (repaint boundaries, layer caches,
// group opacity, filters). Layers are carved from a reserve mapped and touched at start-up while
// it has room. Beyond it, a layer that goes leaves its buffer here, up to a byte limit, and the
// next layer of about its size paints into it: those pages are resident already, where a new
// block of that size is a fresh mapping whose every page faults in on first touch.

#include <QImage>

#include <cstddef>

namespace grivvet {

class LayerBuffers {
 public:
  // What the buffers left behind may hold, all together; beyond it they are freed.
  static constexpr std::size_t kKeptLimit = std::size_t(16) << 20;
  // Smaller layers come from the reserve while it has room, else from the allocator's heap,
  // which reuses them as well; they are never kept here.
  static constexpr std::size_t kSmallest = std::size_t(32) << 10;

  // An ARGB32 premultiplied image of `size` with undefined pixels: every layer clears what it
  // paints into. Null for an empty size.
  static QImage image(QSize size);

  // A scratch image kept from use to use grown to hold `size`, as image() gives one (its old
  // room given back first, the grown one's pixels undefined); answers whether it grew.
  static bool growToFit(QImage& kept, QSize size);

  // Maps `bytes` (rounded up to 2 MB) that later layers are carved from, and faults it in now, in
  // huge pages where the system grants them. While one is mapped, later calls do nothing.
  static void reserve(std::size_t bytes);
  static std::size_t reservedBytes();
  static std::size_t reservedFreeBytes();

  static std::size_t keptBytes();
  static int keptCount();
  // Frees every buffer kept, and the reserve when no layer uses it (tests; memory pressure).
  static void releaseKept();
};

}  // namespace grivvet
