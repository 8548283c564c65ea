/*
 * Groups referral counters with two lists of nested records, held by value, which is why the
 * headers of both element types are included in full.
 */
#pragma once
// A player's referral figures with recruits and claimable rewards.

#include "protocol/claimable_reward.h"
#include "protocol/json_fwd.h"
#include "protocol/recruit_summary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace grivvet::protocol {

struct ReferralStats {
  static constexpr const char* kClassName = "ReferralStats";

  std::int64_t totalRecruits{0};
  std::int64_t tier1Recruits{0};
  std::int64_t tier2Recruits{0};
  std::int64_t totalChestProgress{0};
  std::int64_t bronzeChestProgress{0};
  std::int64_t silverChestProgress{0};
  std::int64_t bronzeChestsEarned{0};
  std::int64_t silverChestsEarned{0};
  std::int64_t chestsEarned{0};
  // Taken from the wire as sent, not computed from claimableRewards, so the number and the list's
  // size can differ.
  std::int64_t unclaimedRewards{0};
  std::vector<RecruitSummary> recruits;
  std::vector<ClaimableReward> claimableRewards;

  Json toJson() const;
  static ReferralStats fromJson(const Json& json);
};

}  // namespace grivvet::protocol
