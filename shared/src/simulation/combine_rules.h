#pragma once
// The client-side rules of combining abilities: which may be combined, the energy multiplier by
// component count, the gold price of a split and the level from which combining is open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/slot_enums.h"
#include "simulation/battle_action.h"

namespace grivvet {

struct CombineRules {
  // None when a and b may be combined, else the first rule broken (rarity, count, duplicates).
  static std::optional<std::string> validatePair(const BattleAction& a, const BattleAction& b);
  static double energyMultiplier(int64_t count);
  static int64_t uncombineCost(ItemRarity rarity, int64_t componentCount);
  static bool isUnlocked(int64_t level);
  // A combo's components, or a one-element list holding a plain ability.
  static std::vector<ActionPtr> componentsOf(const ActionPtr& ability);
};

}  // namespace grivvet
