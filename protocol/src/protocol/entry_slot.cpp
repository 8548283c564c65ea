/*
 * Converts EntrySlot to JSON and back through one shared field list.
 */
#include "protocol/entry_slot.h"

#include "protocol/fighter.h"
#include "protocol/serializer.h"

namespace grivvet::protocol {

namespace {

template <class R, class V>
void entrySlotFields(R& r, V& v) {
  v("id", r.id);
  v("fighterId", r.fighterId);
  // A nested record, so fighter.h is included above: entry_slot.h only forward-declares Fighter,
  // and handling the value needs the full type.
  v("fighter", r.fighter);
  v("itemId", r.itemId);
  v("slotIndex", r.slotIndex);
  v("slotType", r.slotType);
  v("level", r.level);
  v("isAction", r.isAction);
  v("componentsJson", r.componentsJson);
}

}  // namespace

Json EntrySlot::toJson() const {
  return detail::writeRecord(*this, kClassName, [](auto& r, auto& v) { entrySlotFields(r, v); });
}

EntrySlot EntrySlot::fromJson(const Json& json) {
  return detail::readRecord<EntrySlot>(json, [](auto& r, auto& v) { entrySlotFields(r, v); });
}

}  // namespace grivvet::protocol
