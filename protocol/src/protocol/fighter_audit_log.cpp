/*
 * Serializes an audit entry in both directions from a single list of keys and members.
 */
#include "protocol/fighter_audit_log.h"

#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

// Visits the fields in wire order: moving a line moves the member in the written JSON, and that
// order is part of the format.
template <class R, class V>
void fighterAuditLogFields(R& r, V& v) {
  v("id", r.id);
  v("fighterId", r.fighterId);
  v("fighterUuid", r.fighterUuid);
  v("action", r.action);
  v("details", r.details);
  v("source", r.source);
  v("timestamp", r.timestamp);
}

}  // namespace

Json FighterAuditLog::toJson() const {
  return detail::writeRecord(*this, kClassName,
                             [](auto& r, auto& v) { fighterAuditLogFields(r, v); });
}

FighterAuditLog FighterAuditLog::fromJson(const Json& json) {
  return detail::readRecord<FighterAuditLog>(json,
                                             [](auto& r, auto& v) { fighterAuditLogFields(r, v); });
}

}  // namespace grivvet::protocol
