/*
 * Converts ClaimableReward to JSON and back by running a single field list in either direction.
 */
#include "protocol/claimable_reward.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// The visitor v decides whether a pair is written or read; this function just names the pairs.
template <class R, class V>
void claimableRewardFields(R& r, V& v) {
  v("rewardId", r.rewardId);
  v("recruitName", r.recruitName);
  v("recruitSpecies", r.recruitSpecies);
  v("tier", r.tier);
  v("milestoneType", r.milestoneType);
  v("chestProgress", r.chestProgress);
  v("goldReward", r.goldReward);
  v("claimed", r.claimed);
}

}  // namespace

Json ClaimableReward::toJson() const {
  // The generic lambda is needed because a bare function template cannot be passed as an argument.
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { claimableRewardFields(r, v); });
}

ClaimableReward ClaimableReward::fromJson(const Json& json) {
  return detail::readRecord<ClaimableReward>(json,
                                             [](auto& r, auto& v) { claimableRewardFields(r, v); });
}

}  // namespace grivvet::protocol
