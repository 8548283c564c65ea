#include "fx/nature/nature_attack_fx.h"

namespace grivvet::game {

bool isNatureDelayedDetonation(const QString&) {
  return false;
}

void playNatureDelayedDetonation(BattleGame&, FighterComponent*, FighterComponent*) {}

}  // namespace grivvet::game

#include "fx/nature/nature_attack_fx.h"

#include <algorithm>

#include "simulation/protective_effects.h"

namespace grivvet::fx {

NatureTier natureTierFor(const BattleAction& action) {
  if (action.isCore) return NatureTier::common;
  switch (action.rarity) {
    case ItemRarity::common:
      return NatureTier::common;
    case ItemRarity::rare:
      return NatureTier::rare;
    case ItemRarity::epic:
      return NatureTier::epic;
    case ItemRarity::legendary:
      return NatureTier::legendary;
  }
  return NatureTier::common;
}

double natureTierShake(NatureTier tier) {
  switch (tier) {
    case NatureTier::common:
      return 0;
    case NatureTier::rare:
      return 1.5;
    default:
      return 3;
  }
}

double natureStunSeconds(const BattleAction& action) {
  std::int64_t turns = 0;
  for (const auto& e : action.targetEffects)
    if (e && e->is<StunEffect>()) turns = std::max(turns, e->duration());
  return double(turns) * 2.5;
}

}  // namespace grivvet::fx
