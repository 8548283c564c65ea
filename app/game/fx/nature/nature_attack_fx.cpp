#include "fx/nature/nature_attack_fx.h"

namespace grivvet::game {

bool isNatureDelayedDetonation(const QString&) {
  return false;
}

void playNatureDelayedDetonation(BattleGame&, FighterComponent*, FighterComponent*) {}

}  // namespace grivvet::game
