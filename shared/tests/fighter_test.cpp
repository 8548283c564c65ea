/*
 * Exercises a fighter from construction to reward: derived stats, energy bookkeeping, the slot
 * views, copying, JSON and applyReward. Constructing, decoding or calling copyWith computes totals
 * from base stats, level and worn gear, then fills health and energy to their maximum. Battle
 * state lives beside the persistent data: it is absent from the JSON, and copyWith resets the
 * pools but clones the effects. Small builders below supply slots and a level 1 fighter with round
 * stats, so the expected numbers can be worked out by hand.
 */
#include "simulation/fighter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

#include "models/json_read.h"
#include "models/reward_option.h"
#include "simulation/combined_battle_action.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

// The slot index is taken from the item's own slot value, so the piece lands where the equipment
// view looks for it. The item must not be null. The level is that of the slot, not of the item.
EntrySlot gear(ItemPtr item, std::int64_t level = 1) {
  return EntrySlot{.slotType = SlotType::gear,
                   .slotIndex = static_cast<std::int64_t>(item->slot),
                   .item = item,
                   .level = level};
}
EntrySlot loop(std::int64_t index, const char* id) {
  return EntrySlot{
      .slotType = SlotType::loop, .slotIndex = index, .action = BattleAction::getById(id)};
}
EntrySlot bag(std::int64_t index, const char* itemId) {
  return EntrySlot{
      .slotType = SlotType::inventory, .slotIndex = index, .item = Item::getById(itemId)};
}

// The stats are listed as health, attack, defense, speed, energy. At level 1 they apply unscaled,
// so an expected value that differs from these points to gear, growth or a reward.
Fighter make(std::int64_t level = 1, std::vector<EntrySlot> slots = {},
             Stats stats = {100, 10, 5, 10, 100}) {
  return Fighter({.id = "f1",
                  .name = "Tester",
                  .species = Species::fox,
                  .baseStats = stats,
                  .slots = std::move(slots),
                  .level = level});
}

// Health grows with the full level factor, energy with its square root: at level 5 the factor is
// about 2.5493, so 100 health becomes 255 and 100 energy becomes 100 x 1.597 = 160.
TEST(Fighter, StartsAtFullHealthAndEnergyWithGear) {
  const Fighter f = make(5);
  EXPECT_EQ(f.totalStats().health, 255);
  EXPECT_EQ(f.baseMaxEnergy(), 160);
  EXPECT_EQ(f.currentHealth, 255);
  EXPECT_EQ(f.currentEnergy, 160);
  EXPECT_EQ(f.grownMaxEnergy, 0);
  // maxPool divides the square root back out, which brings 160 down to roughly 100 again; the
  // small excess comes from the earlier rounding.
  EXPECT_DOUBLE_EQ(f.maxPool(), 160 / std::sqrt(Stats::getLevelScalingFactor(5)));
  EXPECT_EQ(make(1).energyRegenPerTurn(), 10);  // (2 x 10 + 5) x 0.4

  // Worn energy counts before the square root; the same item in the bag counts for nothing.
  const Fighter worn = make(5, {gear(Item::aetherOrb())});
  // The total stays at 120 because the level factor is applied in baseMaxEnergy, not in the stat
  // itself.
  EXPECT_EQ(worn.totalStats().energy, 120);
  EXPECT_EQ(worn.baseMaxEnergy(), 192);  // 120 x sqrt(2.5493) = 191.6
  EXPECT_EQ(worn.currentEnergy, 192);
  // The comparison covers all stats, so an item in the bag may not contribute to any of them.
  const Fighter carried = make(5, {bag(0, "aether_orb")});
  EXPECT_EQ(carried.totalStats(), make(5).totalStats());

  // Gear stats are added unscaled, negatives included.
  const Fighter fury = make(1, {gear(Item::amuletOfFury(), 9)});
  EXPECT_EQ(fury.totalStats(), (Stats{90, 20, 0, 15, 100}));
  EXPECT_EQ(fury.currentHealth, 90);
}

// The energy calls return the amount that really moved, not the amount asked for, so a caller can
// pass the result on, for example to a thief. Zero and negative gains do nothing.
TEST(Fighter, EnergyOperations) {
  Fighter f = make(1);
  EXPECT_EQ(f.gainEnergy(0), 0);
  EXPECT_EQ(f.gainEnergy(-5), 0);
  EXPECT_EQ(f.loseEnergy(0), 0);
  EXPECT_EQ(f.loseEnergy(30), 30);
  EXPECT_EQ(f.currentEnergy, 70);
  // From 70 there is room for 30, so a gain of 50 reports 30.
  EXPECT_EQ(f.gainEnergy(50), 30) << "stops at the maximum";
  EXPECT_EQ(f.currentEnergy, 100);
  EXPECT_EQ(f.loseEnergy(500), 100);
  EXPECT_EQ(f.currentEnergy, 0);

  EXPECT_EQ(f.growMaxEnergy(0), 0);
  EXPECT_EQ(f.growMaxEnergy(25), 25);
  EXPECT_EQ(f.maxEnergy(), 125);
  EXPECT_EQ(f.currentEnergy, 0) << "growth does not fill the pool";
  // Growth ends at 100 in total for this fighter: after 25 only 75 are left, and a further request
  // returns 0.
  EXPECT_EQ(f.growMaxEnergy(1000), 75) << "cut to the remaining room";
  EXPECT_EQ(f.grownMaxEnergy, 100);
  EXPECT_EQ(f.growMaxEnergy(10), 0);
  // The empty pool takes base and growth together, 100 + 100. maxPool then equals 200 because the
  // level factor is 1 at level 1.
  EXPECT_EQ(f.gainEnergy(1000), 200);
  EXPECT_DOUBLE_EQ(f.maxPool(), 200.0);
}

TEST(Fighter, ActionsAreTheLoopInIndexOrder) {
  // The loop is stored out of order and mixed with bag slots. The ability "heal" lies in the
  // inventory, so it must not show up among the actions.
  const Fighter f = make(1, {loop(2, "kick"), bag(0, "iron_sword"), loop(0, "punch"),
                             EntrySlot{.slotType = SlotType::inventory,
                                       .slotIndex = 1,
                                       .action = BattleAction::getById("heal")},
                             loop(1, "fireball")});
  const auto actions = f.actions();
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0]->id, "punch");
  EXPECT_EQ(actions[1]->id, "fireball");
  EXPECT_EQ(actions[2]->id, "kick");
  EXPECT_TRUE(make(1).actions().empty());
  // Equal indices keep their stored order, whether the loop is stored in order or sorted.
  const auto ids = [](const Fighter& x) {
    std::vector<std::string> out;
    for (const ActionPtr& a : x.actions()) out.push_back(a->id);
    return out;
  };
  // The second list below needs sorting while the first does not; kick must stay ahead of fireball
  // at the shared index 1 in both, which calls for a stable sort.
  const std::vector<std::string> expected{"punch", "kick", "fireball"};
  EXPECT_EQ(ids(make(1, {loop(0, "punch"), loop(1, "kick"), loop(1, "fireball")})), expected);
  EXPECT_EQ(ids(make(1, {loop(1, "kick"), loop(1, "fireball"), loop(0, "punch")})), expected);
  // The bag view counts the sword and the stored ability alike, as it selects by slot type and not
  // by content.
  EXPECT_EQ(f.inventory().slots.size(), 2u);
  EXPECT_TRUE(f.equipment().slots.empty());
}

// Copies must not share effect objects, or a turn played on one fighter would run down the effects
// of the other. Both copyWith and the plain copy constructor are held to this.
TEST(Fighter, EffectsAreClonedOnCopyAndExpireInOrder) {
  Fighter f = make(1);
  // The test keeps its own pointer to the zone, which is the very object stored in f, so a later
  // change through it is seen by f but not by the copies.
  auto zone = std::make_shared<ZoneEffect>(
      ZoneEffect::Params{.id = "spores", .name = "Spores", .duration = 2, .blocksHealing = true});
  f.effects.push_back(zone);
  f.effects.push_back(std::make_shared<StunEffect>(StunEffect::Params{.id = "s", .duration = 0}));
  f.effects.push_back(std::make_shared<StunEffect>(StunEffect::Params{.id = "t", .duration = 1}));
  EXPECT_TRUE(f.healingBlocked());

  const Fighter copy = f.copyWith({.gold = 5});
  ASSERT_EQ(copy.effects.size(), 3u);
  EXPECT_NE(copy.effects[0].get(), zone.get());
  EXPECT_EQ(copy.effects[0]->id, "spores");
  EXPECT_EQ(copy.gold, 5);
  const Fighter plainCopy = f;
  EXPECT_NE(plainCopy.effects[0].get(), zone.get());

  // Removal takes out effects whose duration is 0 and does not count durations down itself: "t" at
  // 1 survives, and the rest keep their order.
  f.removeExpiredEffects();
  ASSERT_EQ(f.effects.size(), 2u);
  EXPECT_EQ(f.effects[0]->id, "spores");
  EXPECT_EQ(f.effects[1]->id, "t");
  // An expired zone stops blocking at once, even though it still sits in the effect list until the
  // next removal.
  zone->setDuration(0);
  EXPECT_FALSE(f.healingBlocked());
  EXPECT_EQ(copy.effects.size(), 3u);
}

// Identity, progress and slots carry over unless overridden. Health and energy are refilled for
// the new level, and grown energy returns to 0, so a copy never begins with the wounds of its
// source.
TEST(Fighter, CopyWithResetsBattleStateAndKeepsIdentity) {
  Fighter f = make(3, {loop(0, "punch")});
  f.currentHealth = 1;
  f.currentEnergy = 0;
  f.grownMaxEnergy = 20;
  f.score = 7;
  f.league = "Gold";
  f.countryCode = "DE";
  f.battleHistory = {true, false};
  const Fighter c = f.copyWith({.level = 4, .name = std::string("Renamed")});
  EXPECT_EQ(c.id, "f1");
  EXPECT_EQ(c.name, "Renamed");
  EXPECT_EQ(c.level, 4);
  EXPECT_EQ(c.score, 7);
  EXPECT_EQ(c.league, "Gold");
  EXPECT_EQ(c.countryCode, "DE");
  EXPECT_EQ(c.battleHistory, (std::vector<bool>{true, false}));
  EXPECT_EQ(c.slots.size(), 1u);
  EXPECT_EQ(c.grownMaxEnergy, 0);
  EXPECT_EQ(c.currentHealth, c.totalStats().health);
  EXPECT_EQ(c.currentEnergy, c.baseMaxEnergy());
}

// The text fixes the key order and shows what is persistent. Slots are written in stored order,
// not grouped by type, and a missing country code is written as null rather than left out.
TEST(Fighter, JsonKeyOrderAndRoundTrip) {
  Fighter f = make(3, {loop(0, "punch"), gear(Item::ironSword(), 4)});
  f.xp = 12;
  f.gold = 30;
  f.battleHistory = {true};
  const Json j = f.toJson();
  EXPECT_EQ(j.dump(),
            R"({"id":"f1","name":"Tester","species":"fox",)"
            R"("baseStats":{"health":100,"attack":10,"defense":5,"speed":10,"energy":100},)"
            R"("slots":[{"slotType":2,"slotIndex":0,"level":1,"actionId":"punch"},)"
            R"({"slotType":1,"slotIndex":2,"level":4,"itemId":"iron_sword"}],)"
            R"("level":3,"xp":12,"gold":30,"score":0,"league":"Rookie","countryCode":null,)"
            R"("battleHistory":[true]})");
  // Current health, energy and effects have no keys, so a decoded fighter starts fresh at full
  // health.
  Fighter hurt = Fighter::fromJson(j);
  EXPECT_EQ(hurt.toJson(), j);
  EXPECT_EQ(hurt.currentHealth, hurt.totalStats().health);
  EXPECT_TRUE(hurt.effects.empty());
}

// Optional keys fall back to defaults: level 1, league "Rookie", no slots and 100 base energy. An
// unknown species becomes bear instead of failing, so data with a species this code does not know
// can still be read.
TEST(Fighter, FromJsonDefaultsAndUnknownSpecies) {
  const Fighter f = Fighter::fromJson(Json::parse(
      R"({"id":"x","name":"N","species":"dragon","baseStats":{"health":50,"attack":5,"defense":5,"speed":5},"countryCode":null})"));
  EXPECT_EQ(f.species, Species::bear);
  EXPECT_TRUE(f.slots.empty());
  EXPECT_EQ(f.level, 1);
  EXPECT_EQ(f.league, "Rookie");
  EXPECT_FALSE(f.countryCode);
  EXPECT_TRUE(f.battleHistory.empty());
  EXPECT_EQ(f.baseStats.energy, 100);
  EXPECT_TRUE(f.toJson()["countryCode"].is_null());
  // Species names are matched without regard to case.
  EXPECT_EQ(
      Fighter::fromJson(
          Json::parse(
              R"({"id":"x","name":"N","species":"OWL","baseStats":{"health":1,"attack":1,"defense":1,"speed":1}})"))
          .species,
      Species::owl);
}

// The first four texts each lack one required key: id, name, baseStats and species. The others
// carry a wrong type or an unknown action. A missing species is an error although an unknown one
// is not, and one bad slot rejects the whole fighter rather than being dropped.
TEST(Fighter, FromJsonRejectsBadInput) {
  const char* base = R"("baseStats":{"health":1,"attack":1,"defense":1,"speed":1})";
  const std::string bad[] = {
      std::string(R"({"name":"N","species":"bear",)") + base + "}",
      std::string(R"({"id":"x","species":"bear",)") + base + "}",
      R"({"id":"x","name":"N","species":"bear"})",
      std::string(R"({"id":"x","name":"N",)") + base + "}",
      std::string(R"({"id":"x","name":"N","species":"bear","level":2.5,)") + base + "}",
      std::string(R"({"id":"x","name":"N","species":"bear","xp":"3",)") + base + "}",
      std::string(R"({"id":"x","name":"N","species":"bear","slots":{},)") + base + "}",
      std::string(R"({"id":"x","name":"N","species":"bear","battleHistory":[1],)") + base + "}",
      std::string(
          R"({"id":"x","name":"N","species":"bear","slots":[{"slotType":0,"slotIndex":0,"actionId":"nope"}],)") +
          base + "}",
  };
  for (const std::string& text : bad)
    EXPECT_THROW(Fighter::fromJson(Json::parse(text)), DecodeError) << text;
}

// Two separate limits apply: 1000 slots in total and 64 loop slots. Both are tested on the last
// accepted and the first rejected count.
TEST(Fighter, FromJsonCapsSlotsAndLoop) {
  // Slot type 0 fills the bag and 2 the loop. Each slot gets its own index, so the bag case also
  // shows that indices beyond the 200 cells of the grid are accepted on reading.
  auto withSlots = [](std::size_t count, int slotType) {
    Json j = Json::parse(
        R"({"id":"x","name":"N","species":"bear","baseStats":{"health":1,"attack":1,"defense":1,"speed":1}})");
    Json slots = Json::array();
    for (std::size_t i = 0; i < count; ++i)
      slots.push_back({{"slotType", slotType}, {"slotIndex", i}, {"actionId", "punch"}});
    j["slots"] = slots;
    return j;
  };
  EXPECT_EQ(Fighter::fromJson(withSlots(1000, 0)).slots.size(), 1000u);
  EXPECT_THROW(Fighter::fromJson(withSlots(1001, 0)), DecodeError);
  EXPECT_EQ(Fighter::fromJson(withSlots(64, 2)).actions().size(), 64u);
  EXPECT_THROW(Fighter::fromJson(withSlots(65, 2)), DecodeError);
}

TEST(Fighter, HostileNumbersFailCleanly) {
  // Level-scaled health beyond the 64-bit range is a decoding error, not a wrapped value.
  EXPECT_THROW(
      Fighter::fromJson(Json::parse(
          R"({"id":"x","name":"N","species":"bear","level":50,)"
          R"("baseStats":{"health":4611686018427387904,"attack":1,"defense":1,"speed":1}})")),
      DecodeError);
  // Values that fit alone but overflow in a derived formula throw instead of wrapping.
  const Fighter fast = make(1, {}, {1, 1, 1, std::int64_t{1} << 62, 100});
  EXPECT_THROW(fast.energyRegenPerTurn(), std::overflow_error);
  Fighter f = make(1);
  // With a full pool, adding the amount before comparing with the maximum would overflow; the gain
  // has to be limited by the free room, which is 0.
  EXPECT_EQ(f.gainEnergy(std::numeric_limits<std::int64_t>::max()), 0);
  EXPECT_EQ(f.currentEnergy, 100);
}

// Leaves the payload empty. Each test sets the field that belongs to the type, and a reward used
// without one must change nothing.
RewardOption reward(RewardType type) {
  return RewardOption{.id = "r", .title = "T", .description = "D", .type = type};
}

// Item rewards change f itself and also return the result. An owned item is updated where it sits,
// even when worn; an unowned one goes into the bag.
TEST(FighterReward, ItemReplacesTheOwnedSlotOrFillsTheFirstFreeCell) {
  Fighter f = make(1, {gear(Item::ironSword(), 2), bag(0, "leather_cap"), bag(1, "lucky_coin"),
                       bag(3, "wooden_buckler")});
  RewardOption r = reward(RewardType::item);
  // This is a different object from the one in the slot, so ownership cannot be decided by
  // address. The new level has to reach both the slot and the item.
  r.item = Item::ironSword()->copyWith(4);
  const Fighter same = f.applyReward(r);
  ASSERT_EQ(f.slots.size(), 4u);
  EXPECT_EQ(f.slots[0].slotType, SlotType::gear);
  EXPECT_EQ(f.slots[0].level, 4);
  EXPECT_EQ(f.slots[0].item->level, 4);
  EXPECT_EQ(same.slots[0].level, 4);

  // Bag cells 0, 1 and 3 are taken, so the gap at 2 is used rather than the end.
  r.item = Item::voidBlade();
  f.applyReward(r);
  ASSERT_EQ(f.slots.size(), 5u);
  EXPECT_EQ(f.slots[4].slotType, SlotType::inventory);
  EXPECT_EQ(f.slots[4].slotIndex, 2);
  EXPECT_EQ(f.slots[4].level, 1);

  // With cells 0 to 199 occupied the reward is still kept, at the next index, 200.
  std::vector<EntrySlot> full;
  for (std::int64_t i = 0; i < 200; ++i) full.push_back(bag(i, "leather_cap"));
  Fighter crowded = make(1, full);
  crowded.applyReward(r);
  EXPECT_EQ(crowded.slots.back().slotIndex, 200);
}

// The search for an owned ability covers plain slots and the components of a combo; only when
// neither holds it is a bag slot added.
TEST(FighterReward, AbilityReplacesThePlainSlotThenTheComboComponent) {
  const auto combo =
      CombinedBattleAction::make({BattleAction::getById("punch"), BattleAction::getById("kick")});
  Fighter f =
      make(1, {loop(0, "fireball"),
               EntrySlot{.slotType = SlotType::loop, .slotIndex = 1, .action = combo, .level = 3}});
  RewardOption r = reward(RewardType::action);
  r.action = BattleAction::getById("fireball")->copyWithLevel(2);
  f.applyReward(r);
  // For a plain slot the action and the slot must agree on the new level.
  EXPECT_EQ(f.slots[0].action->level, 2);
  EXPECT_EQ(f.slots[0].level, 2);

  r.action = BattleAction::getById("kick")->copyWithLevel(4);
  f.applyReward(r);
  ASSERT_EQ(f.slots.size(), 2u);
  // The combo is rebuilt around the new component, so punch stays in first place and kick rises to
  // 4. This pointer is borrowed from the slot and is read before the next reward is applied.
  const CombinedBattleAction* merged = f.slots[1].action->asCombined();
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->components[1]->level, 4);
  EXPECT_EQ(merged->components[0]->id, "punch");
  EXPECT_EQ(f.slots[1].level, 3) << "the combo slot keeps its level";

  r.action = BattleAction::getById("heal");
  f.applyReward(r);
  ASSERT_EQ(f.slots.size(), 3u);
  EXPECT_EQ(f.slots[2].slotType, SlotType::inventory);
  EXPECT_EQ(f.slots[2].slotIndex, 0);
}

// Unlike item and ability rewards, these leave f untouched and deliver the change only in the
// returned fighter. A caller who ignores the result loses the reward.
TEST(FighterReward, StatGoldAndExperience) {
  Fighter f = make(1);
  f.xp = 50;
  RewardOption xp = reward(RewardType::xp);
  xp.xpValue = 300;
  const Fighter levelled = f.applyReward(xp);
  // The 50 already held plus 300 make 350. Going from level 1 to 3 uses up 300, and the remaining
  // 50 carry over, so one reward can cross several levels.
  EXPECT_EQ(levelled.level, 3);
  EXPECT_EQ(levelled.xp, 50);

  RewardOption gold = reward(RewardType::gold);
  gold.goldValue = 25;
  EXPECT_EQ(f.applyReward(gold).gold, 25);

  RewardOption stat = reward(RewardType::stat);
  stat.stats = Stats::fromJson(Json::parse(R"({"health":5,"attack":1,"defense":0,"speed":0})"));
  const Fighter stronger = f.applyReward(stat);
  // The reward is added field by field to the base stats. Since its JSON names no energy, 100 is
  // added to the 100 already there, giving 200.
  EXPECT_EQ(stronger.baseStats, (Stats{105, 11, 5, 10, 200})) << "absent energy reads as 100";

  EXPECT_EQ(f.applyReward(reward(RewardType::gold)).gold, 0) << "no payload: unchanged";
  EXPECT_EQ(f.applyReward(reward(RewardType::character)).toJson(), f.toJson());
  // Still 0 after the reward of 25 above, which shows that the gold went only to the returned
  // copy.
  EXPECT_EQ(f.gold, 0);
}

}  // namespace
}  // namespace grivvet
