#pragma once
// Nearest-sampled scaled image draws made straight into the pixels of a raster painter's image,
// giving the same pixels as QPainter::drawImage without smoothing (Qt's own fixed-point stepping
// and rounding), without its per-pixel overhead: rows and columns are mapped once, and
// only the device pixels under visible texels are touched.

#include <QRect>

#include <utility>
#include <vector>

class QImage;
class QPainter;
class QRectF;

namespace grivvet {

// How blitImageScaledNearest steps a draw of `image` into `target` (painter coordinates): the
// device pixels it writes (`bounds`, inside the painter's image, possibly empty), the texel row
// of each of their rows and the texel column of each of their columns (-1 past the image), and
// for each texel column c the first of those columns that samples c or a later one (`start`,
// one more entry than the image is wide), so that a run of texels [c0, c1) covers device columns
// [start[c0], start[c1]) from the left of `bounds`.
struct ScaledNearestSteps {
  QImage* device = nullptr;  // the painter's image
  QRect bounds;
  std::vector<int> columns, rows, start;
};

// Fills `steps` and returns true where the direct route of blitImageScaledNearest applies to the
// painter and `image`, the opacity left aside (the caller's to check); otherwise returns false.
bool stepScaledNearest(QPainter& painter, const QRectF& target, const QImage& image,
                       ScaledNearestSteps& steps);

// Draws the whole of `image` into `target` (painter coordinates) and returns true when the direct
// path applies: an active raster painter on a QImage in ARGB32_Premultiplied, no clip,
// source-over at an opacity of at least 1/256, a transform of positive scale and translation only,
// and `image` in ARGB32_Premultiplied at device pixel ratio 1, larger than one pixel and stretched.
// Otherwise draws nothing and returns false: the caller draws through the painter.
//
// `rowSpans`, when given, holds one [first, last) column range per image row outside which that
// row's texels are all transparent (first >= last: a clear row); those texels are skipped unread,
// which leaves the same pixels, as a transparent texel changes none.
bool blitImageScaledNearest(QPainter& painter, const QRectF& target, const QImage& image,
                            const std::pair<int, int>* rowSpans = nullptr);

// The same draw in the painter's Screen, Multiply or Plus composition mode, as the engine's
// transformed-texture route paints it (Qt hands such draws taller than about 96 rows to its
// thread pool, pure overhead on one core), limited to `clip` (painter coordinates) when given, as
// QPainter::setClipRect(*clip) would. Applies to an active raster painter on a QImage in
// ARGB32_Premultiplied without a clip of its own or antialiasing, at an opacity of at least
// 1/256, under a transform of scale (mirrored or not) and translation only, with `image` in
// ARGB32_Premultiplied at device pixel ratio 1 and stretched; otherwise draws nothing and
// returns false. Transparent texels leave their pixels as they are and cost next to nothing: each
// source row's lit texels, and the texels a magnified draw samples along its columns, are kept per
// image and found again only when its cache key changes, so an image whose pixels are written
// without a new key (through constBits()) must not come here. `deviceRows`, when given, limits
// the draw to those device pixels as well (rows the caller knows the frame covers later).
bool blitImageScaledNearestBlended(QPainter& painter, const QRectF& target, const QImage& image,
                                   const QRectF* clip = nullptr, const QRect* deviceRows = nullptr);
// The same for `source` of `image` (inside it), as drawImage(target, image, source) paints it.
// With `deviceClip` the painter may have a clip of its own, which the caller knows to be that
// one device rectangle.
bool blitImageScaledNearestBlended(QPainter& painter, const QRectF& target, const QImage& image,
                                   const QRectF& source, const QRect* deviceClip = nullptr);

}  // namespace grivvet
