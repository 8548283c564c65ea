/*
 * Keeps the participants, seed, rewards and score changes of one battle as plain data. Either side
 * may be partly absent, so check the optional members before use.
 */
#pragma once
// The server's stored row of one fought battle.

#include "protocol/json_fwd.h"
#include "protocol/nullable.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::protocol {

// Enough to declare the Nullable member; code that looks inside fighterA must include
// protocol/fighter.h.
struct Fighter;

struct BattleRecord {
  static constexpr const char* kClassName = "BattleRecord";

  std::optional<std::int64_t> id;
  DateTime timestamp;
  std::string simVersion;
  std::optional<std::int64_t> fighterAId;
  Nullable<Fighter> fighterA;
  // Text, while fighterAId is an integer, so winnerId, also text, cannot be compared with the two
  // in the same way.
  std::optional<std::string> fighterBId;
  std::optional<std::string> winnerId;
  std::optional<std::string> playerSnapshot;
  std::optional<std::string> opponentSnapshot;
  // A seed of 0 is an ordinary value here and does not mark a missing seed.
  std::int64_t seed{0};
  std::int64_t xpReward{0};
  std::int64_t goldReward{0};
  std::optional<std::vector<std::string>> rewardOptions;
  std::optional<std::string> chosenReward;
  std::optional<std::string> league;
  std::optional<std::int64_t> scoreDeltaA;
  std::optional<std::int64_t> scoreDeltaB;
  std::optional<std::int64_t> newScoreA;
  std::optional<std::int64_t> newScoreB;

  Json toJson() const;
  static BattleRecord fromJson(const Json& json);
};

}  // namespace grivvet::protocol
