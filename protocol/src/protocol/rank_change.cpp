/*
 * Converts RankChange to and from JSON through one shared field list, so both directions agree on
 * the keys; an empty previousRank is left out when written and reads back as empty.
 */
#include "protocol/rank_change.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void rankChangeFields(R& r, V& v) {
  v("league", r.league);
  v("currentRank", r.currentRank);
  v("previousRank", r.previousRank);
}

}  // namespace

Json RankChange::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { rankChangeFields(r, v); });
}

RankChange RankChange::fromJson(const Json& json) {
  return detail::readRecord<RankChange>(json, [](auto& r, auto& v) { rankChangeFields(r, v); });
}

}  // namespace grivvet::protocol
