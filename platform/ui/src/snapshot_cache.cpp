/*
 * Paints a box through an image kept between frames, so that unchanged content is drawn from the
 * image and not painted again. paintCached renders at a chosen resolution in box coordinates, or
 * hands over to paintAtPlacement, which renders on the exact device pixels the box covers. Both
 * share cache_, and cacheRatio_ tells whose picture it holds: 0 for placement, the positive ratio
 * otherwise, so switching modes forces a new render.
 */
#include "grivvet/ui/snapshot_cache.h"

#include "canvas/layer_buffers.h"

#include <QPainter>

#include <cmath>

namespace grivvet::ui {

void RenderSnapshotCache::paintDirect(PaintContext& context, QPointF offset) {
  if (opacity <= 0) return;
  QPainter& painter = context.painter();
  painter.save();
  painter.setOpacity(painter.opacity() * std::min(1.0, opacity));
  paint(context, offset);
  painter.restore();
}

void RenderSnapshotCache::paintAtPlacement(PaintContext& context, QPointF offset) {
  QPainter& painter = context.painter();
  const QTransform device = QTransform::fromTranslate(offset.x(), offset.y()) *
                            painter.deviceTransform();  // box to device pixels
  const QRectF area = QRectF(QPointF(), size()).adjusted(-overflow, -overflow, overflow, overflow);
  if (needsPaint() || cache_.isNull() || cacheRatio_ != 0) {
    const QRect region = device.mapRect(area).toAlignedRect();
    // An empty area, or one above 4096 pixels on a side, gets no image and is painted straight to
    // the target.
    if (region.isEmpty() || region.width() > 4096 || region.height() > 4096) {
      paintDirect(context, offset);
      return;
    }
    if (cache_.size() != region.size())
      cache_ = QImage(region.size(), QImage::Format_ARGB32_Premultiplied);
    // The image is reused when the size matches, so the previous picture must be wiped first.
    cache_.fill(Qt::transparent);
    QPainter lp(&cache_);
    lp.setRenderHints(painter.renderHints());
    const QTransform toPicture = QTransform::fromTranslate(-region.x(), -region.y());
    // The device transform shifted by the region's corner puts content on the same pixel grid as
    // direct painting.
    lp.setTransform(painter.deviceTransform() * toPicture);
    PaintContext inner(lp);
    paint(inner, offset);
    placement_ = device * toPicture;
    cacheRatio_ = 0;
    ++renders_;
  }
  if (opacity <= 0) return;
  // Maps picture pixels to present device pixels. A box at x = 10.5 is rendered with region.x =
  // 10; moved to 30.5, the shift is 30, a whole number, so the image is copied unfiltered. At
  // 30.75 it is 30.25 and needs smoothing.
  const QTransform toDevice = placement_.inverted() * device;
  const bool whole = toDevice.type() <= QTransform::TxTranslate &&
                     std::abs(toDevice.dx() - std::round(toDevice.dx())) < 1e-6 &&
                     std::abs(toDevice.dy() - std::round(toDevice.dy())) < 1e-6;
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  painter.save();
  painter.setOpacity(painter.opacity() * std::min(1.0, opacity));
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !whole);
  if (whole) {
    // Cancels the device pixel ratio, since the offsets are already in device pixels.
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.drawImage(QPointF(std::round(toDevice.dx()), std::round(toDevice.dy())), cache_);
  } else {
    painter.setWorldTransform(toDevice * QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.drawImage(QPointF(0, 0), cache_);
  }
  painter.restore();
}

void RenderSnapshotCache::paintCached(PaintContext& context, QPointF offset) {
  if (atPlacement) {
    paintAtPlacement(context, offset);
    return;
  }
  QPainter& painter = context.painter();
  const double ratio =
      (painter.device() ? painter.device()->devicePixelRatioF() : 1.0) * std::max(0.01, resolution);
  const QRectF area = QRectF(QPointF(), size()).adjusted(-overflow, -overflow, overflow, overflow);
  // A box 100 wide with overflow 10 and ratio 2 needs (100 + 20) * 2 = 240 pixels.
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
    // Shifts the content by the overflow, so what spills past the left and top edges lands inside
    // the image.
    paint(inner, -area.topLeft());
    cacheRatio_ = ratio;
    ++renders_;
  }
  // Checked after the render, so a fully transparent box still has its picture brought up to date.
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
