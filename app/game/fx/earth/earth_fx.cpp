#include "fx/earth/earth_fx.h"

#include "battle_game.h"
#include "fx/fx_timeline_spawn.h"

namespace grivvet::game {

void spawnPunchDirt(BattleGame&, FighterComponent*, QPointF, double) {}

void spawnFloorBurst(BattleGame& scene, const QString& element, const FloorBurstOptions& options) {
  fx::SpawnFxOptions o;
  o.feet = options.feet;
  o.host = options.host;
  o.seconds = options.seconds;
  o.width = options.width;
  if (options.priority) o.priorityRel = *options.priority;
  fx::spawnFxTimeline(&scene, "floor_" + element.toStdString() + "_timeline", o);
}

}  // namespace grivvet::game
