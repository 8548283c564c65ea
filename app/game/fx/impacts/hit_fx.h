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
// more).
std::vector<int> splitShares(int total, int count);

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

// --- Reactions on a fighter: caster floor fire, fire charge flash, HP-bar stream, vine burst --
#include <QRectF>

#include "canvas/color_filter.h"

namespace grivvet::game {
struct ThemePieces;
// "floor_fire_video_timeline" under a caster's feet, its sparks sorted against the caster.
void spawnCasterFloorFire(Component* parent, PositionComponent* caster,
                          std::optional<ColorFilter> spriteTint = std::nullopt,
                          const fx::AbilityPalette* palette = nullptr);
// The fire charge at a fighter's feet with its vortex and floor fire; completes after 0.5 s.
Completion::Awaiter spawnFlameFlash(Component& scene, PositionComponent* fighter);
// Eight motes (or kit pieces) from the fighter to the left (toLeft) or right health bar; 400 above
// the fighter outside a battle scene. Completes after 0.9 s.
Completion::Awaiter spawnHpBarStream(Component* scene, PositionComponent* fighter, bool toLeft,
                                     const ThemePieces* pieces = nullptr);
// Where the HP-bar stream aims: 160 inside the bar's edge of the visible rectangle, 70 below its
// top.
QPointF hpBarStreamTarget(const QRectF& visible, bool toLeft);
// A nature floor burst, four vines growing from the floor round the fighter and rising pieces.
void spawnVineBurst(Component& scene, PositionComponent* fighter);
}  // namespace grivvet::game
