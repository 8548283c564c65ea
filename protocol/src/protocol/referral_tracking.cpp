/*
 * Converts a ReferralTracking to and from JSON with one field list for both directions. The
 * challenge it may embed is a record of its own, so the full FightMeChallenge definition is
 * included for the nested call.
 */
#include "protocol/referral_tracking.h"

#include "protocol/fight_me_challenge.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void referralTrackingFields(R& r, V& v) {
  v("id", r.id);
  v("referrerAccountId", r.referrerAccountId);
  v("recruitAccountId", r.recruitAccountId);
  v("tier", r.tier);
  v("challengeId", r.challengeId);
  v("challenge", r.challenge);
  v("battlesPlayed", r.battlesPlayed);
  v("levelReached", r.levelReached);
  v("daysActive", r.daysActive);
  v("createdOwnChallenge", r.createdOwnChallenge);
  v("fighterNamed", r.fighterNamed);
  v("googleLinked", r.googleLinked);
  v("firstWin", r.firstWin);
  v("chestProgressAwarded", r.chestProgressAwarded);
  v("recruitedAt", r.recruitedAt);
  // The key is left out of the JSON while the value is empty, unlike recruitedAt, which is written
  // every time and must be present when read.
  v("lastActivityAt", r.lastActivityAt);
}

}  // namespace

Json ReferralTracking::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { referralTrackingFields(r, v); });
}

ReferralTracking ReferralTracking::fromJson(const Json& json) {
  return detail::readRecord<ReferralTracking>(
      json, [](auto& r, auto& v) { referralTrackingFields(r, v); });
}

}  // namespace grivvet::protocol
