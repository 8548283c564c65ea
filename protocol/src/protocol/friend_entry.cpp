/*
 * Reads and writes a FriendEntry as JSON from one field list, so the keys of the two directions
 * cannot drift apart.
 */
#include "protocol/friend_entry.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void friendEntryFields(R& r, V& v) {
  v("name", r.name);
  v("fighterId", r.fighterId);
  // Goes through as optional text, not as a Species value, so this list does not check the name.
  v("fighterSpecies", r.fighterSpecies);
  v("fighterLevel", r.fighterLevel);
  v("wins", r.wins);
  v("losses", r.losses);
  v("score", r.score);
  v("isOnline", r.isOnline);
  v("lastSeen", r.lastSeen);
  v("countryCode", r.countryCode);
}

}  // namespace

Json FriendEntry::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { friendEntryFields(r, v); });
}

FriendEntry FriendEntry::fromJson(const Json& json) {
  return detail::readRecord<FriendEntry>(json, [](auto& r, auto& v) { friendEntryFields(r, v); });
}

}  // namespace grivvet::protocol
