#pragma once
// Answer to a battle start or chest purchase: the outcome and the enemy as JSON texts of the shared
// types.

#include "protocol/json_fwd.h"

#include <cstdint>
#include <string>

namespace grivvet::protocol {

struct BattleResponse {
  static constexpr const char* kClassName = "BattleResponse";

  std::string outcomeJson;
  std::string enemyJson;

  Json toJson() const;
  static BattleResponse fromJson(const Json& json);
};

}  // namespace grivvet::protocol
