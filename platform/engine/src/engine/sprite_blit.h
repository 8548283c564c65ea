#pragma once
// The fast path of sprite drawing: an image rectangle drawn with nearest sampling onto a raster
// painter whose transform is only scale and translation (mirroring included), at any opacity,
// source-over, and either without a clip or inside a RectClipScope whose clip is still in force.
// Rows of the source are cut once into runs of transparent, opaque and translucent texels, so
// transparent texels cost nothing and opaque ones are plain stores. The result equals QPainter's
// nearest-neighbour drawImage (a target pixel takes the texel under its centre), except that a draw
// placed exactly on a half pixel and cut by the target's edge may start one pixel row or column
// apart from Qt's. Turned (rotated, sheared) draws of targets 16 pixels or more across follow
// Qt's fixed-point transform path pixel for pixel, and one repeated unchanged (an afterimage
// fading in place) is sampled once and kept.

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <optional>

namespace grivvet {

class ColorFilter;

// While alive, a painter's current clip, when it is one plain rectangle, is known to the fast
// path (asking Qt for the clip shape on every sprite would cost more than the draw). The game root
// opens one around each paint, so a game hosted in a clipped widget keeps the fast path. Draws
// made under a different clip (a component clipping its children) take the general path.
class RectClipScope {
 public:
  explicit RectClipScope(QPainter& painter);
  ~RectClipScope();
  RectClipScope(const RectClipScope&) = delete;
  RectClipScope& operator=(const RectClipScope&) = delete;
  // The device-pixel clip rectangle in force for `painter`, or nothing when unknown.
  static std::optional<QRect> deviceClip(const QPainter& painter);

 private:
  const QPainter* saved_;
};

// Fast-path draws made while a DeferredBlits names their painter are held back and made together
// at the next flush(), back to front, so that pixels hidden under later opaque texels are never
// written (a crowd of overlapping sprites writes each pixel about once instead of many times).
// The pixels come out exactly as drawing each at once in order, provided nothing else draws on
// that painter in between: whoever holds draws back flushes before any other drawing.
// Component::renderChildren holds back the draws of its leaf sprite children.
class DeferredBlits {
 public:
  // `painter` may be null: nothing is held back while this is alive.
  explicit DeferredBlits(const QPainter* painter);
  ~DeferredBlits();
  DeferredBlits(const DeferredBlits&) = delete;
  DeferredBlits& operator=(const DeferredBlits&) = delete;
  // Makes every held-back draw.
  static void flush();

 private:
  const QPainter* saved_;
};

// One corner of a quad drawn from an image: where it lands on the device and the source point it
// shows.
struct QuadCorner {
  double x, y;  // device
  double u, v;  // source
};

// The walk of Qt's transform blitter over a quad, in 16.16: texel steps per device pixel and per
// device row, and the sample of the first pixel's centre.
struct QuadWalk {
  int dudx, dvdx, dudy, dvdy, u0, v0;
};

// Puts corners given in order round a quad into the transform blitter's order (the topmost
// first, the first of equals; corner 1 left of corner 3) and works out its walk. False for a quad
// without area (nothing to draw).
bool orderQuad(QuadCorner (&c)[4], QuadWalk& walk);

// Whether a draw may be held back by DeferredBlits: not when the image may be gone by the flush
// (a filtered copy made for the draw).
enum class BlitHold { allowed, never };

// Draws and returns true when the fast path applies; false (nothing drawn) otherwise.
// `deviceTransform` maps `target` to device pixels (the painter's own, or one composed by the
// caller without touching the painter). The painter's opacity applies as Qt applies it; only
// draws at full opacity are held back.
bool blitSpriteFast(QPainter& painter, const QImage& image, const QRectF& source,
                    const QRectF& target, const QTransform& deviceTransform,
                    BlitHold hold = BlitHold::allowed);
inline bool blitSpriteFast(QPainter& painter, const QImage& image, const QRectF& source,
                           const QRectF& target, BlitHold hold = BlitHold::allowed) {
  return blitSpriteFast(painter, image, source, target, painter.deviceTransform(), hold);
}

// Whether Qt draws `source` into `target` under `deviceTransform` (unturned) as a blit at the
// rounded start rather than by scaled sampling: a plain translation, or a target half the
// source's size under a scale of exactly 2 (its high-dpi case). Both ways treat a start exactly
// half a pixel below zero unlike one above it, so such draws are not alike up to whole pixels.
bool drawnAsBlit(const QTransform& deviceTransform, const QRectF& target, const QSizeF& source);

// The fast path's draw of `source` recoloured by `filter` texel by texel as it is drawn: the
// pixels of drawing the filtered copy of the cell, without making or keeping one, for a filter
// that changes too often for kept copies to pay. Draws and returns true for a filter that maps
// pixels and keeps their alpha, under a transform without turns, where blitSpriteFast would;
// false (nothing drawn) otherwise. Never held back.
bool blitSpriteFiltered(QPainter& painter, const QImage& image, const QRectF& source,
                        const QRectF& target, const QTransform& deviceTransform,
                        const ColorFilter& filter);

// As blitSpriteFast() (never held back, turned draws excepted), drawing the source's silhouette
// in the opaque colour `rgb`: each texel the colour scaled by its alpha, as a SrcIn filter of
// that colour makes it, with no filtered copy of the source.
bool blitSilhouetteFast(QPainter& painter, const QImage& image, const QRectF& source,
                        const QRectF& target, QRgb rgb);

}  // namespace grivvet
