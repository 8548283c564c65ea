#pragma once
// Presentation rule of the client: a combo of like attacks (one damage type, a shared elemental
// tag) is shown as one fused strike. Takes no part in the battle simulation.

#include <vector>

#include "simulation/battle_action.h"

namespace grivvet {

class CombinedBattleAction;

struct FusionRule {
  static bool fuses(const std::vector<ActionPtr>& components);
  // The fused strike, or null when the combo does not fuse.
  static ActionPtr tryFuse(const CombinedBattleAction& combo);
};

}  // namespace grivvet
