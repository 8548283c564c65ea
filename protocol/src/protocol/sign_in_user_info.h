/*
 * Declares the user record that the status call returns and that SessionManager holds in memory
 * and writes, encoded, to the secret store.
 */
#pragma once
// The sign-in module's user record: the signed-in user of a session.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grivvet::protocol {

struct SignInUserInfo {
  static constexpr const char* kClassName = "grivvet_signin.UserInfo";

  // Empty means that no value is known, which differs from an id of 0.
  std::optional<std::int64_t> id;
  std::string userIdentifier;
  std::optional<std::string> userName;
  std::optional<std::string> fullName;
  std::optional<std::string> email;
  DateTime created;
  std::optional<std::string> imageUrl;
  std::vector<std::string> scopeNames;
  bool blocked{false};

  Json toJson() const;
  static SignInUserInfo fromJson(const Json& json);
};

}  // namespace grivvet::protocol
