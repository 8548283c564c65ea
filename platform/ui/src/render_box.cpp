#include "grivvet/ui/render_box.h"

#include "canvas/layer_buffers.h"
#include "grivvet/ui/render_paint.h"

#include <QPainter>

#include <cmath>

namespace grivvet::ui {

BoxConstraints BoxConstraints::tightFor(double width, double height) {
  BoxConstraints c;
  if (width >= 0) c.minWidth = c.maxWidth = width;
  if (height >= 0) c.minHeight = c.maxHeight = height;
  return c;
}

BoxConstraints BoxConstraints::deflate(const EdgeInsets& e) const {
  const double h = e.horizontal(), v = e.vertical();
  const double dw = std::max(0.0, minWidth - h), dh = std::max(0.0, minHeight - v);
  return {dw, std::max(dw, maxWidth - h), dh, std::max(dh, maxHeight - v)};
}

BoxConstraints BoxConstraints::enforce(const BoxConstraints& o) const {
  return {std::clamp(minWidth, o.minWidth, o.maxWidth),
          std::clamp(maxWidth, o.minWidth, o.maxWidth),
          std::clamp(minHeight, o.minHeight, o.maxHeight),
          std::clamp(maxHeight, o.minHeight, o.maxHeight)};
}

BoxConstraints BoxConstraints::tighten(double width, double height) const {
  BoxConstraints c = *this;
  if (width >= 0) c.minWidth = c.maxWidth = std::clamp(width, minWidth, maxWidth);
  if (height >= 0) c.minHeight = c.maxHeight = std::clamp(height, minHeight, maxHeight);
  return c;
}

// ----- hit testing ------------------------------------------------------------------------------

bool HitTestResult::addWithPaintOffset(QPointF offset, QPointF position,
                                       const std::function<bool(HitTestResult&, QPointF)>& fn) {
  stack_.push_back(stack_.back() * QTransform::fromTranslate(-offset.x(), -offset.y()));
  const bool hit = fn(*this, position - offset);
  stack_.pop_back();
  return hit;
}

bool HitTestResult::addWithPaintTransform(const QTransform& childToParent, QPointF position,
                                          const std::function<bool(HitTestResult&, QPointF)>& fn) {
  bool invertible = false;
  const QTransform inverse = childToParent.inverted(&invertible);
  if (!invertible) return false;  // a zero scale paints nothing and takes no pointer
  stack_.push_back(stack_.back() * inverse);
  const bool hit = fn(*this, inverse.map(position));
  stack_.pop_back();
  return hit;
}

// ----- render box -------------------------------------------------------------------------------

RenderBox::~RenderBox() {
  if (handle_) *handle_ = nullptr;
  // A box whose element went away before its render parent re-attached children must not stay
  // in the parent's list.
  if (parent_) {
    std::erase(parent_->children_, this);
    parent_->markNeedsLayout();
  }
  for (RenderBox* c : children_) {
    if (c->parent_ == this) c->parent_ = nullptr;
  }
}

std::weak_ptr<RenderBox*> RenderBox::handle() {
  if (!handle_) handle_ = std::make_shared<RenderBox*>(this);
  return handle_;
}

void RenderBox::setChildren(std::vector<RenderBox*> children) {
  if (children == children_) return;
  for (RenderBox* c : children_) {
    if (c->parent_ == this) c->parent_ = nullptr;
  }
  children_ = std::move(children);
  for (RenderBox* c : children_) {
    c->parent_ = this;
    c->markNeedsLayout();
  }
  markNeedsLayout();
}

void RenderBox::setChild(RenderBox* child) {
  if (child) {
    setChildren({child});
  } else {
    setChildren({});
  }
}

bool RenderBox::attached() const {
  const RenderBox* b = this;
  while (b->parent_) b = b->parent_;
  return static_cast<bool>(b->onNeedsFrame);
}

void RenderBox::layout(const BoxConstraints& constraints) {
  if (!needsLayout_ && constraints == constraints_) return;
  const QSizeF oldSize = size_;
  constraints_ = constraints;
  performLayout();
  needsLayout_ = false;
  if (size_ != oldSize || isRepaintBoundary()) markNeedsPaint();
}

void RenderBox::markNeedsLayout() {
  RenderBox* b = this;
  while (b) {
    if (b->needsLayout_ && b != this) break;  // an ancestor already marked: path is marked
    b->needsLayout_ = true;
    if (!b->parent_ && b->onNeedsFrame) b->onNeedsFrame();
    b = b->parent_;
  }
  markNeedsPaint();
}

void RenderBox::markNeedsPaint() {
  for (RenderBox* b = this; b; b = b->parent_) {
    if (b->needsPaint_ && b != this && b->parent_) {
      // Ancestors up to the root are marked already.
      return;
    }
    b->needsPaint_ = true;
    if (!b->parent_ && b->onNeedsFrame) b->onNeedsFrame();
  }
}

void RenderBox::performLayout() {
  if (RenderBox* c = child()) {
    c->layout(constraints_);
    c->setOffset({});
    setSize(c->size());
  } else {
    setSize(constraints_.smallest());
  }
}

double RenderBox::minIntrinsicWidth(double h) const {
  return child() ? child()->minIntrinsicWidth(h) : 0;
}
double RenderBox::maxIntrinsicWidth(double h) const {
  return child() ? child()->maxIntrinsicWidth(h) : 0;
}
double RenderBox::minIntrinsicHeight(double w) const {
  return child() ? child()->minIntrinsicHeight(w) : 0;
}
double RenderBox::maxIntrinsicHeight(double w) const {
  return child() ? child()->maxIntrinsicHeight(w) : 0;
}

void RenderBox::paint(PaintContext& context, QPointF offset) {
  paintChildren(context, offset);
}

void RenderBox::paintChildren(PaintContext& context, QPointF offset) {
  for (RenderBox* c : children_) context.paintChild(*c, offset + c->offset());
}

void RenderBox::paintCached(PaintContext& context, QPointF offset) {
  paint(context, offset);
}

void PaintContext::paintChild(RenderBox& child, QPointF offset) {
  child.paintCached(*this, offset);
  child.needsPaint_ = false;
}

void RenderBox::applyPaintTransform(const RenderBox& child, QTransform& transform) const {
  transform = transform * QTransform::fromTranslate(child.offset().x(), child.offset().y());
}

QTransform RenderBox::localToGlobalTransform() const {
  QTransform t;
  for (const RenderBox* b = this; b->parent_; b = b->parent_) {
    QTransform step;
    b->parent_->applyPaintTransform(*b, step);
    t = t * step;
  }
  return t;
}

QPointF RenderBox::globalToLocal(QPointF p) const {
  return localToGlobalTransform().inverted().map(p);
}

QImage RenderBox::toImage(double pixelRatio) {
  QImage image(std::max(1, int(std::ceil(size_.width() * pixelRatio))),
               std::max(1, int(std::ceil(size_.height() * pixelRatio))),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setDevicePixelRatio(pixelRatio);
  QPainter p(&image);
  PaintContext ctx(p);
  paint(ctx, {});
  return image;
}

bool RenderBox::hitTest(HitTestResult& result, QPointF p) {
  if (p.x() < 0 || p.y() < 0 || p.x() >= size_.width() || p.y() >= size_.height()) return false;
  if (hitTestChildren(result, p) || hitTestSelf(p)) {
    result.add(this);
    return true;
  }
  return false;
}

bool RenderBox::hitTestChildren(HitTestResult& result, QPointF position) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    RenderBox* c = *it;
    const bool hit = result.addWithPaintOffset(
        c->offset(), position, [c](HitTestResult& r, QPointF p) { return c->hitTest(r, p); });
    if (hit) return true;
  }
  return false;
}

// ----- repaint boundary -------------------------------------------------------------------------

void RenderRepaintBoundary::paintCached(PaintContext& context, QPointF offset) {
  QPainter& painter = context.painter();
  const QTransform device = painter.deviceTransform();
  const double scale = std::max(1e-6, std::hypot(device.m11(), device.m12()));
  const QSize pixels(int(std::ceil(size().width() * scale)),
                     int(std::ceil(size().height() * scale)));
  if (pixels.isEmpty()) return;
  if (needsPaint() || cache_.size() != pixels || cacheScale_ != scale) {
    if (cache_.size() != pixels) cache_ = LayerBuffers::image(pixels);
    cache_.fill(Qt::transparent);
    QPainter p(&cache_);
    p.scale(scale, scale);
    PaintContext inner(p);
    paint(inner, {});
    cacheScale_ = scale;
    ++renders_;
  }
  painter.save();
  painter.translate(offset);
  painter.scale(1.0 / scale, 1.0 / scale);
  painter.drawImage(QPointF(0, 0), cache_);
  painter.restore();
}

// ----- layer cache ------------------------------------------------------------------------------

// A subtree that changed, or moved, paints straight into the parent; only when it is painted
// again unchanged does it take a picture. A picture used once would cost a layer to clear, fill
// and composite over painting directly: the first frame of a page and every frame of a subtree
// that changes each frame pay no such toll. `renders_` counts the paints of a change.
namespace {
// Matches no placement (NaN is unequal to everything): the next paint starts over.
const QTransform kNoPlacement(qQNaN(), 0, 0, 0, qQNaN(), 0, 0, 0, 1);
}  // namespace

void RenderLayerCache::paintCached(PaintContext& context, QPointF offset) {
  QPainter& painter = context.painter();
  const QTransform device = painter.deviceTransform();
  // Group opacity or another blend would not match painting each primitive directly.
  if (!enabled || !painter.device() || device.type() > QTransform::TxScale ||
      painter.opacity() < 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    // What changes now is painted without the picture, which must not show afterwards.
    cache_ = QImage();
    cacheTransform_ = kNoPlacement;
    paint(context, offset);
    return;
  }
  const double margin = overflow * std::max(std::abs(device.m11()), std::abs(device.m22()));
  const QRect region = device.mapRect(QRectF(offset, size()))
                           .adjusted(-margin, -margin, margin, margin)
                           .toAlignedRect();
  if (region.isEmpty()) return;
  if (region.width() > 4096 || region.height() > 4096) {
    cache_ = QImage();
    cacheTransform_ = kNoPlacement;
    paint(context, offset);
    return;
  }
  const QTransform layer = device * QTransform::fromTranslate(-region.x(), -region.y());
  // Where the box's corner lands in the layer: moving by whole device pixels keeps it.
  const QTransform placement = QTransform::fromTranslate(offset.x(), offset.y()) * layer;
  const double dpr = painter.device()->devicePixelRatioF();
  const QTransform devicePixels = QTransform::fromScale(1 / dpr, 1 / dpr);
  // A new size of the box marks a repaint; a new place or scale shows in the placement.
  if (needsPaint() || placement != cacheTransform_) {
    cache_ = QImage();
    cacheTransform_ = placement;
    ++renders_;
    // Cut where the picture would end, so that the frames after it show the same.
    const QTransform world = painter.worldTransform();
    painter.save();
    painter.setWorldTransform(devicePixels);
    painter.setClipRect(region, Qt::IntersectClip);
    painter.setWorldTransform(world);
    paint(context, offset);
    painter.restore();
    return;
  }
  if (cache_.size() != region.size()) {
    cache_ = LayerBuffers::image(region.size());
    if (cache_.isNull()) {
      paint(context, offset);
      return;
    }
    cache_.fill(Qt::transparent);
    QPainter lp(&cache_);
    lp.setRenderHints(painter.renderHints());
    lp.setTransform(layer);
    PaintContext inner(lp);
    paint(inner, offset);
  }
  if (drawImageThroughShapedClip(painter, cache_, region.topLeft())) return;
  painter.save();
  painter.setWorldTransform(devicePixels);
  painter.drawImage(region.topLeft(), cache_);
  painter.restore();
}

}  // namespace grivvet::ui
