#pragma once
// The result kept for one idempotency key of a battle start.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct BattleIdempotency {
  static constexpr const char* kClassName = "BattleIdempotency";

  std::optional<std::int64_t> id;
  std::string idempotencyKey;
  std::string resultJson;
  std::string fighterId;
  DateTime created;

  Json toJson() const;
  static BattleIdempotency fromJson(const Json& json);
};

}  // namespace grivvet::protocol
