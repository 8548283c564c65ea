#pragma once
// Counts the layers of "heartwood_rite" overgrowth per fighter: a successful cast overgrows the
// caster's opponent; each later turn in which that fighter acts adds one layer (one per turn).

#include <map>
#include <string>

#include "simulation/battle_log.h"

namespace grivvet::game {

class OvergrowthTracker {
 public:
  // True for an entry that is a heartwood cast.
  bool onLog(const BattleLog& log, const std::string& p1Id, const std::string& p2Id);
  int layersOn(const std::string& fighterId) const;
  int maxLayers() const;
  bool isOvergrown(const std::string& fighterId) const { return castTurn_.count(fighterId) > 0; }

 private:
  std::map<std::string, long long> castTurn_;
  std::map<std::string, long long> lastCountedTurn_;
  std::map<std::string, int> layers_;
};

}  // namespace grivvet::game
