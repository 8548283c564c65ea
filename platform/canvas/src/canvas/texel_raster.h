#pragma once
// Texel rasters: a small image in which one pixel is one texel of a shared grid, blitted scaled
// with nearest sampling so that everything drawn into it stays on that pixel grid.

#include <QImage>

#include <functional>
#include <utility>

class QPainter;

namespace grivvet {

// Draws `raster` (one pixel a texel) with its top-left texel at grid cell (originX, originY) of a
// grid of `texel` device pixels, in the painter's current coordinates, without smoothing.
// `rowSpans` (optional, one per raster row): the columns [first, last) outside which the row is
// clear, so the draw skips the rest unread.
void drawTexelRaster(QPainter& painter, const QImage& raster, int originX, int originY,
                     double texel, const std::pair<int, int>* rowSpans = nullptr);
// Records what `draw` paints in absolute texel coordinates inside the window of width x height
// texels from (originX, originY), then draws that window scaled by `texel` the same way.
void drawTexelRaster(QPainter& painter, const std::function<void(QPainter&)>& draw, int width,
                     int height, int originX, int originY, double texel);

}  // namespace grivvet
