/*
 * Links two fighters, each given by id and by a nested record that may be empty.
 */
#pragma once
// A friendship between two server fighters.

#include "protocol/json_fwd.h"
#include "protocol/nullable.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

// Including fighter.h instead would be circular, since that header includes this one.
struct Fighter;

struct Friendship {
  static constexpr const char* kClassName = "Friendship";

  std::optional<std::int64_t> id;
  std::int64_t fighterAId{0};
  Nullable<Fighter> fighterA;
  std::int64_t fighterBId{0};
  Nullable<Fighter> fighterB;
  std::string status;
  DateTime createdAt;

  Json toJson() const;
  static Friendship fromJson(const Json& json);
};

}  // namespace grivvet::protocol
