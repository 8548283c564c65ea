/*
 * Holds one challenge as plain data with JSON conversion both ways; the nested fighter sits in a
 * Nullable, so a forward declaration of Fighter is enough.
 */
#pragma once
// A shareable challenge as the server records it.

#include "protocol/json_fwd.h"
#include "protocol/nullable.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct Fighter;

struct FightMeChallenge {
  static constexpr const char* kClassName = "FightMeChallenge";

  // Having no id is distinct from id 0.
  std::optional<std::int64_t> id;
  std::string code;
  std::int64_t fighterId{0};
  Nullable<Fighter> fighter;
  Uuid referrerAccountId;
  std::int64_t timesAccepted{0};
  bool isActive{false};
  DateTime createdAt;
  // Empty when the record carries no expiry time.
  std::optional<DateTime> expiresAt;

  Json toJson() const;
  static FightMeChallenge fromJson(const Json& json);
};

}  // namespace grivvet::protocol
