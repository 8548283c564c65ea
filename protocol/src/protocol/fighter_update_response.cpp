/*
 * Turns the answer to a fighter edit into JSON and back with one field list; Fighter must be
 * complete here for the nested record.
 */
#include "protocol/fighter_update_response.h"

#include "protocol/fighter.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void fighterUpdateResponseFields(R& r, V& v) {
  v("fighter", r.fighter);
  // The three fields are converted independently; nothing here ties success to fighter or error.
  v("success", r.success);
  v("error", r.error);
}

}  // namespace

Json FighterUpdateResponse::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { fighterUpdateResponseFields(r, v); });
}

FighterUpdateResponse FighterUpdateResponse::fromJson(const Json& json) {
  return detail::readRecord<FighterUpdateResponse>(
      json, [](auto& r, auto& v) { fighterUpdateResponseFields(r, v); });
}

}  // namespace grivvet::protocol
