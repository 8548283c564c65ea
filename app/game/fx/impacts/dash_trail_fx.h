#pragma once
// Trails and hits of a dashing fighter: the fire trail, the sparkle trail and the fire-paw hit of
// a fire melee strike (with the fireball blast it sets off). The air streaks of a dash are among
// the buff reactions.

#include <QColor>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <vector>

#include "engine/completion.h"
#include "fx/impacts/buff_reactions.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class FighterComponent;
struct ThemePieces;

// Dash fire trail behind a dashing fighter: a foot flame that follows it for the dash, then ten
// steps of spark and flame trails. Completes after the ten steps, or when the fighter goes.
Completion::Awaiter spawnFireTrail(Component& scene, PositionComponent* fighter,
                                   double duringSeconds = 0.4, const QString& sfxAbilityId = {});
// Eight puffs along a moving fighter over the seconds, in the given colours (or a kit's pieces).
// Completes after the eight steps, or when the fighter goes.
Completion::Awaiter spawnSparkleTrail(Component& scene, PositionComponent* fighter,
                                      std::vector<std::uint32_t> colors, double seconds,
                                      const ThemePieces* kit = nullptr);
// One fire-paw hit of a fire melee strike; sets off the fist fireball when it is mounted, else a
// fireball blast of the caster's width.
void spawnFirepawHit(Component& scene, PositionComponent* caster, PositionComponent* target,
                     PositionComponent* fistFireball = nullptr);

}  // namespace grivvet::game
