#include "fx/earth/floor_burst_fx.h"

#include "fx/ability/ability_palette.h"
#include "simulation/battle_action.h"

namespace grivvet::fx {

std::string floorElementFor(const BattleAction& ability) {
  if (ability.id == "bat_dive" || ability.id == "moth_siphon") return "nature";
  return ability::paletteFor(ability)->name;
}

TimelinePlayer* spawnFloorBurst(FxHost&, const std::string&, const FloorBurstOptions&) {
  return nullptr;
}

}  // namespace grivvet::fx
