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

double natureStunSeconds(const BattleAction& action) {
  std::int64_t turns = 0;
  for (const auto& e : action.targetEffects)
    if (e && e->is<StunEffect>()) turns = std::max(turns, e->duration());
  return double(turns) * 2.5;
}

}  // namespace grivvet::fx
