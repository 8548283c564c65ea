/*
 * Converts a leaderboard row to and from JSON through one shared field list, and makes renumbered
 * copies of a row.
 */
#include "protocol/leaderboard_entry.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void leaderboardEntryFields(R& r, V& v) {
  v("name", r.name);
  v("fighterId", r.fighterId);
  v("league", r.league);
  v("species", r.species);
  v("score", r.score);
  v("wins", r.wins);
  v("losses", r.losses);
  v("rank", r.rank);
  v("level", r.level);
  v("countryCode", r.countryCode);
  v("lastActive", r.lastActive);
  v("completionPercent", r.completionPercent);
  v("rankDirection", r.rankDirection);
  v("previousRank", r.previousRank);
}

}  // namespace

Json LeaderboardEntry::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { leaderboardEntryFields(r, v); });
}

LeaderboardEntry LeaderboardEntry::fromJson(const Json& json) {
  return detail::readRecord<LeaderboardEntry>(
      json, [](auto& r, auto& v) { leaderboardEntryFields(r, v); });
}

// Works on a copy, so this row keeps its rank. previousRank and rankDirection are carried over,
// not worked out again: a row with rank 5 and previousRank 7, copied with 4, still has
// previousRank 7.
LeaderboardEntry LeaderboardEntry::copyWith(std::int64_t newRank) const {
  LeaderboardEntry copy = *this;
  copy.rank = newRank;
  return copy;
}

}  // namespace grivvet::protocol
