/*
 * Turns the battle log, fed in entry by entry, into a layer count per fighter. A cast marks the
 * opponent; later entries by a marked fighter raise the count at most once per turn, and the
 * queries read the same maps.
 */
#include "overgrowth_tracker.h"

#include <algorithm>

#include "simulation/battle_action.h"

namespace grivvet::game {

bool OvergrowthTracker::onLog(const BattleLog& log, const std::string& p1Id,
                              const std::string& p2Id) {
  if (log.success && !log.isCooldownSkip) {
    const auto ability = BattleAction::findByName(log.actionName);
    if (ability && ability->id == "heartwood_rite") {
      const std::string& target = log.fighterId == p1Id ? p2Id : p1Id;
      // A repeated cast on the same target keeps the first turn and the layers gathered so far.
      if (!castTurn_.count(target)) {
        castTurn_[target] = log.turn;
        lastCountedTurn_[target] = log.turn;
        layers_[target] = 0;
      }
      return true;
    }
  }
  const std::string fighter = log.fighterId.str();
  auto cast = castTurn_.find(fighter);
  if (cast == castTurn_.end() || cast->second >= log.turn || lastCountedTurn_[fighter] == log.turn)
    return false;
  lastCountedTurn_[fighter] = log.turn;
  ++layers_[fighter];
  return false;
}

int OvergrowthTracker::layersOn(const std::string& fighterId) const {
  if (!castTurn_.count(fighterId)) return 0;
  auto it = layers_.find(fighterId);
  // Cast in turn 3 reports 1, acting in turn 4 still 1, in turn 5 it reports 2.
  return std::max(1, it == layers_.end() ? 1 : it->second);
}

int OvergrowthTracker::maxLayers() const {
  int best = 0;
  for (const auto& [id, turn] : castTurn_) best = std::max(best, layersOn(id));
  return best;
}

}  // namespace grivvet::game
