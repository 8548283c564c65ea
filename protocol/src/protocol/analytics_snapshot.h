/*
 * Pairs a time span with its statistics, which stay JSON text in statsJson and are not unpacked
 * into members here.
 */
#pragma once
// Statistics kept for one time bucket.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct AnalyticsSnapshot {
  static constexpr const char* kClassName = "AnalyticsSnapshot";

  std::optional<std::int64_t> id;
  std::string bucket;
  // Start and end are independent values; the type does not enforce their order.
  DateTime bucketStart;
  DateTime bucketEnd;
  std::string statsJson;
  DateTime createdAt;
  DateTime updatedAt;

  Json toJson() const;
  static AnalyticsSnapshot fromJson(const Json& json);
};

}  // namespace grivvet::protocol
