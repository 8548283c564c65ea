/*
 * Paints a child into an offscreen layer at the painter's current scale, changes the layer's
 * pixels, and draws it back over the child's box. One render object recolours through a filter,
 * the other fades by a gradient's alpha. Filtered layers with a content key go through one shared,
 * size-limited store and are reused; the rest are made anew on each paint. The widgets hand over
 * new settings in apply, which asks for a repaint just when something differs.
 */
#include "kit/widgets/color_filtered.h"

#include "canvas/cache_registry.h"
#include "canvas/layer_buffers.h"
#include "kit/widgets/device_image_cache.h"
#include "kit/widgets/kept_images.h"

#include <QHashFunctions>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace grivvet::kit {

namespace {

// Holds what decides a layer's pixels. Scale belongs here because layers are made in device
// pixels; the offset does not, so boxes in different places can share one.
struct KeptKey {
  QString content;
  QSizeF size;
  double scale = 1;
  ColorFilter filter;
  bool operator==(const KeptKey& o) const {
    return content == o.content && size == o.size && scale == o.scale && filter == o.filter;
  }
};

// Covers the same fields as the comparison, so equal keys hash alike.
struct KeptKeyHash {
  std::size_t operator()(const KeptKey& k) const {
    return qHashMulti(0, k.content, k.size.width(), k.size.height(), k.scale, k.filter.hash());
  }
};

struct KeptLayers {
  KeptImages<KeptKey, KeptKeyHash> images{RenderColorFiltered::kKeptLimitBytes};
  int made = 0;
  // The callbacks hold this object's address, so it must not move; the static in keptLayers sees
  // to that. Declared last, the entry is destroyed before the images its callbacks read.
  CacheRegistry::Handle entry = CacheRegistry::add({.name = "colour-filtered layers",
                                                    .limit = RenderColorFiltered::kKeptLimitBytes,
                                                    .bytes = [this] { return images.bytes(); },
                                                    .release = [this] { images.clear(); }});
};

KeptLayers& keptLayers() {
  static KeptLayers kept;
  return kept;
}

}  // namespace

void RenderColorFiltered::paint(ui::PaintContext& context, QPointF offset) {
  if (!child()) return;
  // Nothing to recolour, so the child is painted straight through and no layer is made.
  if (filter.isNone()) {
    paintChildren(context, offset);
    return;
  }
  QPainter& painter = context.painter();
  const QTransform t = painter.worldTransform();
  // The length of the x axis after the transform, which rotation does not change: a doubled view
  // turned by 90 degrees has m11 = 0 and m12 = 2, giving 2. The lower bound keeps the scale above
  // zero.
  const double scale = std::max(1e-3, std::sqrt(t.m11() * t.m11() + t.m12() * t.m12()));
  // Rounded up so a fraction of a pixel isn't cut: 100.5 at scale 1.5 is 150.75 and takes 151. An
  // empty box still gets one pixel.
  const QSize px(std::max(1, int(std::ceil(size().width() * scale))),
                 std::max(1, int(std::ceil(size().height() * scale))));
  auto paintLayer = [&](QImage layer) {
    layer.fill(Qt::transparent);
    {
      // This painter must end before the filter touches the pixels, hence the inner scope.
      QPainter lp(&layer);
      lp.scale(scale, scale);
      ui::PaintContext inner(lp);
      paintChildren(inner, QPointF());
    }
    filter.applyInPlace(layer);
    return layer;
  };
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (contentKey.isEmpty()) {
    painter.drawImage(QRectF(offset, size()), paintLayer(LayerBuffers::image(px)));
  } else {
    // The layer starts at the box's corner whatever its place: its pixels are the key's.
    KeptLayers& kept = keptLayers();
    KeptKey key{contentKey, size(), scale, filter};
    QImage layer = kept.images.use(key);
    if (layer.isNull()) {
      // An image painted on holds its paint engine as long as it lives: what is kept is a copy,
      // and the engine goes with the image it was painted into.
      QImage painted = paintLayer(LayerBuffers::image(px));
      QImage copy = LayerBuffers::image(px);
      // One block copy is right just when both images have the same row length; otherwise the
      // painted image itself is kept.
      if (!copy.isNull() && copy.bytesPerLine() == painted.bytesPerLine()) {
        std::memcpy(copy.bits(), painted.constBits(), std::size_t(painted.sizeInBytes()));
        painted = std::move(copy);
      }
      layer = kept.images.keep(std::move(key), std::move(painted));
      ++kept.made;
    }
    drawImageNearest(painter, QRectF(offset, size()), layer, QRectF(layer.rect()));
  }
  painter.restore();
}

std::size_t RenderColorFiltered::keptBytes() {
  return keptLayers().images.bytes();
}

int RenderColorFiltered::layersMade() {
  return keptLayers().made;
}

void RenderGradientMask::paint(ui::PaintContext& context, QPointF offset) {
  if (!child()) return;
  QPainter& painter = context.painter();
  const QTransform t = painter.worldTransform();
  const double scale = std::max(1e-3, std::sqrt(t.m11() * t.m11() + t.m12() * t.m12()));
  const QSize px(std::max(1, int(std::ceil(size().width() * scale))),
                 std::max(1, int(std::ceil(size().height() * scale))));
  QImage layer = LayerBuffers::image(px);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.scale(scale, scale);
    ui::PaintContext inner(lp);
    paintChildren(inner, QPointF());
    // Multiplies what is painted by the gradient's alpha and ignores its colour: an opaque pixel
    // under alpha 51 keeps a fifth of its strength.
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    const QRectF box(QPointF(), size());
    lp.fillRect(box, gradient.brush(box));
  }
  painter.drawImage(QRectF(offset, size()), layer);
}

void GradientMask::apply(RenderGradientMask& r) const {
  if (!(r.gradient == gradient)) {
    r.gradient = gradient;
    r.markNeedsPaint();
  }
}

void ColorFiltered::apply(RenderColorFiltered& r) const {
  // A new key alone also needs a paint, as it can name other content under the same filter.
  if (!(r.filter == filter) || r.contentKey != contentKey) {
    r.filter = filter;
    r.contentKey = contentKey;
    r.markNeedsPaint();
  }
}

}  // namespace grivvet::kit
