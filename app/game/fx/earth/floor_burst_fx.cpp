#include "fx/earth/floor_burst_fx.h"

#include "engine/position_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

fx::TimelinePlayer* spawnFloorBurst(Component& scene, const QString& element,
                                    const FloorBurstOptions& options) {
  const std::string id = "floor_" + element.toStdString() + "_timeline";
  if (!fx::FxTimelineStore::of(id)) return nullptr;
  fx::SpawnFxOptions spawn;
  spawn.host = options.host;
  spawn.feet = options.feet;
  spawn.width = options.width;
  spawn.seconds = options.seconds;
  spawn.priorityRel = options.priority;
  return fx::spawnFxTimeline(&scene, id, spawn);
}

QString floorElementFor(const BattleAction& action) {
  if (action.id == "bat_dive" || action.id == "moth_siphon") return QStringLiteral("nature");
  return QString::fromStdString(fx::ability::paletteFor(action)->name);
}

}  // namespace grivvet::game
