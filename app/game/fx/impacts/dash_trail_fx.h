#pragma once
// Trails and hits of a dashing fighter: the fire trail, the sparkle trail, the air streaks and the
// fire-paw hit of a multi-hit punch. Bodies kept quiet until the hit effects draw them.

#include <QString>

#include <cstdint>
#include <vector>

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// Dash fire trail behind a dashing fighter.
void spawnFireTrail(BattleGame& scene, FighterComponent* fighter, double duringSeconds = 0.4,
                    const QString& sfxAbilityId = {});
// Eight puffs along a moving fighter over the seconds, in the given colours.
void spawnSparkleTrail(BattleGame& scene, FighterComponent* fighter,
                       std::vector<std::uint32_t> colors, double seconds);
// Air streaks along a dashing fighter.
void spawnAirStreaks(BattleGame& scene, FighterComponent* fighter, double duringSeconds);
// One fire-paw hit of a multi-hit fire punch; sets off the fist fireball when it is mounted.
void spawnFirepawHit(BattleGame& scene, FighterComponent* caster, FighterComponent* target,
                     PositionComponent* fistFireball);

}  // namespace grivvet::game
