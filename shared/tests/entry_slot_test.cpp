// Slots, the gear and inventory views, and the inventory sort.

#include "models/entry_slot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "logic/inventory_sort.h"
#include "models/equipment.h"
#include "models/json_read.h"
#include "simulation/combined_battle_action.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

// Returns the message of a DecodeError, or the marker "no error" when decoding succeeds. Other
// exception types are not caught, so they escape and fail the calling test; a malformed text that
// does not even parse as JSON would do the same.
std::string decodeError(const char* text) {
  try {
    EntrySlot::fromJson(Json::parse(text));
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "no error";
}

// Fixes which key wins when a slot names several contents: itemId first, then a non-empty
// combinedComponents list, then actionId. Only one of item and action ends up set.
TEST(EntrySlot, ReadOrderItemThenComboThenAction) {
  const EntrySlot both = EntrySlot::fromJson(Json::parse(
      R"({"slotType":1,"slotIndex":2,"level":4,"itemId":"iron_sword","actionId":"punch"})"));
  EXPECT_EQ(both.slotType, SlotType::gear);
  EXPECT_EQ(both.slotIndex, 2);
  EXPECT_EQ(both.level, 4);
  EXPECT_EQ(both.item.get(), Item::ironSword().get());
  EXPECT_FALSE(both.action);

  // A null itemId counts as absent, so reading goes on to actionId. The missing level reads as 1.
  const EntrySlot nullItem = EntrySlot::fromJson(
      Json::parse(R"({"slotType":2,"slotIndex":0,"itemId":null,"actionId":"punch"})"));
  EXPECT_FALSE(nullItem.item);
  EXPECT_EQ(nullItem.action, BattleAction::getById("punch"));
  EXPECT_EQ(nullItem.level, 1);

  // An empty component list does not make a combo; the slot falls back to its actionId.
  const EntrySlot emptyCombo = EntrySlot::fromJson(
      Json::parse(R"({"slotType":2,"slotIndex":0,"actionId":"kick","combinedComponents":[]})"));
  EXPECT_EQ(emptyCombo.action, BattleAction::getById("kick"));

  // Once the list has entries, actionId no longer decides the content, so an id that differs from
  // the components does no harm.
  const EntrySlot combo = EntrySlot::fromJson(Json::parse(
      R"({"slotType":2,"slotIndex":1,"actionId":"ignored",
          "combinedComponents":[{"id":"punch","level":2},{"id":"kick"}]})"));
  ASSERT_TRUE(combo.action);
  const CombinedBattleAction* c = combo.action->asCombined();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->components.size(), 2u);
  EXPECT_EQ(c->components[0]->id, "punch");
  EXPECT_EQ(c->components[0]->level, 2);
  // A component without a level is the catalogue object itself, while the first one, at level 2,
  // is checked by value.
  EXPECT_EQ(c->components[1].get(), BattleAction::getById("kick").get());
}

// The slot's level is carried into the action it holds. At the catalogue level of 1 the shared
// record is reused by address; at another level the slot gets a separate copy.
TEST(EntrySlot, AnAbilitySlotYieldsItsAbilityAtTheSlotLevel) {
  const ActionPtr fireball = BattleAction::getById("fireball");
  const EntrySlot plain =
      EntrySlot::fromJson(Json::parse(R"({"slotType":2,"slotIndex":0,"actionId":"fireball"})"));
  EXPECT_EQ(plain.action.get(), fireball.get()) << "the catalogue record itself at its level";
  const EntrySlot one = EntrySlot::fromJson(
      Json::parse(R"({"slotType":2,"slotIndex":0,"level":1,"actionId":"fireball"})"));
  EXPECT_EQ(one.action.get(), fireball.get());
  // Only the level differs on the copy. Raising the power here as well would apply the scaling
  // twice once the battle scales it.
  const EntrySlot five = EntrySlot::fromJson(
      Json::parse(R"({"slotType":0,"slotIndex":3,"level":5,"actionId":"fireball"})"));
  ASSERT_TRUE(five.action);
  EXPECT_EQ(five.action->level, 5);
  EXPECT_EQ(five.action->power, fireball->power) << "held unscaled; the battle scales at use";
  EXPECT_EQ(fireball->level, 1) << "the catalogue record is untouched";
  // Items stay the catalogue record: the battle ranks their passives by the slot's level.
  const EntrySlot item = EntrySlot::fromJson(
      Json::parse(R"({"slotType":1,"slotIndex":2,"level":4,"itemId":"iron_sword"})"));
  EXPECT_EQ(item.item.get(), Item::ironSword().get());
}

TEST(EntrySlot, ErrorsCarryTheirMessages) {
  // An unknown itemId is an error in its own right; the valid actionId next to it is not used as a
  // fallback.
  EXPECT_EQ(decodeError(R"({"slotType":0,"slotIndex":0,"itemId":"nope","actionId":"punch"})"),
            "Item nope not found");
  EXPECT_EQ(decodeError(R"({"slotType":0,"slotIndex":0})"),
            "Invalid EntrySlot JSON (No item or action)");
  // A null actionId is treated like a missing one and gives the same message.
  EXPECT_EQ(decodeError(R"({"slotType":0,"slotIndex":0,"actionId":null})"),
            "Invalid EntrySlot JSON (No item or action)");
  EXPECT_EQ(decodeError(R"({"slotType":0,"slotIndex":0,"actionId":"nope"})"),
            "Action nope not found");
  // One fault per entry: slot types outside 0 to 2, a missing key, a fractional index, wrong JSON
  // types, and a top-level array. Only the fact that a DecodeError was raised is checked, so the
  // wording of these messages may change freely.
  for (const char* bad : {
           R"({"slotType":3,"slotIndex":0,"actionId":"punch"})",
           R"({"slotType":-1,"slotIndex":0,"actionId":"punch"})",
           R"({"slotType":"0","slotIndex":0,"actionId":"punch"})",
           R"({"slotIndex":0,"actionId":"punch"})",
           R"({"slotType":0,"slotIndex":0.5,"actionId":"punch"})",
           R"({"slotType":0,"slotIndex":0,"level":"1","actionId":"punch"})",
           R"({"slotType":0,"slotIndex":0,"combinedComponents":{"id":"punch"}})",
           R"({"slotType":0,"slotIndex":0,"actionId":5})",
           R"([])",
       })
    EXPECT_NE(decodeError(bad), "no error") << bad;
  // A bad id inside a component must fail the whole slot. Only some std::exception is required
  // here, which is looser than the DecodeError needed above.
  EXPECT_THROW(EntrySlot::fromJson(Json::parse(
                   R"({"slotType":0,"slotIndex":0,"combinedComponents":[{"id":"nope"}]})")),
               std::exception);
}

// The expected text is compared character by character, so both the key order and the presence of
// each key matter. ordered_json keeps insertion order, which makes that order the one toJson
// writes.
TEST(EntrySlot, JsonKeyOrderAndRoundTrips) {
  const EntrySlot item{
      .slotType = SlotType::gear, .slotIndex = 2, .item = Item::ironSword(), .level = 3};
  EXPECT_EQ(item.toJson().dump(),
            R"({"slotType":1,"slotIndex":2,"level":3,"itemId":"iron_sword"})");
  // No level is given, yet the output contains level 1: the default is written out rather than
  // left away.
  const EntrySlot ability{
      .slotType = SlotType::loop, .slotIndex = 0, .action = BattleAction::getById("fireball")};
  EXPECT_EQ(ability.toJson().dump(),
            R"({"slotType":2,"slotIndex":0,"level":1,"actionId":"fireball"})");

  // The component levels, 3 and 1, are separate from the level of the slot, which stays 1.
  const auto combo = CombinedBattleAction::make(
      {BattleAction::getById("punch")->copyWithLevel(3), BattleAction::getById("kick")});
  const EntrySlot comboSlot{.slotType = SlotType::loop, .slotIndex = 1, .action = combo};
  const Json written = comboSlot.toJson();
  EXPECT_EQ(written.dump(),
            R"({"slotType":2,"slotIndex":1,"level":1,"actionId":"punch","combinedComponents":)"
            R"([{"id":"punch","level":3},{"id":"kick","level":1}]})");
  // Reading back goes through combinedComponents, not through the actionId of "punch" written
  // beside it. Otherwise the combo would shrink to a single action and lose the level 3.
  const EntrySlot back = EntrySlot::fromJson(written);
  ASSERT_TRUE(back.action && back.action->asCombined());
  EXPECT_EQ(back.action->asCombined()->components[0]->level, 3);
  EXPECT_EQ(back.toJson(), written);
}

TEST(EntrySlot, CopyWithAndName) {
  const EntrySlot s{
      .slotType = SlotType::inventory, .slotIndex = 7, .item = Item::ironSword(), .level = 2};
  const EntrySlot moved = s.copyWith(1, SlotType::gear);
  EXPECT_EQ(moved.slotType, SlotType::gear);
  EXPECT_EQ(moved.slotIndex, 1);
  EXPECT_EQ(moved.level, 2);
  EXPECT_EQ(moved.item.get(), s.item.get());
  // Leaving out the slot type keeps the current one; only the index is replaced.
  EXPECT_EQ(s.copyWith(4).slotType, SlotType::inventory);
  EXPECT_EQ(s.name(), "Iron Sword");
  // The name comes from whichever content is set. It is the display name, which differs from the
  // id, and the sort test below relies on that.
  EXPECT_EQ((EntrySlot{.action = BattleAction::getById("fireball")}).name(), "Magma-Sphere");
}

// The two views settle duplicates in opposite ways: equipment takes the first slot with a given
// index, the inventory grid the last. Positions without a slot come back as null or as an empty
// cell.
TEST(Views, EquipmentAndInventoryCells) {
  Equipment eq{{EntrySlot{.slotType = SlotType::gear, .slotIndex = 0, .item = Item::leatherCap()},
                EntrySlot{.slotType = SlotType::gear, .slotIndex = 2, .item = Item::ironSword()},
                EntrySlot{.slotType = SlotType::gear, .slotIndex = 2, .item = Item::voidBlade()}}};
  EXPECT_EQ(eq.head().get(), Item::leatherCap().get());
  EXPECT_EQ(eq.mainHand().get(), Item::ironSword().get()) << "first slot with the index wins";
  EXPECT_EQ(eq.body(), nullptr);
  EXPECT_EQ(eq.secondary(), nullptr);

  Inventory empty;
  EXPECT_EQ(empty.capacity, 200);
  const auto cells = empty.entries();
  ASSERT_EQ(cells.size(), 200u);
  for (const auto& c : cells) EXPECT_FALSE(c);

  // Valid indices run from 0 to 199 with the default capacity, so 200 and -1 are left out of the
  // grid instead of being written out of bounds. The two slots at index 5 share one cell, which
  // leaves a single filled cell out of four slots.
  Inventory inv{{EntrySlot{.slotIndex = 5, .item = Item::ironSword()},
                 EntrySlot{.slotIndex = 5, .item = Item::voidBlade()},
                 EntrySlot{.slotIndex = 200, .item = Item::leatherCap()},
                 EntrySlot{.slotIndex = -1, .item = Item::leatherCap()}}};
  const auto filled = inv.entries();
  ASSERT_EQ(filled.size(), 200u);
  EXPECT_EQ(filled[5]->item.get(), Item::voidBlade().get()) << "a later slot replaces an earlier";
  EXPECT_EQ(
      std::count_if(filled.begin(), filled.end(), [](const auto& c) { return c.has_value(); }), 1);
}

// The two overloads differ only in whether the slot holds an item or an action; the pointer type
// picks the right one.
EntrySlot inv(std::int64_t index, ItemPtr item) {
  return EntrySlot{.slotType = SlotType::inventory, .slotIndex = index, .item = std::move(item)};
}
EntrySlot inv(std::int64_t index, ActionPtr action) {
  return EntrySlot{
      .slotType = SlotType::inventory, .slotIndex = index, .action = std::move(action)};
}
// Works on a copy of the catalogue item, so changing name, slot and rarity does not leak into
// other tests that read the iron sword.
std::shared_ptr<Item> namedItem(const char* name, ItemSlot slot, ItemRarity rarity) {
  auto item = std::make_shared<Item>(*Item::ironSword());
  item->name = name;
  item->slot = slot;
  item->rarity = rarity;
  return item;
}

// Inventory slots are ordered by one key after another: items before actions, then item slot or
// action type, then rarity from high to low, then name. Gear and loop slots go in front and are
// left as they are.
TEST(InventorySort, OrdersByKindTypeRarityThenName) {
  const ActionPtr heal = BattleAction::getById("heal");          // heal, common
  const ActionPtr fireball = BattleAction::getById("fireball");  // attack, common
  const ActionPtr hyper = BattleAction::getById("hyper_beam");   // attack, legendary
  const auto bravo = namedItem("Bravo", ItemSlot::head, ItemRarity::common);
  const auto alpha = namedItem("alpha", ItemSlot::head, ItemRarity::common);
  const auto epicHead = namedItem("Zed", ItemSlot::head, ItemRarity::epic);
  const auto body = namedItem("Armor", ItemSlot::body, ItemRarity::legendary);
  const EntrySlot gear{.slotType = SlotType::gear, .slotIndex = 3, .item = Item::luckyCoin()};
  const EntrySlot loop{.slotType = SlotType::loop, .slotIndex = 0, .action = fireball};

  // The input mixes the three slot types and uses scattered indices, so neither position nor index
  // can produce the expected order by accident.
  const std::vector<EntrySlot> slots{inv(9, heal),  gear,          inv(4, fireball),
                                     inv(7, bravo), inv(0, hyper), loop,
                                     inv(3, body),  inv(8, alpha), inv(5, epicHead)};
  const auto sorted = sortInventorySlots(slots, true);
  ASSERT_EQ(sorted.size(), slots.size());
  EXPECT_EQ(sorted[0].item.get(), gear.item.get());
  EXPECT_EQ(sorted[0].slotIndex, 3);
  EXPECT_EQ(sorted[1].action.get(), loop.action.get());
  // Each neighbouring pair tests one key. Zed leads as the epic head; alpha precedes Bravo only if
  // case is ignored, since a plain byte comparison puts capitals first; Armor is legendary yet
  // follows the common heads, so item slot outranks rarity. Among the attacks the legendary one
  // leads, and the heal comes last.
  const std::vector<std::string> expected{"Zed",         "alpha",        "Bravo", "Armor",
                                          "Prism-Lance", "Magma-Sphere", "Heal"};
  // The offset of 2 skips the gear and loop slots. Inventory indices are renumbered from 0 without
  // gaps, replacing the old values.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(sorted[i + 2].name(), expected[i]) << i;
    EXPECT_EQ(sorted[i + 2].slotIndex, static_cast<std::int64_t>(i));
    EXPECT_EQ(sorted[i + 2].slotType, SlotType::inventory);
  }

  // Descending order mirrors the inventory part only. It still starts at offset 2, and the new
  // indices count upwards again.
  const auto reversed = sortInventorySlots(slots, false);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(reversed[i + 2].name(), expected[expected.size() - 1 - i]);
    EXPECT_EQ(reversed[i + 2].slotIndex, static_cast<std::int64_t>(i));
  }
}

// The two swords tie on all sort keys, so the input order decides: level 2 stays ahead of level 5
// although its old index, 50, is higher than 20. Neither index nor level may act as a tie-breaker,
// and each slot keeps its own level.
TEST(InventorySort, EqualSlotsKeepTheirOrderAndLevels) {
  const std::vector<EntrySlot> slots{
      EntrySlot{
          .slotType = SlotType::inventory, .slotIndex = 50, .item = Item::ironSword(), .level = 2},
      inv(10, BattleAction::getById("punch")),
      EntrySlot{
          .slotType = SlotType::inventory, .slotIndex = 20, .item = Item::ironSword(), .level = 5}};
  const auto sorted = sortInventorySlots(slots, true);
  EXPECT_EQ(sorted[0].level, 2);
  EXPECT_EQ(sorted[1].level, 5);
  EXPECT_TRUE(sorted[2].action);
  EXPECT_TRUE(sortInventorySlots({}, true).empty());
}

}  // namespace
}  // namespace grivvet
