/*
 * Draws a low-resolution raster enlarged with hard pixel edges, either from a ready image or from
 * a callback painted into a temporary one. Both routes end in the image overload, which tries a
 * direct blit and otherwise uses the painter without smoothing.
 */
#include "fx/texel_raster.h"

#include <QPainter>

#include "canvas/scaled_blit.h"

namespace grivvet::fx {

void drawTexelRaster(QPainter& painter, const QImage& raster, int originX, int originY,
                     double texel, const std::pair<int, int>* rowSpans) {
  if (raster.isNull() || texel <= 0) return;
  const QRectF source(0, 0, raster.width(), raster.height());
  // The origin counts in texels: origin 3 at texel 4 starts at 12.
  const QRectF target(originX * texel, originY * texel, raster.width() * texel,
                      raster.height() * texel);
  // Straight into the frame's pixels where that gives the painter's own result.
  if (blitImageScaledNearest(painter, target, raster, rowSpans)) return;
  // The painter belongs to the caller, so its hint is put back afterwards.
  const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, raster, source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void drawTexelRaster(QPainter& painter, const std::function<void(QPainter&)>& draw, int width,
                     int height, int originX, int originY, double texel) {
  if (width <= 0 || height <= 0 || !draw) return;
  QImage raster(width, height, QImage::Format_ARGB32_Premultiplied);
  raster.fill(Qt::transparent);
  {
    QPainter p(&raster);
    // The callback draws in the same texel coordinates as the origin, so (originX, originY) lands
    // on pixel (0, 0).
    p.translate(-originX, -originY);
    draw(p);
  }
  drawTexelRaster(painter, raster, originX, originY, texel);
}

}  // namespace grivvet::fx
