#include "fx/nature/tidal_mend_fx.h"

namespace grivvet::game {

bool isTidalMendTick(long long, bool, const QString&) {
  return false;
}

void tidalMendTick(BattleGame&, FighterComponent*) {}

}  // namespace grivvet::game
