#include "fx/impacts/dash_trail_fx.h"

#include "engine/position_component.h"

namespace grivvet::game {

void spawnFireTrail(BattleGame&, FighterComponent*, double, const QString&) {}
void spawnSparkleTrail(BattleGame&, FighterComponent*, std::vector<std::uint32_t>, double) {}
void spawnAirStreaks(BattleGame&, FighterComponent*, double) {}
// Until the fire paw hit is built, its fist carrier still goes: the fireball riding it bursts
// and ends instead of being stepped for the rest of the battle.
void spawnFirepawHit(BattleGame&, FighterComponent*, FighterComponent*,
                     PositionComponent* fistFireball) {
  if (fistFireball) fistFireball->removeFromParent();
}

}  // namespace grivvet::game
