#pragma once
// Camera: a viewport (the view's size in logical pixels) and a viewfinder (the world point shown at
// the viewport's anchor, and a zoom). Scenes do their own stage transform; the camera serves point
// conversions and view sizing.

#include <QPointF>
#include <QSizeF>

#include "engine/anchor.h"

namespace grivvet {

class Camera {
 public:
  QSizeF viewportSize() const { return viewportSize_; }
  void setViewportSize(QSizeF size) { viewportSize_ = size; }

  // The world point shown at viewfinderAnchor() of the viewport.
  QPointF position() const { return position_; }
  void setPosition(QPointF p) { position_ = p; }
  void moveBy(QPointF d) { position_ += d; }
  double zoom() const { return zoom_; }
  void setZoom(double zoom) { zoom_ = zoom > 0 ? zoom : zoom_; }
  Anchor viewfinderAnchor() const { return anchor_; }
  void setViewfinderAnchor(Anchor a) { anchor_ = a; }

  // The visible view size: the world extent the viewport shows.
  QSizeF visibleViewSize() const { return viewportSize_ / zoom_; }
  QPointF worldToScreen(QPointF world) const {
    return (world - position_) * zoom_ + anchor_.of(viewportSize_);
  }
  QPointF screenToWorld(QPointF screen) const {
    return (screen - anchor_.of(viewportSize_)) / zoom_ + position_;
  }
  // A screen point as fractions of the viewport (0..1 across it).
  QPointF screenRatio(QPointF world) const {
    const QPointF s = worldToScreen(world);
    return {viewportSize_.width() > 0 ? s.x() / viewportSize_.width() : 0.0,
            viewportSize_.height() > 0 ? s.y() / viewportSize_.height() : 0.0};
  }

 private:
  QSizeF viewportSize_;
  QPointF position_;
  double zoom_ = 1.0;
  Anchor anchor_ = Anchor::topLeft;
};

}  // namespace grivvet
