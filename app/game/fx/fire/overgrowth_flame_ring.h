#pragma once
// The fire ring around an overgrown floor.

#include "engine/position_component.h"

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

}  // namespace grivvet::game
