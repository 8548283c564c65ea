/*
 * Plain record of an audit entry, converted to and from JSON by its two methods.
 */
#pragma once
// One logged change of a fighter.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct FighterAuditLog {
  static constexpr const char* kClassName = "FighterAuditLog";

  // Empty, rather than 0, when the entry carries no id.
  std::optional<std::int64_t> id;
  std::int64_t fighterId{0};
  std::string fighterUuid;
  std::string action;
  std::optional<std::string> details;
  std::string source;
  DateTime timestamp;

  Json toJson() const;
  static FighterAuditLog fromJson(const Json& json);
};

}  // namespace grivvet::protocol
