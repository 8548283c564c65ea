/*
 * Describes a friend's fighter as plain values, with JSON conversion both ways.
 */
#pragma once
// One friend of a fighter.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct FriendEntry {
  static constexpr const char* kClassName = "FriendEntry";

  std::string name;
  std::string fighterId;
  std::optional<std::string> fighterSpecies;
  std::optional<std::int64_t> fighterLevel;
  // An empty count is not a count of 0: wins 0 says that there were none, no value says that the
  // number was not given.
  std::optional<std::int64_t> wins;
  std::optional<std::int64_t> losses;
  std::optional<std::int64_t> score;
  bool isOnline{false};
  std::optional<DateTime> lastSeen;
  std::optional<std::string> countryCode;

  Json toJson() const;
  static FriendEntry fromJson(const Json& json);
};

}  // namespace grivvet::protocol
