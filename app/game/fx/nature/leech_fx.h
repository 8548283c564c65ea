#pragma once
// The leech: its per-turn tick on the drained fighter and the floor puff under it.

#include <QString>
#include "qt_keywords.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet
namespace grivvet::fx {
class TimelinePlayer;
}

namespace grivvet::game {

// A floor puff and the tick timeline on the fighter; null without the tick timeline.
fx::TimelinePlayer* spawnLeechTick(Component& game, PositionComponent* fighter);
// The puff stays on the floor where the fighter stood; null without its timeline.
fx::TimelinePlayer* spawnLeechFloorPuff(Component& game, PositionComponent* fighter);
// The leech tick a status tick of that name starts on the drained fighter: one for every bleed
// status except the leech bite's own damage over time.
void spawnLeechTickFor(Component& game, PositionComponent* fighter, const QString& statusName);
// The first damage-over-time name among the target effects of "wolf_bite" (read once).
const QString& kLeechBiteDotName();

}  // namespace grivvet::game
