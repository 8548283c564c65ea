/*
 * Converts a MatchRecord to and from JSON through one field list, so what toJson writes and
 * fromJson reads use the same keys.
 */
#include "protocol/match_record.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void matchRecordFields(R& r, V& v) {
  // Both snapshots are string members, so they pass through as text and are not read as nested
  // records here.
  v("playerSnapshot", r.playerSnapshot);
  v("opponentSnapshot", r.opponentSnapshot);
  v("seed", r.seed);
  v("timestamp", r.timestamp);
  v("goldReward", r.goldReward);
  v("xpReward", r.xpReward);
  v("result", r.result);
  v("league", r.league);
  v("scoreDelta", r.scoreDelta);
  v("opponentId", r.opponentId);
  v("opponentName", r.opponentName);
  v("opponentSpecies", r.opponentSpecies);
  v("opponentLevel", r.opponentLevel);
  // Optional, so a record without a version can be told from one whose version is an empty text.
  v("simVersion", r.simVersion);
}

}  // namespace

Json MatchRecord::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { matchRecordFields(r, v); });
}

MatchRecord MatchRecord::fromJson(const Json& json) {
  return detail::readRecord<MatchRecord>(json, [](auto& r, auto& v) { matchRecordFields(r, v); });
}

}  // namespace grivvet::protocol
