#pragma once
// A translucent colour over every pixel of a raster painter's image, drawn straight into its
// pixels: the raster engine hands a fill that tall to its thread pool in bands, pure overhead on
// one core, for every frame a full-screen tint is up.

class QColor;
class QPainter;
class QRectF;

namespace grivvet::fx {

// Covers every pixel of the painter's image with `colour` exactly as fillRect(rect, colour)
// paints it, when `rect` (painter coordinates) covers the whole image, and returns true. False,
// with nothing drawn, unless the painter is an active raster painter on a QImage in
// ARGB32_Premultiplied, without a clip, at opacity 1, in source-over, under a transform of scale
// and translation only: the caller then draws through the painter.
bool tintWholeImage(QPainter& painter, const QRectF& rect, const QColor& colour);

}  // namespace grivvet::fx
