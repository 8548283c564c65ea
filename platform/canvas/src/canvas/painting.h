#pragma once
// QPainter helpers for pixel art: nearest sampling and no anti-aliasing, state guards, the full
// current transform and drawing in device pixels, and image draws in every blend mode.

#include <QPainter>
#include <QTransform>

#include "canvas/blend_mode.h"

namespace grivvet {

// Antialiasing and smooth pixmap transforms off: the default of every painter handed to game
// and UI code by the hosts and by Layer.
void setPixelArtHints(QPainter& painter);

// The image an active raster painter draws into, where it is ARGB32_Premultiplied (so that its
// pixels can be written directly); else null.
QImage* premultipliedRasterImage(QPainter& painter);

// save() now, restore() at scope end.
class PainterSave {
 public:
  explicit PainterSave(QPainter& painter) : painter_(painter) { painter_.save(); }
  ~PainterSave() { painter_.restore(); }
  PainterSave(const PainterSave&) = delete;
  PainterSave& operator=(const PainterSave&) = delete;

 private:
  QPainter& painter_;
};

// The whole transform from the coordinates the caller draws in to device pixels (world
// transform, window/viewport and the device pixel ratio). Its terms m11, m12, m21, m22, dx, dy
// are the 2D matrix entries (0, 1, 4, 5, 12, 13 of a column-major 4x4).
QTransform fullTransform(const QPainter& painter);

// For its lifetime, coordinates given to the painter are device pixels (the full transform is
// identity); the clip stays where it was. Restores the previous world transform at scope end.
class DevicePixelScope {
 public:
  explicit DevicePixelScope(QPainter& painter);
  ~DevicePixelScope();
  DevicePixelScope(const DevicePixelScope&) = delete;
  DevicePixelScope& operator=(const DevicePixelScope&) = delete;
  // The transform that was current (logical -> device pixels).
  const QTransform& previous() const { return previous_; }

 private:
  QPainter& painter_;
  QTransform world_;
  QTransform previous_;
};

// Draws `source` of `image` into `target` (painter coordinates) with nearest sampling, the
// painter's opacity times `opacity`, and `mode`. Color and Modulate need a raster target (a
// QImage in ARGB32_Premultiplied or RGB32, as with every host, layer and raster backing store);
// on other devices they fall back to SrcOver.
void drawImageBlended(QPainter& painter, const QRectF& target, const QImage& image,
                      const QRectF& source, BlendMode mode = BlendMode::SrcOver,
                      double opacity = 1.0);
inline void drawImageBlended(QPainter& painter, const QRectF& target, const QImage& image,
                             BlendMode mode = BlendMode::SrcOver, double opacity = 1.0) {
  drawImageBlended(painter, target, image, QRectF(image.rect()), mode, opacity);
}

// Fills `rect` with a colour in a blend mode (Color and Modulate as above).
void fillRectBlended(QPainter& painter, const QRectF& rect, const QColor& color,
                     BlendMode mode = BlendMode::SrcOver);

}  // namespace grivvet
