/*
 * Plays a stored timeline on the target at the target's width; a null target or a scene that is
 * not a Component spawns nothing.
 */
#include "fx/earth/shell_crack_fx.h"

#include "engine/position_component.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"

namespace grivvet::fx {

void spawnShellCrack(FxHost& scene, PositionComponent* target, bool casterIsLeft) {
  auto* game = dynamic_cast<Component*>(&scene);
  if (!game || !target) return;
  SpawnFxOptions o;
  o.host = target;
  o.mirrored = !casterIsLeft;
  o.width = target->width();
  spawnFxTimeline(game, "shell_crack_timeline", o);
}

}  // namespace grivvet::fx
