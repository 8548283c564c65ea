#pragma once
// Up to eight shifted copies of a silhouette stamped in one opaque colour in one pass over the
// frame, instead of eight fills (the legendary rows' outline), where the processor has AVX2.

#include <QPoint>
#include <QRgb>
#include <QSize>

#include <span>

class QImage;
class QPainter;

namespace grivvet {

// Draws the first `used` pixels of `silhouette` at `at` + each of `shifts`, each lit pixel in
// `colour`, as drawing the copies in turn does, straight into the painter's image; answers true.
// False, with nothing drawn, unless the processor has AVX2, the painter is an active raster
// painter on an ARGB32_Premultiplied image at device pixel ratio 1, without a transform or a clip,
// at opacity 1, in source-over, `colour` is opaque, every silhouette pixel is zero or opaque, and
// there are one to eight shifts.
bool stampShiftedSilhouette(QPainter& painter, const QImage& silhouette, QSize used, QPoint at,
                            std::span<const QPoint> shifts, QRgb colour);

}  // namespace grivvet
