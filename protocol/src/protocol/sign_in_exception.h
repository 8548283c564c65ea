#pragma once
// The sign-in module's exception record: a server may send it as the body of a refused call, and
// the client raises it as AuthException.

#include "protocol/json_fwd.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct SignInException {
  static constexpr const char* kClassName = "grivvet_signin.SignInException";

  std::int64_t reason{0};  // a SignInFailReason index
  std::optional<std::string> message;

  Json toJson() const;
  static SignInException fromJson(const Json& json);
};

}  // namespace grivvet::protocol
