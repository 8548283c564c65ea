#pragma once
// Reactions on a fighter: caster floor fire, fire charge flash, HP-bar stream, vine burst.

#include <QPointF>
#include <QRectF>

#include <optional>

#include "canvas/color_filter.h"
#include "engine/completion.h"
#include "engine/position_component.h"
#include "fx/ability_palette.h"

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
