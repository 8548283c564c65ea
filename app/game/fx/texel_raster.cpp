#include "fx/texel_raster.h"

#include <QPainter>

namespace grivvet::fx {

void drawTexelRaster(QPainter& painter, const QImage& raster, int originX, int originY, double texel)
{
    if (raster.isNull() || texel <= 0)
        return;
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(originX * texel, originY * texel, raster.width() * texel,
                             raster.height() * texel),
                      raster);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

}  // namespace grivvet::fx
