#pragma once
// One-shot hit reactions of the ability playback: stun orbs, the element's own impact and the
// plain elemental hit effect.

#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include "engine/completion.h"
#include "engine/position_component.h"
#include "fx/ability/ability_palette.h"
#include "simulation/battle_action.h"

namespace grivvet::fx {

// Stun orbs circling the fighter's head with a floor burst and body blinks, for seconds of game
// time; completes then (awaitable, or fire and forget).
Completion::Awaiter spawnStunFx(Component& scene, PositionComponent* fighter, int priority,
                                const QString& abilityId, const PaletteRef& palette,
                                double seconds = 2);
// The element's own hit at a point: the procedural impact of the six impact elements, else the
// element's strip; with a floor burst 120 wide, 40 below the point.
void spawnElementalImpact(Component& scene, const BattleAction& action, QPointF point,
                          PositionComponent* target, int floorPriority, int impactPriority,
                          QPointF outward);
// The animated strip of an element impact ("impact_nature" 14 frames, "impact_aether" 12) size
// by size on the point, fading at its end; null when its sheet is not registered.
PositionComponent* spawnElementImpactStrip(Component& scene, const QString& strip, QPointF point,
                                           int priority, double size = 390);

}  // namespace grivvet::fx
