#pragma once
// The inventory sort of the loadout screen: items before abilities, then type, rarity (highest
// first) and lower-cased name; gear and loop slots are kept as they are, in front.

#include <vector>

#include "models/entry_slot.h"

namespace grivvet {

// A new slot list: the non-inventory slots in input order, then the sorted inventory slots
// re-indexed 0..n-1. `ascending` false reverses the whole sorted order. Equal slots keep their
// input order (stable).
std::vector<EntrySlot> sortInventorySlots(const std::vector<EntrySlot>& slots, bool ascending);

}  // namespace grivvet
