/*
 * Turns seven numbers into a throw's start, velocity, spin and floor, and flies a sprite under
 * gravity until it lands, reporting peak and landing once each.
 */
#include "treasure_physics.h"

#include <cmath>
#include <numbers>

namespace grivvet::game {

TreasureThrow treasureThrow(QPointF origin, const std::array<double, 7>& r) {
  TreasureThrow t;
  t.start = origin + QPointF((r[0] - 0.5) * 40, (r[1] - 0.5) * 30);
  const double angle = (r[2] - 0.5) * 1.1 * std::numbers::pi - std::numbers::pi / 2;
  const double reach = std::cos(angle) * (r[3] * 150 + 100);
  t.floorY = origin.y() + 120 - 8 + (r[4] - 0.5) * 24;
  // From v² = 2 · 2600 · rise: r[5] = 0 rises 150 px at about -883 px/s, negative being up.
  const double vy0 = -std::sqrt(5200 * (r[5] * 75 + 150));
  // The later time at which the arc meets floorY, so reach / T covers exactly reach; this needs
  // kGravity to equal 2600.
  const double T = (std::abs(vy0) + std::sqrt(vy0 * vy0 + 5200 * (t.floorY - t.start.y()))) / 2600;
  t.velocity = QPointF(reach / T, vy0);
  t.spin = (r[6] - 0.5) * 6 * std::numbers::pi;
  return t;
}

BallisticTreasure::BallisticTreasure(const QImage& image, QPointF position, QPointF velocity,
                                     double floorY, std::function<void(BallisticTreasure&)> onPeak,
                                     std::function<void(BallisticTreasure&)> onLand)
    : SpriteComponent(Sprite(image), position, QSizeF(16, 16), Anchor::center),
      velocity_(velocity),
      floorY_(floorY),
      onPeak_(std::move(onPeak)),
      onLand_(std::move(onLand)) {
  setPriority(11);
}

void BallisticTreasure::update(double dt) {
  if (landed_) return;
  velocity_.setY(velocity_.y() + kGravity * dt);
  setPosition(QPointF(x() + velocity_.x() * dt, y() + velocity_.y() * dt));
  if (!peaked_ && velocity_.y() >= 0) {
    peaked_ = true;
    onPeak_(*this);
  }
  // Requiring the peak first stops a sprite that starts below the floor from landing while still
  // rising.
  if (peaked_ && y() >= floorY_) {
    setPosition(QPointF(x(), floorY_));
    landed_ = true;
    onLand_(*this);
  }
}

}  // namespace grivvet::game
