#pragma once
// The sign-in module's answer to a device sign-in.

#include "protocol/json_fwd.h"
#include "protocol/nullable.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct SignInUserInfo;

struct AuthenticationResponse {
  static constexpr const char* kClassName = "grivvet_signin.AuthenticationResponse";

  bool success{false};
  std::optional<std::string> key;
  std::optional<std::int64_t> keyId;
  Nullable<SignInUserInfo> userInfo;
  std::optional<std::int64_t> failReason;  // a SignInFailReason index

  Json toJson() const;
  static AuthenticationResponse fromJson(const Json& json);
};

}  // namespace grivvet::protocol
