/*
 * Sets the inventory slots apart from the others, sorts them by keys computed once per slot, and
 * appends renumbered copies. keyOf takes the keys from the item or the ability, and sortKey turns
 * the name into UTF-16 units so that plain string comparison gives the order. The keys point into
 * the input list, which therefore must stay unchanged until the copies are made.
 */
#include "logic/inventory_sort.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace grivvet {
namespace {

// Names are compared as UTF-16 code units; decode UTF-8 and emit the units the same text would
// have in UTF-16 (ASCII letters lower-cased).
std::u16string sortKey(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    char32_t cp = 0;
    std::size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F;
      len = 2;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F;
      len = 3;
    } else if ((b0 & 0xF8) == 0xF0) {
      cp = b0 & 0x07;
      len = 4;
    } else {
      cp = 0xFFFD;
    }
    if (len > 1) {
      // A sequence cut off by the end of the text gives U+FFFD and advances one byte, so a text
      // ending in E2 82 yields two of them.
      if (i + len > text.size()) {
        cp = 0xFFFD;
        len = 1;
      } else {
        for (std::size_t k = 1; k < len; ++k)
          cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
    }
    i += len;
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00; such a pair sorts below U+FF01
      // although its code point is larger.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

struct Keyed {
  const EntrySlot* slot;
  bool isAbility;
  int typeIndex;
  int rarityIndex;
  std::u16string name;
};

// A slot without an item must hold an action, since type, rarity and name are then read from it.
Keyed keyOf(const EntrySlot& s) {
  if (s.item)
    return {&s, false, static_cast<int>(s.item->slot), static_cast<int>(s.item->rarity),
            sortKey(s.item->name)};
  return {&s, true, static_cast<int>(s.action->type), static_cast<int>(s.action->rarity),
          sortKey(s.action->name)};
}

}  // namespace

std::vector<EntrySlot> sortInventorySlots(const std::vector<EntrySlot>& slots, bool ascending) {
  std::vector<EntrySlot> result;
  std::vector<Keyed> inventory;
  result.reserve(slots.size());
  for (const EntrySlot& s : slots) {
    if (s.slotType == SlotType::inventory)
      inventory.push_back(keyOf(s));
    else
      result.push_back(s);
  }
  std::stable_sort(inventory.begin(), inventory.end(), [](const Keyed& a, const Keyed& b) {
    if (a.isAbility != b.isAbility) return !a.isAbility;
    if (a.typeIndex != b.typeIndex) return a.typeIndex < b.typeIndex;
    if (a.rarityIndex != b.rarityIndex) return a.rarityIndex > b.rarityIndex;
    return a.name < b.name;
  });
  // Reversing after the sort flips ties as well and puts abilities before items.
  if (!ascending) std::reverse(inventory.begin(), inventory.end());
  std::int64_t index = 0;
  for (const Keyed& k : inventory) result.push_back(k.slot->copyWith(index++));
  return result;
}

}  // namespace grivvet
