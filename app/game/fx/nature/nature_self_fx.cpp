#include "fx/nature/nature_self_fx.h"

namespace grivvet::game {

std::optional<QString> natureMendTickAbility(const QString&, ActionType, long long) {
  return std::nullopt;
}

void spawnAscensionTick(BattleGame&, FighterComponent*) {}

}  // namespace grivvet::game
