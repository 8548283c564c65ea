/*
 * Plain data of one sign-in, with the account as a Uuid and JSON conversion both ways.
 */
#pragma once
// One sign-in of a device.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct LoginEvent {
  static constexpr const char* kClassName = "LoginEvent";

  std::optional<std::int64_t> id;
  Uuid accountId;
  std::string deviceId;
  // This and the next two texts may each be absent, which differs from being empty.
  std::optional<std::string> ip;
  std::optional<std::string> userAgent;
  std::optional<std::string> fingerprint;
  std::string method;
  DateTime timestamp;

  Json toJson() const;
  static LoginEvent fromJson(const Json& json);
};

}  // namespace grivvet::protocol
