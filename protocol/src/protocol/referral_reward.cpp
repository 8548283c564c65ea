/*
 * Converts a ReferralReward, with the tracking record it may embed, to and from JSON. The header
 * only forward-declares ReferralTracking, so its full definition is included here for the nested
 * conversion.
 */
#include "protocol/referral_reward.h"

#include "protocol/referral_tracking.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void referralRewardFields(R& r, V& v) {
  v("id", r.id);
  v("referralTrackingId", r.referralTrackingId);
  // When empty, no key is written; a missing key or null reads back as empty.
  v("referralTracking", r.referralTracking);
  v("milestoneType", r.milestoneType);
  v("chestProgress", r.chestProgress);
  v("goldReward", r.goldReward);
  v("claimed", r.claimed);
  v("claimedAt", r.claimedAt);
  v("createdAt", r.createdAt);
}

}  // namespace

Json ReferralReward::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { referralRewardFields(r, v); });
}

ReferralReward ReferralReward::fromJson(const Json& json) {
  return detail::readRecord<ReferralReward>(json,
                                            [](auto& r, auto& v) { referralRewardFields(r, v); });
}

}  // namespace grivvet::protocol
