/*
 * Converts a finished battle to and from JSON, handing each log entry to BattleLog and keeping the
 * entries in order. One malformed entry makes the whole decode throw.
 */
#include "simulation/battle_result.h"

#include <nlohmann/json.hpp>

#include "models/json_read.h"

namespace grivvet {

nlohmann::ordered_json BattleResult::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["winnerId"] = winnerId;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const BattleLog& log : logs) list.push_back(log.toJson());
  j["logs"] = std::move(list);
  // Written for readers of the JSON; fromJson ignores it and takes the count from the list itself.
  j["logCount"] = logs.size();
  j["isTimeout"] = isTimeout;
  j["maxTurns"] = maxTurns;
  return j;
}

BattleResult BattleResult::fromJson(const nlohmann::ordered_json& j) {
  json_read::requireObject(j, "BattleResult");
  BattleResult result;
  result.winnerId = json_read::requiredString(j, "winnerId");
  // Without "logs" the result has no entries; a missing "maxTurns" below becomes 99.
  if (const auto* logs = json_read::find(j, "logs")) {
    if (!logs->is_array()) throw DecodeError("type error: \"logs\" must be a list");
    result.logs.reserve(logs->size());
    for (const auto& entry : *logs) result.logs.push_back(BattleLog::fromJson(entry));
  }
  result.isTimeout = json_read::optionalBool(j, "isTimeout").value_or(false);
  result.maxTurns = json_read::optionalInt(j, "maxTurns").value_or(99);
  return result;
}

}  // namespace grivvet
