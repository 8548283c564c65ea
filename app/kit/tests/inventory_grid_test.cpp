// The inventory grid's drop rules (which cell takes which drag, and what it reports), combine
// eligibility, the scroll target and cell size, and a real drag between two cells.

#include "kit/widgets/inventory_grid.h"

#include "grivvet/ui/navigator.h"
#include "simulation/combined_battle_action.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

using ui::testing::UiHarness;

// Two distinct catalogue abilities of one rarity, and one of another rarity.
struct Abilities {
  ActionPtr a, b, other;
  // One pass over the catalogue: a becomes the first common action, b the next common one whose id
  // differs from a's, and other the first that is not common. A pointer without a match stays
  // null, so the drop rules test asserts all three before it builds its cases.
  Abilities() {
    for (const auto& x : BattleAction::allActionsList()) {
      // The continue turns every non-common action away here, even once other is set, so none can
      // land in a or b.
      if (x->rarity != ItemRarity::common) {
        if (!other) other = x;
        continue;
      }
      if (!a)
        a = x;
      else if (!b && x->id != a->id)
        b = x;
    }
  }
};

// These helpers fill either the action or the item and leave the other null; the index is the cell
// the entry says it lies in.
EntrySlot inv(ActionPtr a, std::int64_t i) {
  return {
      .slotType = SlotType::inventory, .slotIndex = i, .item = nullptr, .action = a, .level = 1};
}
EntrySlot invItem(ItemPtr it, std::int64_t i) {
  return {
      .slotType = SlotType::inventory, .slotIndex = i, .item = it, .action = nullptr, .level = 1};
}
EntrySlot loopSlot(ActionPtr a, std::int64_t j) {
  return {.slotType = SlotType::loop, .slotIndex = j, .item = nullptr, .action = a, .level = 1};
}
EntrySlot gearSlot(ItemPtr it) {
  return {.slotType = SlotType::gear, .slotIndex = 0, .item = it, .action = nullptr, .level = 1};
}

TEST(InventoryDropRules, AllViewCellsTakeWhatTheProtocolSays) {
  const Abilities ab;
  ASSERT_TRUE(ab.a && ab.b && ab.other);
  const ItemPtr sword = Item::ironSword();
  // A drag tells its source by the index it carries: inventoryIndex, equal to the entry's own slot
  // index, or loopIndex. The gear drag carries neither.
  const InventoryDragData fromInv{.entry = inv(ab.a, 2), .inventoryIndex = 2};
  const InventoryDragData itemFromInv{.entry = invItem(sword, 3), .inventoryIndex = 3};
  const InventoryDragData fromLoop{.entry = loopSlot(ab.a, 1), .loopIndex = 1};
  const InventoryDragData fromGear{.entry = gearSlot(sword)};
  struct Case {
    const char* name;
    InventoryDragData drag;
    std::optional<EntrySlot> cell;
    std::int64_t index;
    CellDrop want;
  };
  // An empty cell is nullopt. An inventory drag that cannot combine falls back to a reorder, while
  // a loop or gear drag that cannot combine is refused on a filled cell.
  const std::vector<Case> cases{
      {"inventory on its own cell", fromInv, inv(ab.a, 2), 2, CellDrop::nothing},
      {"inventory on an empty cell", fromInv, std::nullopt, 9, CellDrop::reorder},
      {"inventory on a combinable cell", fromInv, inv(ab.b, 5), 5, CellDrop::combine},
      {"inventory on another rarity", fromInv, inv(ab.other, 5), 5, CellDrop::reorder},
      {"inventory on an item", fromInv, invItem(sword, 5), 5, CellDrop::reorder},
      {"same ability id never combines", fromInv, inv(ab.a, 5), 5, CellDrop::reorder},
      {"item on a filled cell swaps", itemFromInv, inv(ab.b, 5), 5, CellDrop::reorder},
      {"loop on an empty cell", fromLoop, std::nullopt, 7, CellDrop::fromOutside},
      {"loop on a combinable cell", fromLoop, inv(ab.b, 5), 5, CellDrop::combine},
      {"loop on a cell it cannot combine with", fromLoop, inv(ab.other, 5), 5, CellDrop::refuse},
      {"gear on an empty cell", fromGear, std::nullopt, 7, CellDrop::fromOutside},
      {"gear on a filled cell", fromGear, invItem(sword, 5), 5, CellDrop::refuse}};
  for (const auto& c : cases) EXPECT_EQ(allViewDrop(c.drag, c.cell, c.index), c.want) << c.name;

  // Filtered views take combine drops only.
  EXPECT_EQ(filteredViewDrop(fromInv, inv(ab.b, 5)), CellDrop::combine);
  EXPECT_EQ(filteredViewDrop(fromLoop, inv(ab.b, 5)), CellDrop::combine);
  // The same drag and cell give a reorder in the full view.
  EXPECT_EQ(filteredViewDrop(fromInv, inv(ab.other, 5)), CellDrop::refuse);
  EXPECT_EQ(filteredViewDrop(itemFromInv, invItem(sword, 6)), CellDrop::refuse);
}

TEST(InventoryDropRules, CombosBeyondFiveComponentsAreNotEligible) {
  std::vector<ActionPtr> commons;
  // Combined actions are skipped so that each pick counts as one component in the sums below.
  for (const auto& x : BattleAction::allActionsList())
    if (x->rarity == ItemRarity::common && !x->asCombined() && commons.size() < 6)
      commons.push_back(x);
  ASSERT_EQ(commons.size(), 6u);
  const auto four = CombinedBattleAction::make({commons[0], commons[1], commons[2], commons[3]});
  const auto two = CombinedBattleAction::make({commons[4], commons[5]});
  // 4 + 1 components make five, which is still allowed; 4 + 2 make six.
  EXPECT_TRUE(combineEligible(inv(four, 1), inv(commons[4], 2)));
  EXPECT_FALSE(combineEligible(inv(four, 1), inv(two, 2))) << "six components";
  EXPECT_FALSE(combineEligible(inv(four, 1), inv(four, 1))) << "the same slot";
}

TEST(InventoryGridMaths, ScrollTargetCentresTheRewardRow) {
  // Index 13 is in row 13 / 4 = 3, which starts at 5 + 3 × (60 + 10) = 215 and has its centre at
  // 245; less half the 300 px view that is 95. Index 0 gives 5 + 30 − 150 = −115, so the result is
  // not clamped at zero.
  EXPECT_DOUBLE_EQ(inventoryScrollTarget(13, 4, 60, 300), 95);
  EXPECT_DOUBLE_EQ(inventoryScrollTarget(0, 4, 60, 300), -115);
  // Four columns lose 2 × 5 px at the edges and 3 × 10 px in gaps: (290 − 40) / 4 = 62.5. Three
  // columns: (220 − 30) / 3.
  EXPECT_DOUBLE_EQ(inventoryCellSize(290, 4), 62.5);
  EXPECT_DOUBLE_EQ(inventoryCellSize(220, 3), 63.33333333333333);
}

TEST(InventoryGridDrag, DroppingOnAnotherEmptyCellReportsAReorder) {
  const Abilities ab;
  Inventory inventory;
  inventory.slots = {inv(ab.a, 0)};
  std::vector<std::string> events;
  auto grid = InventoryGrid::make(
      {.inventory = inventory,
       .onTap = [&](const EntrySlot&,
                    std::int64_t i) { events.push_back("tap " + std::to_string(i)); },
       .columns = 4,
       .onReorder =
           [&](std::int64_t f, std::int64_t t) {
             events.push_back("reorder " + std::to_string(f) + "->" + std::to_string(t));
           }});
  UiHarness h(ui::Navigator::make({.initialRoute = ui::PageRoute::make(
                                       {.builder = [grid](ui::BuildContext&) { return grid; }})}),
              QSize(290, 300));
  h.pump();
  // Cells of 62.5 px from x = 5, 10 apart: cell 0 centred at 36, cell 1 at 108.
  h.tap({36, 36});
  h.pump();
  EXPECT_EQ(events, (std::vector<std::string>{"tap 0"})) << "a click is its own drop, then a tap";
  // Cleared so that the exact comparison below sees only what the drag reports, which also rules
  // out a tap.
  events.clear();
  h.down({36, 36});
  h.pump();
  // x = 70 lies in the gap after cell 0, which ends at 67.5; 108 is inside cell 1, from 77.5 to
  // 140.
  h.move({70, 36});
  h.pump();
  h.move({108, 36});
  h.pump();
  h.up({108, 36});
  h.pump();
  EXPECT_EQ(events, (std::vector<std::string>{"reorder 0->1"}));
}

}  // namespace
}  // namespace grivvet::kit
