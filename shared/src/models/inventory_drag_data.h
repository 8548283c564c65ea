#pragma once
// InventoryDragData: the payload of every loadout drag: the dragged entry and where it came from.
// An inventory index means the inventory, a loop index without one the loop, neither a gear slot.

#include <cstdint>
#include <optional>

#include "models/entry_slot.h"

namespace grivvet {

struct InventoryDragData {
  EntrySlot entry;
  std::optional<std::int64_t> inventoryIndex;
  std::optional<std::int64_t> loopIndex;
};

}  // namespace grivvet
