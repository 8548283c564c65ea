#pragma once
// One row of a league leaderboard.

#include "protocol/json_fwd.h"
#include "protocol/species.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct LeaderboardEntry {
  static constexpr const char* kClassName = "LeaderboardEntry";

  std::string name;
  std::string fighterId;
  std::string league;
  Species species{Species::bear};
  std::int64_t score{0};
  std::int64_t wins{0};
  std::int64_t losses{0};
  std::int64_t rank{0};
  std::int64_t level{0};
  std::optional<std::string> countryCode;
  std::optional<DateTime> lastActive;
  std::optional<std::int64_t> completionPercent;
  std::optional<std::int64_t> rankDirection;
  std::optional<std::int64_t> previousRank;

  // Equal in every field but the rank: the board renumbers rows and animates a rise.
  LeaderboardEntry copyWith(std::int64_t newRank) const;

  Json toJson() const;
  static LeaderboardEntry fromJson(const Json& json);
};

}  // namespace grivvet::protocol
