#pragma once
// Full record of one battle: both fighters as they entered it, the seed and the rewards.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct MatchRecord {
  static constexpr const char* kClassName = "MatchRecord";

  std::string playerSnapshot;
  std::string opponentSnapshot;
  std::int64_t seed{0};
  DateTime timestamp;
  std::int64_t goldReward{0};
  std::int64_t xpReward{0};
  std::string result;
  std::optional<std::string> league;
  std::optional<std::int64_t> scoreDelta;
  std::string opponentId;
  std::string opponentName;
  std::optional<std::string> opponentSpecies;
  std::optional<std::int64_t> opponentLevel;
  std::optional<std::string> simVersion;

  Json toJson() const;
  static MatchRecord fromJson(const Json& json);
};

}  // namespace grivvet::protocol
