#include "fx/nature/overgrowth_fx.h"

namespace grivvet::game {

void OvergrowthVines::showStage(std::optional<int> stage, FighterComponent*, bool) {
  currentStage = stage;
}

}  // namespace grivvet::game
