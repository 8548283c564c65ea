#pragma once
// The coins and gems the opened chest throws: a ballistic flight onto each piece's own floor
// line, where it bounces once and stays.

#include <QImage>
#include <QPointF>

#include <array>
#include <functional>

#include "engine/sprite_component.h"

namespace grivvet::game {

// One piece's throw: where it starts, its initial velocity, the floor line it lands on and its
// spin (radians over 1.5 s).
struct TreasureThrow {
  QPointF start;
  QPointF velocity;
  double floorY = 0;
  double spin = 0;
};
// The throw from the chest's mouth at `origin`, drawn from seven random numbers in [0, 1).
TreasureThrow treasureThrow(QPointF origin, const std::array<double, 7>& r);

// A coin or gem in flight; lands on its own floor line and stays.
class BallisticTreasure : public SpriteComponent {
 public:
  static constexpr double kGravity = 2600;
  BallisticTreasure(const QImage& image, QPointF position, QPointF velocity, double floorY,
                    std::function<void(BallisticTreasure&)> onPeak,
                    std::function<void(BallisticTreasure&)> onLand);
  void update(double dt) override;

 private:
  QPointF velocity_;
  double floorY_;
  std::function<void(BallisticTreasure&)> onPeak_;
  std::function<void(BallisticTreasure&)> onLand_;
  bool peaked_ = false;
  bool landed_ = false;
};

}  // namespace grivvet::game
