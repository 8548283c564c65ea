#pragma once
// PositionComponent: a component placed in its parent's coordinates.
//
// The point `position` of the parent space holds the component's `anchor` (a fraction of its
// size); the box is scaled by `scale` (a negative x mirrors) and turned by `angle` (radians,
// clockwise on screen) about that point. Children live in the local space, whose origin is the
// box's top-left corner. Ancestors that are not positioned pass coordinates through unchanged.

#include <QPointF>
#include <QSizeF>
#include <QTransform>

#include "engine/anchor.h"
#include "engine/component.h"
#include "engine/notifying_vector.h"

namespace grivvet {

class PositionComponent : public Component {
 public:
  PositionComponent() = default;
  PositionComponent(QPointF position, QSizeF size, Anchor anchor = Anchor::topLeft);

  // Observable: listeners run whenever x or y changes.
  NotifyingVector& position() { return position_; }
  const NotifyingVector& position() const { return position_; }
  void setPosition(QPointF p) { position_.set(p); }
  double x() const { return position_.x(); }
  double y() const { return position_.y(); }

  QSizeF size() const { return size_; }
  virtual void setSize(QSizeF size) { size_ = size; }
  double width() const { return size_.width(); }
  double height() const { return size_.height(); }

  Anchor anchor() const { return anchor_; }
  void setAnchor(Anchor anchor) { anchor_ = anchor; }

  QPointF scale() const { return scale_; }
  void setScale(QPointF scale) { scale_ = scale; }
  void setScale(double uniform) { scale_ = {uniform, uniform}; }
  bool isFlippedHorizontally() const { return scale_.x() < 0; }
  // Mirrors about the anchor by negating scale.x.
  void flipHorizontally() { scale_.setX(-scale_.x()); }

  double angle() const { return angle_; }
  void setAngle(double radians) { angle_ = radians; }

  // Local -> parent coordinates.
  QTransform transform() const;
  // Local -> coordinates of the game root (through every positioned ancestor).
  QTransform absoluteTransform() const;

  QPointF toParent(QPointF local) const;
  QPointF fromParent(QPointF parentPoint) const;
  QPointF toAbsolute(QPointF local) const;
  QPointF fromAbsolute(QPointF absolute) const;
  // Where a given anchor of this box lies, in parent or absolute coordinates.
  QPointF positionOfAnchor(Anchor anchor) const { return toParent(anchor.of(size_)); }
  QPointF absolutePositionOfAnchor(Anchor anchor) const { return toAbsolute(anchor.of(size_)); }
  // The anchor point (position) in absolute coordinates.
  QPointF absolutePosition() const { return absolutePositionOfAnchor(anchor_); }
  QPointF absoluteCenter() const { return absolutePositionOfAnchor(Anchor::center); }
  // Products of the scales and sums of the angles of this and every positioned ancestor.
  QPointF absoluteScale() const;
  double absoluteAngle() const;
  // Whether a point of the parent space falls inside the box.
  bool containsParentPoint(QPointF parentPoint) const;

  // Draws render() and the children under transform().
  void renderTree(QPainter& painter) override;

 private:
  NotifyingVector position_;
  QSizeF size_;
  Anchor anchor_ = Anchor::topLeft;
  QPointF scale_{1.0, 1.0};
  double angle_ = 0.0;
};

}  // namespace grivvet
