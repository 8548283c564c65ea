/*
 * Converts a FightMeChallenge to and from JSON through one field list that both methods share. The
 * full Fighter type is included because the record's header only forward-declares it.
 */
#include "protocol/fight_me_challenge.h"

#include "protocol/fighter.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// A template, so the same list takes the const record from toJson and a writable one when reading.
template <class R, class V>
void fightMeChallengeFields(R& r, V& v) {
  v("id", r.id);
  v("code", r.code);
  v("fighterId", r.fighterId);
  v("fighter", r.fighter);
  v("referrerAccountId", r.referrerAccountId);
  v("timesAccepted", r.timesAccepted);
  v("isActive", r.isActive);
  v("createdAt", r.createdAt);
  v("expiresAt", r.expiresAt);
}

}  // namespace

Json FightMeChallenge::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { fightMeChallengeFields(r, v); });
}

FightMeChallenge FightMeChallenge::fromJson(const Json& json) {
  return detail::readRecord<FightMeChallenge>(
      json, [](auto& r, auto& v) { fightMeChallengeFields(r, v); });
}

}  // namespace grivvet::protocol
