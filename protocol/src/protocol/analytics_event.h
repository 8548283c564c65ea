/*
 * Carries one event between code and JSON. The data member is a plain string, so whatever format
 * its content has is not checked by this type.
 */
#pragma once
// One analytics event as the client sends it.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct AnalyticsEvent {
  static constexpr const char* kClassName = "AnalyticsEvent";

  // Empty means no id at all, which differs from an id of 0.
  std::optional<std::int64_t> id;
  std::string eventType;
  std::optional<std::int64_t> userInfoId;
  std::optional<std::int64_t> fighterId;
  std::string data;
  DateTime timestamp;

  Json toJson() const;
  static AnalyticsEvent fromJson(const Json& json);
};

}  // namespace grivvet::protocol
