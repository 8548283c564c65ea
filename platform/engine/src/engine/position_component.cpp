/*
 * Places a box in its parent's space by turning position, size, anchor, scale and angle into one
 * matrix. Every point conversion goes through that matrix or its inverse, and the absolute
 * variants walk the parent chain, skipping ancestors of other types. Nothing is cached, so a
 * setter takes effect on the next call.
 */
#include "engine/position_component.h"

#include <QPainter>

#include <cmath>

namespace grivvet {

PositionComponent::PositionComponent(QPointF position, QSizeF size, Anchor anchor)
    : size_(size), anchor_(anchor) {
  position_.set(position);
}

QTransform PositionComponent::transform() const {
  const double sx = scale_.x();
  const double sy = scale_.y();
  double c = 1.0, s = 0.0;
  if (angle_ != 0.0) {
    c = std::cos(angle_);
    s = std::sin(angle_);
  }
  // x' = c*sx*(x - ox) - s*sy*(y - oy) + px, y' = s*sx*(x - ox) + c*sy*(y - oy) + py
  const double m11 = c * sx, m12 = s * sx, m21 = -s * sy, m22 = c * sy;
  const QPointF o = anchor_.of(size_);
  // Solves for the shift that lands the anchor on position. With position (100, 50), anchor offset
  // (10, 5), scale 2 and no turn, the shift is (80, 40), and local (10, 5) maps back to (100, 50).
  const double dx = position_.x() - m11 * o.x() - m21 * o.y();
  const double dy = position_.y() - m12 * o.x() - m22 * o.y();
  return QTransform(m11, m12, m21, m22, dx, dy);
}

QTransform PositionComponent::absoluteTransform() const {
  QTransform t = transform();
  // Qt applies the left factor first, so multiplying ancestors on the right, nearest first,
  // carries a point outward one level at a time.
  for (const Component* p = parent(); p; p = p->parent())
    if (auto* pc = dynamic_cast<const PositionComponent*>(p)) t *= pc->transform();
  return t;
}

QPointF PositionComponent::toParent(QPointF local) const {
  return transform().map(local);
}

QPointF PositionComponent::fromParent(QPointF parentPoint) const {
  return transform().inverted().map(parentPoint);
}

QPointF PositionComponent::toAbsolute(QPointF local) const {
  return absoluteTransform().map(local);
}

QPointF PositionComponent::fromAbsolute(QPointF absolute) const {
  return absoluteTransform().inverted().map(absolute);
}

QPointF PositionComponent::absoluteScale() const {
  QPointF s = scale_;
  for (const Component* p = parent(); p; p = p->parent())
    if (auto* pc = dynamic_cast<const PositionComponent*>(p))
      s = {s.x() * pc->scale_.x(), s.y() * pc->scale_.y()};
  return s;
}

double PositionComponent::absoluteAngle() const {
  double a = angle_;
  for (const Component* p = parent(); p; p = p->parent())
    if (auto* pc = dynamic_cast<const PositionComponent*>(p)) a += pc->angle_;
  return a;
}

bool PositionComponent::containsParentPoint(QPointF parentPoint) const {
  const QPointF l = fromParent(parentPoint);
  // The right and bottom edges are excluded: at width 20, a local x of 20 is outside.
  return l.x() >= 0 && l.y() >= 0 && l.x() < size_.width() && l.y() < size_.height();
}

void PositionComponent::renderTree(QPainter& painter) {
  const QTransform saved = painter.worldTransform();
  // The local matrix goes on the left so that it applies before whatever the painter already
  // carries.
  painter.setWorldTransform(transform() * saved);
  Component::renderTree(painter);
  painter.setWorldTransform(saved);
}

}  // namespace grivvet
