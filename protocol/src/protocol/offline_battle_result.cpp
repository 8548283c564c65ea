/*
 * Converts an offline battle to and from JSON with one shared field list; fighter.h supplies the
 * full type that the record's header only forward-declares.
 */
#include "protocol/offline_battle_result.h"

#include "protocol/fighter.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void offlineBattleResultFields(R& r, V& v) {
  v("id", r.id);
  v("fighterId", r.fighterId);
  // The nested fighter may be empty, while fighterId beside it is a plain number.
  v("fighter", r.fighter);
  v("opponentName", r.opponentName);
  v("opponentSpecies", r.opponentSpecies);
  v("opponentLevel", r.opponentLevel);
  v("isVictory", r.isVictory);
  v("goldReward", r.goldReward);
  v("xpReward", r.xpReward);
  v("claimed", r.claimed);
  v("createdAt", r.createdAt);
  v("battleRecordId", r.battleRecordId);
  // A list inside an optional: no list and a list without entries are two different states.
  v("rewardOptions", r.rewardOptions);
}

}  // namespace

Json OfflineBattleResult::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { offlineBattleResultFields(r, v); });
}

OfflineBattleResult OfflineBattleResult::fromJson(const Json& json) {
  return detail::readRecord<OfflineBattleResult>(
      json, [](auto& r, auto& v) { offlineBattleResultFields(r, v); });
}

}  // namespace grivvet::protocol
