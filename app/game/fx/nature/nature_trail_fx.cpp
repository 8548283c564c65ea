/*
 * Defines a dash trail spawner for the battle scene whose body is empty.
 */
#include "fx/nature/nature_trail_fx.h"

namespace grivvet::game {

void spawnNatureTrail(BattleGame&, FighterComponent*, const BattleAction*, double) {}

}  // namespace grivvet::game
