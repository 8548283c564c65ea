#include "fx/character/afterimage_fx.h"

namespace grivvet::game {

void spawnForwardAfterimages(BattleGame&, FighterComponent*, double) {}

}  // namespace grivvet::game
