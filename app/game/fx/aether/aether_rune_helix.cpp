#include "fx/aether/aether_rune_helix.h"

namespace grivvet::game {

void spawnAetherRuneHelix(BattleGame&, QPointF, int, double, double) {}

}  // namespace grivvet::game
