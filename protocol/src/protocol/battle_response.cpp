/*
 * Converts a battle answer to JSON and back. The two members are strings that hold JSON
 * themselves, so reading this record does not show that the inner texts parse; their user has to
 * handle that.
 */
#include "protocol/battle_response.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void battleResponseFields(R& r, V& v) {
  v("outcomeJson", r.outcomeJson);
  v("enemyJson", r.enemyJson);
}

}  // namespace

Json BattleResponse::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { battleResponseFields(r, v); });
}

BattleResponse BattleResponse::fromJson(const Json& json) {
  return detail::readRecord<BattleResponse>(json,
                                            [](auto& r, auto& v) { battleResponseFields(r, v); });
}

}  // namespace grivvet::protocol
