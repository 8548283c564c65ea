#pragma once
// LayerBuffers: the pixel buffers of the render tree's layers (repaint boundaries, layer caches,
// group opacity, filters). A layer that goes leaves its buffer here, up to a byte limit, and the
// next layer of about its size paints into it: those pages are resident already, where a new
// block of that size is a fresh mapping whose every page faults in on first touch.

#include <QImage>

#include <cstddef>

namespace grivvet::ui {

class LayerBuffers {
 public:
  // What the buffers left behind may hold, all together; beyond it they are freed.
  static constexpr std::size_t kKeptLimit = std::size_t(16) << 20;
  // Smaller layers come from the allocator's heap, which reuses them as well.
  static constexpr std::size_t kSmallest = std::size_t(32) << 10;

  // An ARGB32 premultiplied image of `size` with undefined pixels: every layer clears what it
  // paints into. Null for an empty size.
  static QImage image(QSize size);

  static std::size_t keptBytes();
  static int keptCount();
  // Frees every buffer kept (tests; memory pressure).
  static void releaseKept();
};

}  // namespace grivvet::ui
