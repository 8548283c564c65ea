#include "fx/texel_raster.h"

#include <QPainter>


namespace grivvet::fx {

void drawTexelRaster(QPainter& painter, const QImage& raster, int originX, int originY, double texel)
{
    if (raster.isNull() || texel <= 0)
        return;
    const QRectF source(0, 0, raster.width(), raster.height());
    const QRectF target(originX * texel, originY * texel, raster.width() * texel,
                        raster.height() * texel);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, raster, source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

}  // namespace grivvet::fx
