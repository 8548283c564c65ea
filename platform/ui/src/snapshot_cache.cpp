#include "grivvet/ui/snapshot_cache.h"

#include "grivvet/ui/layer_buffers.h"

#include <QPainter>

#include <cmath>

namespace grivvet::ui {

void RenderSnapshotCache::paintCached(PaintContext& context, QPointF offset) {
  QPainter& painter = context.painter();
  const double ratio =
      (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) * std::max(0.01, resolution);
  const QRectF area = QRectF(QPointF(), size()).adjusted(-overflow, -overflow, overflow, overflow);
  const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
  if (pixels.isEmpty()) return;
  if (pixels.width() > 4096 || pixels.height() > 4096) {
    if (opacity <= 0) return;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(1.0, opacity));
    paint(context, offset);
    painter.restore();
    return;
  }
  if (needsPaint() || cache_.size() != pixels || cacheRatio_ != ratio) {
    if (cache_.size() != pixels) cache_ = LayerBuffers::image(pixels);
    cache_.fill(Qt::transparent);
    QPainter lp(&cache_);
    lp.setRenderHints(painter.renderHints());
    lp.scale(ratio, ratio);
    PaintContext inner(lp);
    paint(inner, -area.topLeft());
    cacheRatio_ = ratio;
    ++renders_;
  }
  if (opacity <= 0) return;
  painter.save();
  painter.setOpacity(painter.opacity() * std::min(1.0, opacity));
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.translate(offset + area.topLeft());
  painter.scale(1 / ratio, 1 / ratio);
  painter.drawImage(QPointF(0, 0), cache_);
  painter.restore();
}

}  // namespace grivvet::ui
