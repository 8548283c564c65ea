#include "fx/earth/punch_launch_fx.h"

#include <algorithm>
#include <cmath>

#include "fx/earth/dirt_particles.h"
#include "fx/nature/vine_lash_fx.h"

namespace grivvet::game {

QPointF punchFlightAt(QPointF from, QPointF to, double time) {
  return from + (to - from) * std::clamp(time / 0.4, 0.0, 1.0);
}

QPointF punchHoverAt(QPointF point, double c, double facing, double texel) {
  constexpr double kPi = 3.14159265358979323846;
  return {point.x() + facing * std::sin(2 * kPi * c) * 8 * texel,
          point.y() - std::sin(kPi * c) * 5 * texel};
}

QPointF punchFistPoint(const PositionComponent* caster) {
  const double facing = fighterFacesLeft(caster) ? -1 : 1;
  const QPointF feet = fighterFloorPoint(caster);
  return {feet.x() + facing * caster->width() * 0.32, feet.y() - caster->height() * 0.5};
}

void spawnPunchDirt(Component& game, PositionComponent* caster, QPointF point, double direction) {
  if (!caster) return;
  DirtBurstOptions o;
  if (direction != 0) o.direction = direction;
  o.floorY = fighterFloorY(caster);
  spawnDirtBurst(game, point, 6, caster->priority() + 1, {}, caster->width(), 0.8, o);
}

}  // namespace grivvet::game
