/*
 * Converts ChallengeInfo to JSON and back, with both directions walking the same field list so
 * that they cannot drift apart.
 */
#include "protocol/challenge_response.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// The quoted names are the JSON keys. A member left out here is neither written nor read, and no
// compile error points to it.
template <class R, class V>
void challengeResponseFields(R& r, V& v) {
  v("code", r.code);
  v("fighterName", r.fighterName);
  v("fighterSpecies", r.fighterSpecies);
  v("fighterLevel", r.fighterLevel);
  v("shareUrl", r.shareUrl);
  v("timesAccepted", r.timesAccepted);
  v("isActive", r.isActive);
  v("createdAt", r.createdAt);
}

}  // namespace

Json ChallengeInfo::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { challengeResponseFields(r, v); });
}

ChallengeInfo ChallengeInfo::fromJson(const Json& json) {
  return detail::readRecord<ChallengeInfo>(json,
                                           [](auto& r, auto& v) { challengeResponseFields(r, v); });
}

}  // namespace grivvet::protocol
