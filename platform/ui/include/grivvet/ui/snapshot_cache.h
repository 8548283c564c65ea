#pragma once
// SnapshotCache: a subtree painted once into an image and drawn from it as it moves, turns and
// scales (flying cards). Unlike LayerCache it resamples rather than painting again under a new
// transform, so edges are softer than painting the subtree directly at another scale or angle.

#include "grivvet/ui/basic.h"

namespace grivvet::ui {

// Paints its subtree into an image at its own size (the device's pixel ratio times `resolution`,
// up to `overflow` logical pixels outside its box) and draws that image under whatever transform
// it is painted with; it paints again only when something in the subtree changed.
class RenderSnapshotCache : public RenderBox {
 public:
  double overflow = 0;
  // Below 1 for soft content (a blurred glow): fewer pixels to paint, nothing visible lost.
  double resolution = 1;
  // Drawn at this opacity; a change only draws the same picture again.
  double opacity = 1;
  // Painted in device pixels where it stands when it paints (a pop-up painted ahead at its
  // resting pose) instead of at its own size: drawn there again, the picture lands on whole
  // device pixels, as a layer cache's does; anywhere else it is resampled.
  bool atPlacement = false;
  bool isRepaintBoundary() const override { return true; }
  int cacheRenders() const { return renders_; }

 protected:
  void paintCached(PaintContext& context, QPointF offset) override;

 private:
  void paintAtPlacement(PaintContext& context, QPointF offset);
  void paintDirect(PaintContext& context, QPointF offset);
  QImage cache_;
  double cacheRatio_ = 0;
  // Box coordinates to the picture's pixels, in the placement mode.
  QTransform placement_;
  int renders_ = 0;
};

class SnapshotCache final : public BoxWidget<SnapshotCache, RenderSnapshotCache> {
 public:
  struct Args {
    WidgetPtr child;
    double overflow = 0;
    double resolution = 1;
    double opacity = 1;
    // See RenderSnapshotCache::atPlacement; `resolution` is then unused.
    bool atPlacement = false;
    Key key;
  };
  explicit SnapshotCache(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)),
        overflow(a.overflow),
        resolution(a.resolution),
        opacity(a.opacity),
        atPlacement(a.atPlacement) {}
  static WidgetPtr make(Args a) { return std::make_shared<SnapshotCache>(std::move(a)); }
  void apply(RenderSnapshotCache& r) const {
    bool changed = assignIfChanged(r.overflow, overflow);
    changed |= assignIfChanged(r.atPlacement, atPlacement);
    if (assignIfChanged(r.resolution, resolution) || changed) r.markNeedsPaint();
    // The picture stays; only what draws it paints again.
    if (assignIfChanged(r.opacity, opacity)) (r.parent() ? *r.parent() : r).markNeedsPaint();
  }
  double overflow, resolution, opacity;
  bool atPlacement;
};

}  // namespace grivvet::ui
