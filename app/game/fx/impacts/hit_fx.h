#pragma once
// One-shot hit reactions of the ability playback: stun orbs, the element's own impact and the
// plain elemental hit effect.

#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include "fx/ability/ability_palette.h"
#include "simulation/battle_action.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

// Stun orbs circling the fighter's head with a floor burst, for seconds.
QCoro::Task<> spawnStunFx(Component& scene, PositionComponent* fighter, int priority,
                          const QString& abilityId, const ability::PaletteRef& palette,
                          double seconds = 2);
// The element's own hit at a point.
void spawnElementalImpact(Component& scene, const BattleAction& action, QPointF point,
                          PositionComponent* target, int floorPriority, int impactPriority,
                          QPointF outward);
// The elemental hit effect of a kind ("fire", "poison", "nature", "aether", "shadow", "impact").
QCoro::Task<> spawnElementalVfx(Component& scene, QPointF point, const QString& kind, double width);

}  // namespace grivvet::fx
