/*
 * Converts a battle row to JSON and back, including the fighter nested in it. A single key list
 * serves writeRecord and readRecord; the full Fighter definition is included here because the
 * header only declares the type.
 */
#include "protocol/battle_record.h"

#include "protocol/fighter.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void battleRecordFields(R& r, V& v) {
  v("id", r.id);
  v("timestamp", r.timestamp);
  v("simVersion", r.simVersion);
  v("fighterAId", r.fighterAId);
  // The id above and this nested fighter are carried separately; nothing here checks that they
  // belong together.
  v("fighterA", r.fighterA);
  v("fighterBId", r.fighterBId);
  v("winnerId", r.winnerId);
  v("playerSnapshot", r.playerSnapshot);
  v("opponentSnapshot", r.opponentSnapshot);
  v("seed", r.seed);
  v("xpReward", r.xpReward);
  v("goldReward", r.goldReward);
  v("rewardOptions", r.rewardOptions);
  v("chosenReward", r.chosenReward);
  v("league", r.league);
  // Deltas and new scores are passed through as given, never computed from each other.
  v("scoreDeltaA", r.scoreDeltaA);
  v("scoreDeltaB", r.scoreDeltaB);
  v("newScoreA", r.newScoreA);
  v("newScoreB", r.newScoreB);
}

}  // namespace

Json BattleRecord::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { battleRecordFields(r, v); });
}

BattleRecord BattleRecord::fromJson(const Json& json) {
  return detail::readRecord<BattleRecord>(json, [](auto& r, auto& v) { battleRecordFields(r, v); });
}

}  // namespace grivvet::protocol
