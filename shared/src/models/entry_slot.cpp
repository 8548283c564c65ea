/*
 * Stores a slot as its position, its level and the id of what it holds, not the full item or
 * ability. Reading looks the id up in the catalogue again, or rebuilds a combo from its
 * components, so stored slots depend on those ids staying known.
 */
#include "models/entry_slot.h"

#include <nlohmann/json.hpp>

#include "models/json_read.h"
#include "simulation/combo_bridge.h"

namespace grivvet {

const std::string& EntrySlot::name() const {
  return item ? item->name : action->name;
}

// The copy shares the same item object, and without a new type it keeps the slot's own, as the
// inventory sort relies on.
EntrySlot EntrySlot::copyWith(std::int64_t newSlotIndex,
                              std::optional<SlotType> newSlotType) const {
  EntrySlot s = *this;
  s.slotIndex = newSlotIndex;
  if (newSlotType) s.slotType = *newSlotType;
  return s;
}

nlohmann::ordered_json EntrySlot::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // Stored as the enumerator's number, so renumbering SlotType changes what saved slots mean.
  j["slotType"] = static_cast<int>(slotType);
  j["slotIndex"] = slotIndex;
  j["level"] = level;
  if (item) j["itemId"] = item->id;
  if (action) {
    if (action->asCombined()) {
      nlohmann::ordered_json combo = action->toJson();
      j["actionId"] = combo["id"];
      j["combinedComponents"] = combo["combinedComponents"];
    } else {
      j["actionId"] = action->id;
    }
  }
  return j;
}

EntrySlot EntrySlot::fromJson(const nlohmann::ordered_json& json) {
  using namespace json_read;
  requireObject(json, "slot");
  EntrySlot s;
  const std::int64_t typeIndex = requiredInt(json, "slotType");
  const auto type = slotTypeFromIndex(typeIndex);
  if (!type) throw DecodeError("slotType index " + std::to_string(typeIndex) + " out of range");
  s.slotType = *type;
  s.slotIndex = requiredInt(json, "slotIndex");
  s.level = optionalInt(json, "level").value_or(1);

  if (const auto itemId = optionalString(json, "itemId")) {
    // The level read above stays on the slot; the item is the shared catalogue instance at its own
    // level.
    s.item = Item::getById(*itemId);
    if (!s.item) throw DecodeError("Item " + *itemId + " not found");
    return s;
  }
  // Tried before actionId because toJson writes both for a combo, and reading the id first would
  // lose the other components.
  if (const auto* components = find(json, "combinedComponents")) {
    if (!components->is_array())
      throw DecodeError("type error: \"combinedComponents\" must be a list");
    // An empty list counts as no combo and falls through to actionId.
    if (!components->empty()) {
      s.action = comboFromComponentsJson(*components);
      return s;
    }
  }
  const auto actionId = optionalString(json, "actionId");
  if (!actionId) throw DecodeError("Invalid EntrySlot JSON (No item or action)");
  const ActionPtr catalogued = BattleAction::getById(*actionId);
  if (!catalogued) throw DecodeError("Action " + *actionId + " not found");
  // The battle acts with the ability's own level, so the slot's level must travel into it;
  // otherwise a fighter read back from a snapshot fights a different battle.
  s.action = BattleAction::atLevel(catalogued, s.level);
  return s;
}

}  // namespace grivvet
