/*
 * Plain data for one history row, seen from the fighter's side, with JSON conversion both ways.
 */
#pragma once
// One row of a fighter's battle history.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct MatchHistoryEntry {
  static constexpr const char* kClassName = "MatchHistoryEntry";

  std::string opponentName;
  std::string opponentId;
  std::optional<std::string> opponentSpecies;
  std::optional<std::int64_t> opponentLevel;
  // Free text at this level; the struct does not limit its values.
  std::string result;
  std::optional<std::string> league;
  std::optional<std::int64_t> scoreDelta;
  DateTime timestamp;
  std::int64_t goldReward{0};
  // Starts at 0 and has no empty state, unlike the optional league and scoreDelta.
  std::int64_t battleRecordId{0};
  std::optional<std::string> opponentCountryCode;

  Json toJson() const;
  static MatchHistoryEntry fromJson(const Json& json);
};

}  // namespace grivvet::protocol
