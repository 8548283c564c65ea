/*
 * Plain data for one offline battle, its rewards and whether they were claimed, with JSON
 * conversion both ways.
 */
#pragma once
// One battle fought against a fighter while its player was away.

#include "protocol/json_fwd.h"
#include "protocol/nullable.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::protocol {

// Enough for the Nullable member below; code that fills it or looks inside needs fighter.h.
struct Fighter;

struct OfflineBattleResult {
  static constexpr const char* kClassName = "OfflineBattleResult";

  std::optional<std::int64_t> id;
  std::int64_t fighterId{0};
  Nullable<Fighter> fighter;
  std::string opponentName;
  std::string opponentSpecies;
  std::int64_t opponentLevel{0};
  bool isVictory{false};
  std::int64_t goldReward{0};
  std::int64_t xpReward{0};
  // A new record starts unclaimed.
  bool claimed{false};
  DateTime createdAt;
  // Empty when no battle record is named, so 0 need not stand for that.
  std::optional<std::int64_t> battleRecordId;
  std::optional<std::vector<std::string>> rewardOptions;

  Json toJson() const;
  static OfflineBattleResult fromJson(const Json& json);
};

}  // namespace grivvet::protocol
