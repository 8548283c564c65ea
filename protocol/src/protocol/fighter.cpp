/*
 * Maps a Fighter to and from JSON with one field list that toJson and fromJson both pass to the
 * serializer, so a field added there is written and read alike. Account is only forward-declared
 * in the record's header, hence its include here.
 */
#include "protocol/fighter.h"

#include "protocol/account.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void fighterFields(R& r, V& v) {
  v("id", r.id);
  v("accountId", r.accountId);
  v("account", r.account);
  v("uuid", r.uuid);
  v("name", r.name);
  v("species", r.species);
  v("level", r.level);
  v("xp", r.xp);
  v("gold", r.gold);
  v("wins", r.wins);
  v("losses", r.losses);
  v("score", r.score);
  v("league", r.league);
  v("baseStats", r.baseStats);
  v("countryCode", r.countryCode);
  // The only key in this list that differs from its member's name; the wire knows the key alone.
  v("slots", r.slotRows);
  v("deleted", r.deleted);
  v("lastHistoryViewedAt", r.lastHistoryViewedAt);
  v("lastOfflineCheckAt", r.lastOfflineCheckAt);
  v("previousRank", r.previousRank);
  v("rankSnapshotAt", r.rankSnapshotAt);
  v("lastSeenRank", r.lastSeenRank);
  v("battleHistory", r.battleHistory);
  v("friendshipsA", r.friendshipsA);
  v("friendshipsB", r.friendshipsB);
}

}  // namespace

Json Fighter::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { fighterFields(r, v); });
}

Fighter Fighter::fromJson(const Json& json) {
  return detail::readRecord<Fighter>(json, [](auto& r, auto& v) { fighterFields(r, v); });
}

}  // namespace grivvet::protocol
