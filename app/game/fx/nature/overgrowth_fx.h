#pragma once
// The battle-long floor vines of the overgrowth.

#include <optional>

#include "engine/component.h"

namespace grivvet::game {

class FighterComponent;

// Present only when their art set is loaded.
class OvergrowthVines : public Component {
 public:
  std::optional<int> currentStage;
  void showStage(std::optional<int> stage, FighterComponent* fighter, bool tour = false);
  void syncToFloor() {}
};

}  // namespace grivvet::game
