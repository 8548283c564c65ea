#pragma once
// BattleOutcome: a fought battle as the game server returns it: the seed, the simulated result
// and the rewards.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/reward_option.h"
#include "simulation/battle_result.h"

namespace grivvet {

struct BattleOutcome {
  int64_t seed = 0;
  std::optional<BattleResult> result{};
  int64_t xpReward = 0;
  int64_t goldReward = 0;
  std::vector<RewardOption> itemRewards{};
  bool isVictory = false;
  std::string playerId{};
  std::string enemyId{};
  int64_t scoreDelta = 0;
  std::string league = "Rookie";
  bool isTimeout = false;

  nlohmann::ordered_json toJson() const;
  // Throws DecodeError on a missing required key or a value of another JSON type.
  static BattleOutcome fromJson(const nlohmann::ordered_json& json);
};

}  // namespace grivvet
