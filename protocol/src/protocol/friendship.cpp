/*
 * Converts a Friendship to and from JSON with one field list, which needs Fighter complete for the
 * two nested records.
 */
#include "protocol/friendship.h"

#include "protocol/fighter.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void friendshipFields(R& r, V& v) {
  v("id", r.id);
  // Each side has its id beside the nested record, so the id remains when the fighter is empty.
  v("fighterAId", r.fighterAId);
  v("fighterA", r.fighterA);
  v("fighterBId", r.fighterBId);
  v("fighterB", r.fighterB);
  v("status", r.status);
  v("createdAt", r.createdAt);
}

}  // namespace

Json Friendship::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { friendshipFields(r, v); });
}

Friendship Friendship::fromJson(const Json& json) {
  return detail::readRecord<Friendship>(json, [](auto& r, auto& v) { friendshipFields(r, v); });
}

}  // namespace grivvet::protocol
