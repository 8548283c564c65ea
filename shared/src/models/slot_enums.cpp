/*
 * Gives slots, item slots and rarities their texts and turns a number into a SlotType. Each enum
 * has a table in enumerator order that nameOf indexes directly, and toString puts the type name in
 * front of that result. The nameOf functions expect a declared enumerator, while slotTypeFromIndex
 * accepts any number and checks it first.
 */
#include "models/slot_enums.h"

#include <array>

namespace grivvet {
namespace {
// A new slot type needs an entry here, a larger array size and a higher kSlotTypeCount, which
// slotTypeFromIndex uses as its limit.
constexpr std::array<std::string_view, 3> kSlotTypes{"inventory", "gear", "loop"};
constexpr std::array<std::string_view, 4> kItemSlots{"head", "body", "mainHand", "secondary"};
constexpr std::array<std::string_view, 4> kRarities{"common", "rare", "epic", "legendary"};
}  // namespace

std::string_view nameOf(SlotType v) {
  return kSlotTypes[static_cast<std::size_t>(v)];
}
std::string_view nameOf(ItemSlot v) {
  return kItemSlots[static_cast<std::size_t>(v)];
}
std::string_view nameOf(ItemRarity v) {
  return kRarities[static_cast<std::size_t>(v)];
}

std::string toString(SlotType v) {
  return "SlotType." + std::string(nameOf(v));
}
std::string toString(ItemSlot v) {
  return "ItemSlot." + std::string(nameOf(v));
}
std::string toString(ItemRarity v) {
  return "ItemRarity." + std::string(nameOf(v));
}

std::optional<SlotType> slotTypeFromIndex(long long index) {
  // The range is tested on the full long long before the cast, so a huge value cannot be cut down
  // to a valid one. Indexes 0 to 2 pass; -1 and 3 give none.
  if (index < 0 || index >= kSlotTypeCount) return std::nullopt;
  return static_cast<SlotType>(index);
}

}  // namespace grivvet
