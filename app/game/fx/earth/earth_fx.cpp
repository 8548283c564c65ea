/*
 * Gives spawnPunchDirt an empty body, so a call spawns nothing.
 */
#include "fx/earth/earth_fx.h"

#include "battle_game.h"

namespace grivvet::game {

void spawnPunchDirt(BattleGame&, FighterComponent*, QPointF, double) {}

}  // namespace grivvet::game
