// A battle fought again from the fighters' JSON snapshots is the battle that was fought: the
// snapshots keep only ids and slot levels, so every slot must yield its ability at that level.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/item.h"
#include "simulation/battle_simulator.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter.h"
#include "simulation/fighter_archetype.h"

namespace grivvet {
namespace {

ActionPtr ability(const char* id) {
  const ActionPtr a = BattleAction::getById(id);
  EXPECT_TRUE(a) << id;
  return a;
}

// Slots as the live paths build them: a won or upgraded ability is a copy at the slot's level
// (rewards), an item a copy at the slot's level (the client's conversion of server records).
EntrySlot upgradedLoop(std::int64_t index, const char* id, std::int64_t level) {
  // The action's level and the slot's level are set from the same value. A snapshot stores only
  // the slot's level, so a mismatch here would make the rebuilt ability differ from the live one.
  return EntrySlot{.slotType = SlotType::loop,
                   .slotIndex = index,
                   .action = ability(id)->copyWithLevel(level),
                   .level = level};
}

// For gear, slotIndex is the item's place as an enum number, so a secondary item goes to index 3.
EntrySlot upgradedGear(const ItemPtr& item, std::int64_t level) {
  return EntrySlot{.slotType = SlotType::gear,
                   .slotIndex = static_cast<std::int64_t>(item->slot),
                   .item = item->copyWith(level),
                   .level = level};
}

Fighter withSlots(const FighterArchetype& archetype, std::vector<EntrySlot> slots,
                  std::int64_t level) {
  Fighter f = archetype.createFighter();
  f = f.copyWith({.level = level});
  return f.copyWith({.slots = std::move(slots)});
}

// Takes the first match in catalogue order, so reordering the catalogue can change which item the
// battles use. After recording a failure it still returns a real item, since callers dereference
// the result.
ItemPtr firstItemWithPassives(ItemSlot place) {
  for (const ItemPtr& item : Item::allItems())
    if (item->slot == place && !item->passives.empty()) return item;
  ADD_FAILURE() << "no catalogue item with passives for that place";
  return Item::allItems().front();
}

struct Pairing {
  const char* name;
  Fighter player;
  Fighter opponent;
};

// Three set-ups, each aimed at something a snapshot could lose: ability levels, item levels beside
// abilities, and a combo. The combo's parts stand at levels 2 and 4 while its slot is at 3, so the
// slot level alone cannot describe them.
std::vector<Pairing> pairings() {
  const auto& bear = GrivvetConfig::bear();
  const auto& fox = GrivvetConfig::fox();
  const auto& lizard = GrivvetConfig::lizard();
  const auto combo = CombinedBattleAction::make(
      {ability("fireball")->copyWithLevel(2), ability("punch")->copyWithLevel(4)});
  return {
      {"upgraded abilities",
       withSlots(bear, {upgradedLoop(0, "fireball", 5), upgradedLoop(1, "punch", 3)}, 6),
       withSlots(fox, {upgradedLoop(0, "kick", 4), upgradedLoop(1, "fireball", 2)}, 6)},
      {"upgraded items beside upgraded abilities",
       withSlots(lizard,
                 {upgradedLoop(0, "fireball", 5),
                  upgradedGear(firstItemWithPassives(ItemSlot::mainHand), 4),
                  upgradedGear(firstItemWithPassives(ItemSlot::body), 7)},
                 8),
       withSlots(bear, {upgradedLoop(0, "kick", 5), upgradedGear(Item::ironSword(), 3)}, 8)},
      {"combo beside an upgraded ability",
       withSlots(
           fox,
           {EntrySlot{.slotType = SlotType::loop, .slotIndex = 0, .action = combo, .level = 3},
            upgradedLoop(1, "kick", 5)},
           10),
       withSlots(lizard, {upgradedLoop(0, "punch", 5), upgradedLoop(1, "fireball", 4)}, 10)},
  };
}

// Goes through actual text instead of the JSON object, so anything lost in writing or parsing
// shows up as well.
Fighter fromSnapshot(const Fighter& f) {
  return Fighter::fromJson(nlohmann::ordered_json::parse(f.toJson().dump()));
}

TEST(ReplayParity, ASnapshotSlotHoldsItsAbilityAtTheSlotLevel) {
  for (const Pairing& p : pairings()) {
    const Fighter back = fromSnapshot(p.player);
    for (const EntrySlot& slot : back.slots) {
      // Gear slots have no action, and a combo's parts carry levels of their own, so neither can
      // be compared with the slot level.
      if (!slot.action || slot.action->asCombined()) continue;
      EXPECT_EQ(slot.action->level, slot.level) << p.name << ": " << slot.action->id;
    }
  }
}

// Both battles use the same seed, so they differ only if a fighter changed on its way through the
// snapshot. Three seeds for each of three pairings make nine comparisons.
TEST(ReplayParity, ABattleFoughtAgainFromSnapshotsEqualsTheLiveOneEntryForEntry) {
  for (const Pairing& p : pairings()) {
    for (const std::int64_t seed : {1, 77, 4242}) {
      SCOPED_TRACE(std::string(p.name) + ", seed " + std::to_string(seed));
      const BattleResult live = BattleSimulator(p.player, p.opponent, seed).simulate();
      const BattleResult replayed =
          BattleSimulator(fromSnapshot(p.player), fromSnapshot(p.opponent), seed).simulate();
      // Must stop the test on a mismatch, because the loop below indexes both logs by the live
      // length.
      ASSERT_EQ(replayed.logs.size(), live.logs.size());
      // Stops at the first differing entry, which is the useful one: after it the two battles have
      // already parted.
      for (std::size_t i = 0; i < live.logs.size(); ++i)
        ASSERT_EQ(replayed.logs[i], live.logs[i]) << "entry " << i;
      EXPECT_EQ(replayed.winnerId, live.winnerId);
    }
  }
}

}  // namespace
}  // namespace grivvet
