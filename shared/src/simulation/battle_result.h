#pragma once
// BattleResult: what the battle engine returns: the winner, every log entry in battle order,
// whether the turn limit ended the battle, and that limit.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/battle_log.h"

namespace grivvet {

struct BattleResult {
  std::string winnerId{};
  std::vector<BattleLog> logs{};
  bool isTimeout = false;
  int64_t maxTurns = 99;

  bool operator==(const BattleResult&) const = default;

  // "winnerId", "logs", "logCount", "isTimeout", "maxTurns".
  nlohmann::ordered_json toJson() const;
  // "logCount" is not read; one bad entry fails the whole read.
  static BattleResult fromJson(const nlohmann::ordered_json& json);
};

}  // namespace grivvet
