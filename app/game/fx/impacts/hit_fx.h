#pragma once
// Hit reactions the scene starts on a fighter: the damage and block impacts, the barrier's
// reaction to a blocked hit, the damage blink's glow, and amounts that arrive in shares.

#include <QColor>
#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <optional>
#include <vector>

namespace grivvet::game {

class BattleGame;
class FighterComponent;

void triggerBarrierBlockFor(BattleGame& scene, FighterComponent* fighter);

// The glow colour a damage blink uses for a hit of the element: the bleed glow, else none.
std::optional<QColor> damageBlinkGlow(const QString& element);

// Splits total over `count` arrivals (integer division, the first `total mod count` carry one
// more) and calls onArrival(index, share) one after another, `gap` seconds of game time apart.
std::vector<int> splitShares(int total, int count);
void spawnSharesOverTime(BattleGame& scene, int total, int count, double gap,
                         std::function<void(int index, int share)> onArrival);

}  // namespace grivvet::game

// One-shot hit reactions of the ability playback: stun orbs, the element's own impact and the
// plain elemental hit effect.

#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include "engine/completion.h"

#include "fx/ability/ability_palette.h"
#include "simulation/battle_action.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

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

// --- Caster floor fire (least form for the fire family until the hit effects provide it) -----
#include "canvas/color_filter.h"

namespace grivvet {
class Game;
}
namespace grivvet::game {
// The floor fire under a caster; quiet until its owner builds it.
inline void spawnCasterFloorFire(Game* game, PositionComponent* caster,
                                 std::optional<ColorFilter> spriteTint,
                                 const fx::AbilityPalette* palette) {
  (void)game;
  (void)caster;
  (void)spriteTint;
  (void)palette;
}
}  // namespace grivvet::game
