#pragma once
// Read-only views of a fighter's gear slots and inventory cells, rebuilt on every call.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/entry_slot.h"

namespace grivvet {

struct Equipment {
  std::vector<EntrySlot> slots;  // gear slots in fighter list order

  // The item of the first gear slot with that index, or null.
  ItemPtr getItem(std::int64_t index) const;
  ItemPtr head() const { return getItem(0); }
  ItemPtr body() const { return getItem(1); }
  ItemPtr mainHand() const { return getItem(2); }
  ItemPtr secondary() const { return getItem(3); }
};

struct Inventory {
  static constexpr std::int64_t kCapacity = 200;
  std::vector<EntrySlot> slots;  // inventory slots in fighter list order
  std::int64_t capacity = kCapacity;

  // Exactly 200 cells; a later slot with the same index replaces an earlier one, indices outside
  // 0..199 are left out.
  std::vector<std::optional<EntrySlot>> entries() const;
};

}  // namespace grivvet
