#include "fx/impacts/dash_trail_fx.h"

namespace grivvet::game {

void spawnFireTrail(BattleGame&, FighterComponent*, double, const QString&) {}
void spawnSparkleTrail(BattleGame&, FighterComponent*, std::vector<std::uint32_t>, double) {}
void spawnAirStreaks(BattleGame&, FighterComponent*, double) {}
void spawnFirepawHit(BattleGame&, FighterComponent*, FighterComponent*, PositionComponent*) {}

}  // namespace grivvet::game
