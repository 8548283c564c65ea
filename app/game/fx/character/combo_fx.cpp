#include "fx/character/combo_fx.h"

namespace grivvet::game {

void spawnSkyPillar(BattleGame&, QPointF, int, double, double) {}

}  // namespace grivvet::game
