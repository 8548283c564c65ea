/*
 * Converts a battle history row to and from JSON, with one field list for both directions.
 */
#include "protocol/match_history_entry.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// Adding a member to the struct is not enough: it reaches the JSON only through a line here,
// placed where the wire order wants it.
template <class R, class V>
void matchHistoryEntryFields(R& r, V& v) {
  v("opponentName", r.opponentName);
  v("opponentId", r.opponentId);
  v("opponentSpecies", r.opponentSpecies);
  v("opponentLevel", r.opponentLevel);
  v("result", r.result);
  v("league", r.league);
  // Optional, so a missing delta stays distinct from a delta of 0.
  v("scoreDelta", r.scoreDelta);
  v("timestamp", r.timestamp);
  v("goldReward", r.goldReward);
  v("battleRecordId", r.battleRecordId);
  v("opponentCountryCode", r.opponentCountryCode);
}

}  // namespace

Json MatchHistoryEntry::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { matchHistoryEntryFields(r, v); });
}

MatchHistoryEntry MatchHistoryEntry::fromJson(const Json& json) {
  return detail::readRecord<MatchHistoryEntry>(
      json, [](auto& r, auto& v) { matchHistoryEntryFields(r, v); });
}

}  // namespace grivvet::protocol
