/*
 * Works out points for something that hovers at or flies from a fist, and throws up a little dirt
 * at floor level; the point functions keep no state.
 */
#include "fx/earth/punch_launch_fx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/earth/dirt_particles.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

QPointF punchFlightAt(QPointF from, QPointF to, double t) {
  return from + (to - from) * std::clamp(t / 0.4, 0.0, 1.0);
}

// At t = 0.25 and scale 1 the point is 8 towards dir and about 3.5 up. Between t = 1 and 2 the
// second sine is negative, so it dips below the start.
QPointF punchHoverAt(QPointF at, double t, double dir, double scale) {
  constexpr double pi = std::numbers::pi;
  return {at.x() + dir * std::sin(2 * pi * t) * 8 * scale, at.y() - std::sin(pi * t) * 5 * scale};
}

QPointF punchFistPoint(const PositionComponent* fighter) {
  return fighter->position().value() + fx::TimelinePlayer::anchorOffset("front", fighter);
}

std::vector<fx::PieceParticle*> spawnPunchDirt(Component& game, PositionComponent* fighter,
                                               QPointF at, double direction) {
  if (!fighter) return {};
  DirtBurstOptions o;
  o.direction = direction;
  o.floorY = fighterFloorPoint(fighter).y();
  std::vector<PositionComponent*> one{fighter};
  return spawnDirtBurst(
      game, at, 5, fighter->priority() + 1,
      [one](QPointF p) -> std::optional<int> { return vineDebrisPriority(one, p); },
      fighter->width(), 0.6, o);
}

}  // namespace grivvet::game
