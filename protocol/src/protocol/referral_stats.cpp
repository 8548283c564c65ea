/*
 * Converts ReferralStats and its nested lists to and from JSON through one field list. Each list
 * element is itself converted as a record.
 */
#include "protocol/referral_stats.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void referralStatsFields(R& r, V& v) {
  v("totalRecruits", r.totalRecruits);
  v("tier1Recruits", r.tier1Recruits);
  v("tier2Recruits", r.tier2Recruits);
  v("totalChestProgress", r.totalChestProgress);
  v("bronzeChestProgress", r.bronzeChestProgress);
  v("silverChestProgress", r.silverChestProgress);
  v("bronzeChestsEarned", r.bronzeChestsEarned);
  v("silverChestsEarned", r.silverChestsEarned);
  v("chestsEarned", r.chestsEarned);
  v("unclaimedRewards", r.unclaimedRewards);
  // A player with no recruits needs an empty array here: a missing key or null throws TypeError,
  // since only optional fields may be absent. The same holds for claimableRewards.
  v("recruits", r.recruits);
  v("claimableRewards", r.claimableRewards);
}

}  // namespace

Json ReferralStats::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { referralStatsFields(r, v); });
}

ReferralStats ReferralStats::fromJson(const Json& json) {
  return detail::readRecord<ReferralStats>(json,
                                           [](auto& r, auto& v) { referralStatsFields(r, v); });
}

}  // namespace grivvet::protocol
