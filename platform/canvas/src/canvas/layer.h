#pragma once
// An offscreen layer (the "save layer" of the effects): drawing goes into a bounded ARGB image
// in device pixels, which is composited back onto the target with an opacity, a blend mode and
// an optional colour filter when the layer ends.
//
//     {
//         Layer layer(painter, bounds, LayerPaint(0.5, BlendMode::Screen));
//         draw(layer.painter());            // same coordinates as on `painter`
//     }                                     // composited here
//
// Layers nest: a Layer may be opened on another layer's painter.

#include <QImage>
#include <QPainter>

#include <memory>
#include <utility>

#include "canvas/blend_mode.h"
#include "canvas/color_filter.h"

namespace grivvet {

struct LayerPaint {
  LayerPaint(double opacity = 1.0, BlendMode blend = BlendMode::SrcOver,
             ColorFilter filter = ColorFilter())
      : opacity(opacity), blend(blend), filter(std::move(filter)) {}

  double opacity = 1.0;
  BlendMode blend = BlendMode::SrcOver;
  ColorFilter filter;  // applied to the layer's image before compositing
};

class Layer {
 public:
  // `bounds` in the target painter's current coordinates; the layer covers their device-pixel
  // bounding box, cut to the target device (and its clip).
  Layer(QPainter& target, const QRectF& bounds, LayerPaint paint = {});
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  // The painter to draw with: same transform as the target's, pixel-art hints, clear layer.
  QPainter& painter() { return *painter_; }
  // The layer's pixels so far and their top-left on the target device.
  const QImage& image() const { return image_; }
  QPoint deviceOrigin() const { return origin_; }

  // Composites now (the destructor does it otherwise); later calls do nothing.
  void end();

 private:
  QPainter& target_;
  LayerPaint paint_;
  QImage image_;
  QPoint origin_;
  std::unique_ptr<QPainter> painter_;
  bool ended_ = false;
};

}  // namespace grivvet
