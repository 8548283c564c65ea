/*
 * Sizes an image to the visible device pixels, lends a painter shifted onto it, and lays the
 * result on the target once, in end(), which the destructor also calls. The target painter must
 * still be active then, and painter() must not be used afterwards.
 */
#include "canvas/layer.h"

#include "canvas/layer_buffers.h"
#include "canvas/painting.h"

namespace grivvet {

Layer::Layer(QPainter& target, const QRectF& bounds, LayerPaint paint)
    : target_(target), paint_(std::move(paint)) {
  const QTransform t = target.combinedTransform();
  QRect area = t.mapRect(bounds).toAlignedRect();
  if (QPaintDevice* device = target.device())
    area = area.intersected(QRect(0, 0, device->width(), device->height()));
  if (target.hasClipping())
    area = area.intersected(t.mapRect(target.clipBoundingRect()).toAlignedRect());
  if (area.isEmpty()) {
    area = QRect(0, 0, 1, 1);  // keeps painter() usable; nothing is composited
    paint_.opacity = 0.0;
  }
  origin_ = area.topLeft();
  // A buffer a layer before left behind: a fresh one faults its pages in mid-frame.
  image_ = LayerBuffers::image(area.size());
  image_.fill(Qt::transparent);
  painter_ = std::make_unique<QPainter>(&image_);
  setPixelArtHints(*painter_);
  // The shift applies after the target's transform: with origin (100, 40), a point at (110, 45) on
  // the target lands at (10, 5) here.
  painter_->setTransform(t * QTransform::fromTranslate(-origin_.x(), -origin_.y()));
}

Layer::~Layer() {
  end();
}

void Layer::end() {
  if (ended_) return;
  ended_ = true;
  painter_->end();
  painter_.reset();
  if (paint_.opacity <= 0.0) return;
  paint_.filter.applyInPlace(image_);
  PainterSave save(target_);
  DevicePixelScope device(target_);
  drawImageBlended(target_, QRectF(origin_, image_.size()), image_, paint_.blend, paint_.opacity);
}

}  // namespace grivvet
