#include "fx/fire/floor_sigil_light_visual.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/fire/wrath_sigil_fx.h"

namespace grivvet::game {

FloorSigilLightVisual::FloorSigilLightVisual(SpriteAnimation animation, QColor color, QSizeF size)
    : SpriteAnimationComponent(std::move(animation), {}, size, Anchor::center), color_(color) {
  paint() = floorSigilLightPaint(color_, 1);
}

double FloorSigilLightVisual::revealProgress() const {
  return std::clamp(time_ / 0.5, 0.0, 1.0);
}

void FloorSigilLightVisual::update(double dt) {
  SpriteAnimationComponent::update(dt);
  time_ += dt;
}

void FloorSigilLightVisual::render(QPainter& painter) {
  const double reveal = revealProgress();
  if (reveal <= 0) return;
  const double pulse = 1 - (1 - std::cos(2 * std::numbers::pi * time_ / 1.6)) * 0.25 / 2;
  paint() = floorSigilLightPaint(color_, pulse);
  painter.save();
  clipFloorSigilReveal(painter, QRectF(QPointF(0, 0), size()), reveal);
  SpriteAnimationComponent::render(painter);
  painter.restore();
}

}  // namespace grivvet::game
