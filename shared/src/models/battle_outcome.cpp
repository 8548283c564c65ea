/*
 * Converts a fought battle to JSON and back. Writing emits the fields in a fixed order; reading
 * checks them one by one and throws at the first that does not fit, so a caller gets a complete
 * outcome or an exception. The nested result and rewards are handled by their own toJson and
 * fromJson.
 */
#include "models/battle_outcome.h"

#include <nlohmann/json.hpp>

#include "models/json_read.h"

namespace grivvet {

nlohmann::ordered_json BattleOutcome::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["seed"] = seed;
  // Without a result the key is still written, with the value null.
  j["result"] = result ? result->toJson() : nlohmann::ordered_json();
  j["xpReward"] = xpReward;
  j["goldReward"] = goldReward;
  // Starts as an explicit array so that no rewards gives [] and not null, which fromJson would
  // reject.
  nlohmann::ordered_json rewards = nlohmann::ordered_json::array();
  for (const RewardOption& option : itemRewards) rewards.push_back(option.toJson());
  j["itemRewards"] = std::move(rewards);
  j["isVictory"] = isVictory;
  j["playerId"] = playerId;
  j["enemyId"] = enemyId;
  j["scoreDelta"] = scoreDelta;
  j["league"] = league;
  j["isTimeout"] = isTimeout;
  return j;
}

BattleOutcome BattleOutcome::fromJson(const nlohmann::ordered_json& j) {
  json_read::requireObject(j, "BattleOutcome");
  BattleOutcome outcome;
  outcome.seed = json_read::requiredInt(j, "seed");
  if (const auto* result = json_read::find(j, "result")) {
    if (!result->is_object()) throw DecodeError("type error: \"result\" must be a map");
    outcome.result = BattleResult::fromJson(*result);
  }
  outcome.xpReward = json_read::requiredInt(j, "xpReward");
  outcome.goldReward = json_read::requiredInt(j, "goldReward");
  const auto* rewards = json_read::find(j, "itemRewards");
  if (!rewards) throw DecodeError("type error: \"itemRewards\" is required");
  if (!rewards->is_array()) throw DecodeError("type error: \"itemRewards\" must be a list");
  for (const auto& option : *rewards) outcome.itemRewards.push_back(RewardOption::fromJson(option));
  // A missing flag is an error, as a default of false would turn an incomplete record into a
  // defeat.
  const auto victory = json_read::optionalBool(j, "isVictory");
  if (!victory) throw DecodeError("type error: \"isVictory\" is required");
  outcome.isVictory = *victory;
  outcome.playerId = json_read::requiredString(j, "playerId");
  outcome.enemyId = json_read::requiredString(j, "enemyId");
  // The last three fields may be absent; their fallbacks repeat the member defaults in the struct,
  // so change both together.
  outcome.scoreDelta = json_read::optionalInt(j, "scoreDelta").value_or(0);
  outcome.league = json_read::optionalString(j, "league").value_or("Rookie");
  outcome.isTimeout = json_read::optionalBool(j, "isTimeout").value_or(false);
  return outcome;
}

}  // namespace grivvet
