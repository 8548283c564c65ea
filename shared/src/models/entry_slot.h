#pragma once
// EntrySlot: one place in a fighter's slot list (gear, loop position or inventory cell) holding
// either an item or an ability, at the level the fighter owns it. Immutable value.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "models/item.h"
#include "models/slot_enums.h"
#include "simulation/battle_action.h"

namespace grivvet {

struct EntrySlot {
  SlotType slotType = SlotType::inventory;
  std::int64_t slotIndex = 0;
  ItemPtr item{};      // exactly one of item and action is set
  ActionPtr action{};  // a combo for a combined loop entry
  std::int64_t level = 1;

  // The item's name, else the ability's.
  const std::string& name() const;

  EntrySlot copyWith(std::int64_t newSlotIndex,
                     std::optional<SlotType> newSlotType = std::nullopt) const;

  // "slotType" (index), "slotIndex", "level", then "itemId" or "actionId" (+ "combinedComponents"
  // for a combo, whose "actionId" is its first component).
  nlohmann::ordered_json toJson() const;
  // "itemId" wins, then a non-empty "combinedComponents", then "actionId". Throws DecodeError with
  // "Item <id> not found", "Invalid EntrySlot JSON (No item or action)" or "Action <id> not found".
  static EntrySlot fromJson(const nlohmann::ordered_json& json);
};

}  // namespace grivvet
