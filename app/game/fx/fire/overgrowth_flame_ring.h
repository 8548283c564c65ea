#pragma once
// The fire ring around an overgrown floor.

#include <QColor>

#include <array>
#include <optional>
#include <utility>

#include "engine/position_component.h"

namespace grivvet {
class VisualRandom;
}

namespace grivvet::game {

// fadeOut removes the ring after 0.35 s.
class OvergrowthFlameRing : public PositionComponent {
 public:
  explicit OvergrowthFlameRing(QPointF floorPoint, double width);
  void fadeOut();
  bool fading() const { return fading_; }

 private:
  bool fading_ = false;
};

// --- Leaf colour (nature's stand-in until the ring lands) ---
// Seven in ten leaves keep the sheet's colours (white with unit gains); the rest are tinted lime.
std::pair<QColor, std::optional<std::array<double, 3>>> overgrowthLeafColour(VisualRandom& random);

}  // namespace grivvet::game
