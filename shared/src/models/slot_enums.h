#pragma once
// Enumerations of slots and items. Their indexes are written in JSON: never reorder.

#include <optional>
#include <string>
#include <string_view>

namespace grivvet {

enum class SlotType { inventory = 0, gear = 1, loop = 2 };
enum class ItemSlot { head = 0, body = 1, mainHand = 2, secondary = 3 };
// Shared by items and abilities.
enum class ItemRarity { common = 0, rare = 1, epic = 2, legendary = 3 };

inline constexpr int kSlotTypeCount = 3;
inline constexpr int kItemSlotCount = 4;
inline constexpr int kItemRarityCount = 4;

std::string_view nameOf(SlotType v);
std::string_view nameOf(ItemSlot v);
std::string_view nameOf(ItemRarity v);

// "SlotType.gear", "ItemRarity.epic", ...
std::string toString(SlotType v);
std::string toString(ItemSlot v);
std::string toString(ItemRarity v);

std::optional<SlotType> slotTypeFromIndex(long long index);

}  // namespace grivvet
