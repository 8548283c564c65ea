#pragma once
// Answer to a fighter edit: the server's copy of the fighter, or the reason it refused.

#include "protocol/json_fwd.h"
#include "protocol/nullable.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct Fighter;

struct FighterUpdateResponse {
  static constexpr const char* kClassName = "FighterUpdateResponse";

  Nullable<Fighter> fighter;
  bool success{false};
  std::optional<std::string> error;

  Json toJson() const;
  static FighterUpdateResponse fromJson(const Json& json);
};

}  // namespace grivvet::protocol
