/*
 * Finds slots by their index, either one gear item or a full grid of inventory cells.
 */
#include "models/equipment.h"

namespace grivvet {

ItemPtr Equipment::getItem(std::int64_t index) const {
  for (const EntrySlot& s : slots)
    if (s.slotIndex == index) return s.item;
  return nullptr;
}

std::vector<std::optional<EntrySlot>> Inventory::entries() const {
  // A cell that no slot claims stays nullopt.
  std::vector<std::optional<EntrySlot>> cells(kCapacity);
  for (const EntrySlot& s : slots)
    if (s.slotIndex >= 0 && s.slotIndex < kCapacity)
      cells[static_cast<std::size_t>(s.slotIndex)] = s;
  return cells;
}

}  // namespace grivvet
