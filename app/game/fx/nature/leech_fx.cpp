#include "fx/nature/leech_fx.h"

#include "engine/game.h"
#include "fx/ability/ability_palette.h"
#include "fx/floor_pin.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/timeline/timeline_player.h"
#include "simulation/battle_action.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {

namespace {

Game* gameOf(Component& c) {
  if (auto* g = dynamic_cast<Game*>(&c)) return g;
  return c.findGame();
}

}  // namespace

fx::TimelinePlayer* spawnLeechFloorPuff(Component& game, PositionComponent* fighter) {
  if (!fighter) return nullptr;
  fx::SpawnFxOptions o;
  o.host = fighter;
  o.width = fighter->width();
  auto* puff = fx::spawnFxTimeline(&game, "leech_floor_timeline", o);
  if (!puff) return nullptr;
  puff->detachFromHost();
  fx::pinToFloor(gameOf(game), puff, fighter->position().value());
  return puff;
}

fx::TimelinePlayer* spawnLeechTick(Component& game, PositionComponent* fighter) {
  if (!fighter) return nullptr;
  spawnLeechFloorPuff(game, fighter);
  fx::SpawnFxOptions o;
  o.host = fighter;
  o.width = fighter->width();
  return fx::spawnFxTimeline(&game, "leech_tick_timeline", o);
}

void spawnLeechTickFor(Component& game, PositionComponent* fighter, const QString& statusName) {
  if (fx::ability::elementForStatusName(statusName.toStdString()) == "bleed" &&
      statusName != kLeechBiteDotName())
    spawnLeechTick(game, fighter);
}

const QString& kLeechBiteDotName() {
  static const QString name = [] {
    if (auto a = BattleAction::getById("wolf_bite"))
      for (const auto& e : a->targetEffects)
        if (e && e->is<DoTEffect>()) return QString::fromStdString(e->name);
    return QString();
  }();
  return name;
}

}  // namespace grivvet::game
