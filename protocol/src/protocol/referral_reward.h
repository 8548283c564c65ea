/*
 * Describes a reward whose tracking record travels as an id and, optionally, as the whole nested
 * object.
 */
#pragma once
// One milestone reward of a referral.

#include "protocol/json_fwd.h"
#include "protocol/nullable.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct ReferralTracking;

struct ReferralReward {
  static constexpr const char* kClassName = "ReferralReward";

  std::optional<std::int64_t> id;
  // Required on the wire even when referralTracking is present; reading does not compare the two
  // ids.
  std::int64_t referralTrackingId{0};
  Nullable<ReferralTracking> referralTracking;
  std::string milestoneType;
  std::int64_t chestProgress{0};
  std::int64_t goldReward{0};
  bool claimed{false};
  std::optional<DateTime> claimedAt;
  DateTime createdAt;

  Json toJson() const;
  static ReferralReward fromJson(const Json& json);
};

}  // namespace grivvet::protocol
