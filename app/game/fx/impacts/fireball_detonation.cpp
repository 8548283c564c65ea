#include "fx/impacts/fireball_detonation.h"

namespace grivvet::game {

void detonateFireballAt(BattleGame&, PositionComponent*, double) {}

}  // namespace grivvet::game
