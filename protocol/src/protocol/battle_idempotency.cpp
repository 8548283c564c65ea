/*
 * Converts a stored battle result to JSON and back, with the keys listed once for both directions.
 */
#include "protocol/battle_idempotency.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void battleIdempotencyFields(R& r, V& v) {
  v("id", r.id);
  v("idempotencyKey", r.idempotencyKey);
  // Stays text, so the stored result is not parsed here.
  v("resultJson", r.resultJson);
  // A string in this record, while AnalyticsEvent has an integer under the same key.
  v("fighterId", r.fighterId);
  v("created", r.created);
}

}  // namespace

Json BattleIdempotency::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { battleIdempotencyFields(r, v); });
}

BattleIdempotency BattleIdempotency::fromJson(const Json& json) {
  return detail::readRecord<BattleIdempotency>(
      json, [](auto& r, auto& v) { battleIdempotencyFields(r, v); });
}

}  // namespace grivvet::protocol
