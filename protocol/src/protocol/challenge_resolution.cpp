/*
 * Converts the answer to a challenge code to JSON and back through one key list. It passes values
 * on without relating them, so a record with valid set and an errorMessage present is carried like
 * any other.
 */
#include "protocol/challenge_resolution.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void challengeResolutionFields(R& r, V& v) {
  v("valid", r.valid);
  v("errorMessage", r.errorMessage);
  v("challengerName", r.challengerName);
  v("challengerSpecies", r.challengerSpecies);
  // The integers from here to recruitRewardGold share one optional type, so only the key keeps a
  // level from landing in an id.
  v("challengerLevel", r.challengerLevel);
  v("challengerFighterId", r.challengerFighterId);
  v("challengeId", r.challengeId);
  v("recruitRewardGold", r.recruitRewardGold);
  v("recruitRewardMessage", r.recruitRewardMessage);
}

}  // namespace

Json ChallengeResolution::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { challengeResolutionFields(r, v); });
}

ChallengeResolution ChallengeResolution::fromJson(const Json& json) {
  return detail::readRecord<ChallengeResolution>(
      json, [](auto& r, auto& v) { challengeResolutionFields(r, v); });
}

}  // namespace grivvet::protocol
