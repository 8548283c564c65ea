#pragma once
// Nearest-sampled scaled draws written straight into a premultiplied raster device, with the
// pixels of Qt's own scaled route for drawImage (its 16.16 stepping from the first visible pixel,
// its rounding of the target, clip and opacity) but without its per-pixel cost: columns mapped
// once per piece, each sampled source row expanded once for the device rows that repeat it, and
// transparent texels skipped.

#include <QPoint>
#include <QtGlobal>

#include <optional>

class QImage;
class QPainter;
class QRect;
class QRectF;
class QTransform;

namespace grivvet::kit {

// The one device rectangle the painter's clip is (the device's rectangle without a clip), or
// nothing when the clip is no plain rectangle or an edge lies where the engine's rounding of it
// is in doubt.
std::optional<QRect> deviceClipRect(const QPainter& painter);

// Draws `source` of `image` into `target` (painter coordinates) as drawImage(target, image,
// source) does without smoothing under a painter clipped to `deviceClip`, and returns true; or
// draws nothing and returns false where the engine would take another route (the caller draws
// through the painter then). The painter must be one DeviceImageCache::usable() accepts.
bool blitNearestScaled(QPainter& painter, const QRectF& target, const QImage& image,
                       const QRectF& source, const QRect& deviceClip);

// Premultiplied ARGB32 pixels whose first is device pixel `origin`.
struct NearestDestination {
  uchar* bits = nullptr;
  qsizetype stride = 0;
  QPoint origin;
};

// The same for a painter of device transform `m`, antialiasing and opacity drawing into `dest`
// (which must hold every pixel of `deviceClip`).
bool blitNearestScaled(const NearestDestination& dest, const QTransform& m, bool antialiased,
                       double opacity, const QRectF& target, const QImage& image,
                       const QRectF& source, const QRect& deviceClip);

}  // namespace grivvet::kit
