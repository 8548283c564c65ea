#include "fx/fire/overgrowth_flame_ring.h"

#include "engine/effect.h"
#include "engine/visual_random.h"

namespace grivvet::game {

OvergrowthFlameRing::OvergrowthFlameRing(QPointF floorPoint, double width)
    : PositionComponent(floorPoint, QSizeF(width, width * 0.2), Anchor::center) {}

void OvergrowthFlameRing::fadeOut() {
  if (fading_) return;
  fading_ = true;
  add(std::make_unique<RemoveEffect>(0.35));
}

// --- Leaf colour (nature's stand-in until the ring lands) ---
std::pair<QColor, std::optional<std::array<double, 3>>> overgrowthLeafColour(VisualRandom& random) {
  if (random.nextDouble() >= 0.3) return {QColor(Qt::white), std::array<double, 3>{1.0, 1.0, 1.0}};
  return {QColor::fromRgba(0xFFD4FF63u), std::nullopt};
}

}  // namespace grivvet::game
