#include "fx/fire/overgrowth_flame_ring.h"

#include "engine/effect.h"

namespace grivvet::game {

OvergrowthFlameRing::OvergrowthFlameRing(QPointF floorPoint, double width)
    : PositionComponent(floorPoint, QSizeF(width, width * 0.2), Anchor::center) {}

void OvergrowthFlameRing::fadeOut() {
  if (fading_) return;
  fading_ = true;
  add(std::make_unique<RemoveEffect>(0.35));
}

}  // namespace grivvet::game
