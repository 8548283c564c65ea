/*
 * Describes one player with contact, activity and battle figures, most of them optional because
 * they may be absent.
 */
#pragma once
// A player as the analytics see it.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct AnalyticsUserInfo {
  static constexpr const char* kClassName = "AnalyticsUserInfo";

  // Starts at 0 and is not optional, so a record built in code needs its id set explicitly.
  std::int64_t id{0};
  std::optional<std::string> email;
  std::optional<std::string> userName;
  std::optional<std::string> userIdentifier;
  DateTime created;
  std::optional<DateTime> lastActive;
  bool isRegistered{false};
  std::optional<std::int64_t> fighterCount;
  std::optional<std::int64_t> totalBattles;
  std::optional<std::int64_t> totalWins;
  std::optional<std::string> lastIp;
  std::optional<std::string> countryCode;
  // Kept as a string and not as the Uuid type, so this member does not enforce the format.
  std::optional<std::string> fighterUuid;

  Json toJson() const;
  static AnalyticsUserInfo fromJson(const Json& json);
};

}  // namespace grivvet::protocol
