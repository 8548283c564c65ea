#pragma once
// GameState: everything several screens share about the player's fighters, as one immutable
// record. Only the GameController replaces it; a change always builds a new record.

#include "models/battle_outcome.h"
#include "models/reward_animation_data.h"
#include "simulation/fighter.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::app {

struct GameState {
  std::vector<Fighter> roster;
  std::optional<Fighter> activeFighter;
  std::optional<Fighter> currentOpponent;
  bool isFirstRun = true;
  std::optional<BattleOutcome> pendingOutcome;
  std::optional<RewardAnimationData> pendingRewardData;
  std::optional<std::string> lastErrorMessage;
  std::map<std::string, std::int64_t> offlineBattleCounts;  // only fighters with at least one
  bool isResyncing = false;

  // Absent fields keep their value (so these cannot be set back to none here); the three flags
  // clear the pending outcome, the pending reward record and the error message whatever else is
  // passed.
  struct Changes {
    std::optional<std::vector<Fighter>> roster{};
    std::optional<Fighter> activeFighter{};
    std::optional<Fighter> currentOpponent{};
    std::optional<bool> isFirstRun{};
    std::optional<BattleOutcome> pendingOutcome{};
    std::optional<RewardAnimationData> pendingRewardData{};
    std::optional<std::string> lastErrorMessage{};
    std::optional<std::map<std::string, std::int64_t>> offlineBattleCounts{};
    std::optional<bool> isResyncing{};
    bool clearPendingOutcome = false;
    bool clearErrorMessage = false;
    bool clearPendingRewardData = false;
  };
  GameState copyWith(Changes changes) const;

  std::int64_t offlineBattleCountFor(const std::string& fighterId) const;
  // The sum of the counts of every fighter but the active one (all of them without one).
  std::int64_t otherFightersOfflineBattleCount() const;
};

// Whether the HUD shows the current battle log line; in memory only, off at every start.
struct BattleSettingsState {
  bool showBattleLog = false;
  BattleSettingsState copyWith(bool newShowBattleLog) const { return {newShowBattleLog}; }
};

}  // namespace grivvet::app
