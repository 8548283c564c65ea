/*
 * Holds one account as plain data, with toJson and fromJson as its way to and from the wire.
 * Optional members keep an absent value apart from an empty one, so test them before use.
 */
#pragma once
// The server's player account; a missing id reads as a fresh random one.

#include "protocol/fighter.h"
#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::protocol {

struct Account {
  static constexpr const char* kClassName = "Account";

  // Decoding the same body without an id twice gives two accounts with different ids, so do not
  // match such accounts by id.
  Uuid id;
  std::optional<std::int64_t> userInfoId;
  std::optional<std::string> email;
  std::optional<std::string> deviceIdentifier;
  std::optional<std::vector<std::string>> unlockedSpecies;
  std::optional<std::string> lastIp;
  std::optional<DateTime> lastLoginAt;
  std::optional<std::string> userAgent;
  std::optional<std::string> fingerprint;
  bool isAdmin{false};
  std::optional<DateTime> combineTutorialSeenAt;
  std::optional<std::vector<Fighter>> fighters;

  Json toJson() const;
  static Account fromJson(const Json& json);
};

}  // namespace grivvet::protocol
