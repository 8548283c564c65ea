/*
 * Pins the item catalogue: its order, families, icon cells, chosen rows and the JSON form of an
 * item. Tests walk the rows through items() or fetch one with itemById(), then narrow its passive
 * with as<>() to read the tables indexed by rank. Position 20 divides the list: rows before it
 * stop at level 5, while the rows from it on go to level 10, have zero stats and hold exactly one
 * ranked passive. Adding, moving or rebalancing a row therefore means updating the positions,
 * counts or values expected here.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "models/item.h"
#include "models/json_read.h"
#include "simulation/item_passive.h"
#include "simulation/over_time_effects.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

const std::vector<ItemPtr>& items() {
  return Item::allItems();
}
// EXPECT is used because gtest's ASSERT macros need a function returning void. An unknown id is
// reported by name, but the null pointer still goes back to the caller. Callers dereference the
// result at once, so an id passed here must exist in the catalogue.
ItemPtr itemById(const char* id) {
  ItemPtr i = Item::getById(id);
  EXPECT_TRUE(i) << id;
  return i;
}

TEST(ItemCatalogue, OrderIdsAndMembers) {
  ASSERT_EQ(items().size(), 82u);
  EXPECT_EQ(items()[0]->id, "iron_sword");
  EXPECT_EQ(items()[81]->id, "eternal_whetstone");
  EXPECT_EQ(Item::ringOfRegeneration()->id, "ring_regen");
  // Comparing get() checks identity: the named accessor must return the very object in the list,
  // not an equal copy.
  EXPECT_EQ(Item::ringOfRegeneration().get(), items()[18].get());
  EXPECT_EQ(Item::ironbloomGauntlet().get(), items()[20].get());
  EXPECT_EQ(Item::eternalWhetstone().get(), items()[81].get());
  EXPECT_EQ(Item::registry().size(), 82u);
  std::set<std::string> ids, names;
  for (const ItemPtr& item : items()) {
    // insert().second is false for a value already in the set, so a duplicate id or name fails
    // here and is printed.
    EXPECT_TRUE(ids.insert(item->id).second) << item->id;
    EXPECT_TRUE(names.insert(item->name).second) << item->name;
    EXPECT_EQ(item->level, 1);
    EXPECT_EQ(Item::getById(item->id).get(), item.get());
    EXPECT_FALSE(item->description.empty()) << item->id;
  }
  // The id is what an item's JSON stores, so it stays fixed while the shown name may differ from
  // it, as ring_regen does with "Ring of Vitality".
  const std::pair<const char*, const char*> renamed[] = {
      {"ring_regen", "Ring of Vitality"},        {"turtle_shell", "Ancient Shell"},
      {"thunder_hammer", "Storm-Caller"},        {"bear_claw_gauntlet", "Ursine Gauntlet"},
      {"crimson_lace_wraps", "Leechhide Wraps"}, {"sanguine_fang", "Leech Fang"},
      {"woundkeeper_blade", "Lingerkeep Blade"}};
  for (auto [id, name] : renamed) EXPECT_EQ(itemById(id)->name, name);
}

// Counts each family separately so that a row placed on the wrong side of position 20 shows up.
// The totals must agree with the catalogue size: 6+5+6+3 and 8+5+4+3 both give 20, 21+22+13+6 and
// 38+11+8+5 both give 62, and 20+62 is 82.
TEST(ItemCatalogue, FamiliesAndCounts) {
  std::map<ItemRarity, int> statRarity, rankedRarity;
  std::map<ItemSlot, int> statSlot, rankedSlot;
  int statWithPassive = 0;
  for (std::size_t i = 0; i < items().size(); ++i) {
    const Item& item = *items()[i];
    if (i < 20) {
      ++statRarity[item.rarity];
      ++statSlot[item.slot];
      EXPECT_EQ(item.maxLevel, 5);
      statWithPassive += item.passives.empty() ? 0 : 1;
      // Passives in the first family are ordinary status effects, so none may report an item
      // passive kind.
      for (const auto& p : item.passives) EXPECT_FALSE(isItemPassiveKind(p->kind())) << item.id;
    } else {
      ++rankedRarity[item.rarity];
      ++rankedSlot[item.slot];
      EXPECT_EQ(item.maxLevel, 10);
      EXPECT_EQ(item.stats, (Stats{0, 0, 0, 0, 0})) << item.id;
      // ASSERT stops the test here, because the lines below index passives[0].
      ASSERT_EQ(item.passives.size(), 1u) << item.id;
      EXPECT_TRUE(isItemPassiveKind(item.passives[0]->kind())) << item.id;
      // static_cast does no check at run time; the kind test above is what shows that the effect
      // is an ItemPassive.
      const auto& passive = static_cast<const ItemPassive&>(*item.passives[0]);
      EXPECT_EQ(passive.rank, 1);
      EXPECT_EQ(passive.duration(), -1);
      EXPECT_FALSE(passive.isDebuff());
    }
    for (const auto& p : item.passives) EXPECT_FALSE(p->iconSheet) << item.id;
  }
  EXPECT_EQ(statWithPassive, 14);
  // operator[] yields 0 for a rarity or slot that never occurred, so a missing group fails the
  // comparison instead of throwing.
  EXPECT_EQ(statRarity[ItemRarity::common], 6);
  EXPECT_EQ(statRarity[ItemRarity::rare], 5);
  EXPECT_EQ(statRarity[ItemRarity::epic], 6);
  EXPECT_EQ(statRarity[ItemRarity::legendary], 3);
  EXPECT_EQ(statSlot[ItemSlot::secondary], 8);
  EXPECT_EQ(statSlot[ItemSlot::mainHand], 5);
  EXPECT_EQ(statSlot[ItemSlot::body], 4);
  EXPECT_EQ(statSlot[ItemSlot::head], 3);
  EXPECT_EQ(rankedRarity[ItemRarity::common], 21);
  EXPECT_EQ(rankedRarity[ItemRarity::rare], 22);
  EXPECT_EQ(rankedRarity[ItemRarity::epic], 13);
  EXPECT_EQ(rankedRarity[ItemRarity::legendary], 6);
  EXPECT_EQ(rankedSlot[ItemSlot::secondary], 38);
  EXPECT_EQ(rankedSlot[ItemSlot::mainHand], 11);
  EXPECT_EQ(rankedSlot[ItemSlot::head], 8);
  EXPECT_EQ(rankedSlot[ItemSlot::body], 5);
}

// Groups item ids by sheet and index. 82 items in 80 cells, with two cells holding two items each,
// leaves 78 items with a cell of their own. A new item that reuses a cell by mistake changes the
// total.
TEST(ItemCatalogue, IconCellsAreSharedOnlyOnSheetFive) {
  std::map<std::pair<std::string, std::int64_t>, std::vector<std::string>> cells;
  for (const ItemPtr& item : items()) cells[{item->iconSheet, item->iconIndex}].push_back(item->id);
  EXPECT_EQ(cells.size(), 80u);
  const std::string sheet5 = "assets/images/ui/item_icons_05.png";
  // Ids were appended while walking the catalogue, so the expected pair is in catalogue order, not
  // alphabetical order.
  EXPECT_EQ((cells[{sheet5, 8}]), (std::vector<std::string>{"shadeborn_wraps", "runesmiths_oil"}));
  EXPECT_EQ((cells[{sheet5, 9}]),
            (std::vector<std::string>{"verdant_censer", "eternal_whetstone"}));
  EXPECT_EQ(itemById("iron_sword")->iconSheet, "assets/images/ui/item_icons_01.png");
  EXPECT_EQ(itemById("lucky_coin")->iconSheet, "assets/images/ui/item_icons_02.png");
  EXPECT_EQ(itemById("lucky_coin")->iconIndex, 0);
}

TEST(ItemCatalogue, StatItemRows) {
  EXPECT_EQ(itemById("amulet_of_fury")->stats, (Stats{-10, 10, -5, 5, 0}));
  EXPECT_EQ(itemById("golem_plating")->stats, (Stats{100, 0, 20, -10, 0}));
  EXPECT_EQ(itemById("aether_orb")->stats, (Stats{0, 10, 5, 10, 20}));
  EXPECT_TRUE(itemById("iron_sword")->passives.empty());
  // The ItemPtr returned by itemById is a temporary, yet the reference stays valid after this
  // statement: the catalogue holds the same object and keeps it and its passives alive. The
  // references taken further down depend on this too.
  const auto& thorns = itemById("spiked_bulwark")->passives.at(0);
  EXPECT_EQ(thorns->kind(), EffectKind::UniquePassive);
  EXPECT_EQ(thorns->id, "thorns");
  EXPECT_EQ(thorns->description, "Reflects 15% of incoming damage back to the attacker.");
  EXPECT_EQ(thorns->duration(), -1);
  EXPECT_EQ(itemById("bear_claw_gauntlet")->passives.at(0)->target, EffectTarget::enemy);
  // druid_robes and ring_regen share the effect class and differ in the amount, 5 against 3; a
  // duration of -1 marks the effect as permanent.
  const auto& regen = itemById("druid_robes")->passives.at(0)->as<HealOverTimeEffect>();
  EXPECT_EQ(regen.healAmount, 5);
  EXPECT_EQ(regen.duration(), -1);
  EXPECT_EQ(itemById("ring_regen")->passives.at(0)->as<HealOverTimeEffect>().healAmount, 3);
}

// Table positions are ranks and start at 1: with the values 10, 20, 30 and so on, at(3) reads 30.
// The rows picked here include the exceptions, such as zero entries at low ranks, differing
// threshold ranks and passives that need no tag.
TEST(ItemCatalogue, RankedRowsGivenInFull) {
  const auto& echo = itemById("ironbloom_gauntlet")->passives.at(0)->as<DoubleHitPassive>();
  EXPECT_EQ(echo.targetTag, AbilityTag::melee);
  EXPECT_EQ(echo.chancePerRank.values(),
            (std::vector<std::int64_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  const auto& chain = itemById("stormvein_conduit")->passives.at(0)->as<ChainDamagePassive>();
  EXPECT_EQ(chain.stunChancePerRank.at(3), 0);  // no stun at ranks 1..3
  EXPECT_EQ(chain.stunChancePerRank.at(4), 5);
  const auto& echosteel = itemById("echosteel_visor")->passives.at(0)->as<CritModifierPassive>();
  EXPECT_EQ(echosteel.debuffThresholdRank, 5);
  EXPECT_EQ(echosteel.stunThresholdRank, 10);
  const auto& dust = itemById("dustwalkers_greaves")->passives.at(0)->as<CritModifierPassive>();
  for (double v : dust.critDamageBonusPerRank.values()) EXPECT_EQ(v, 0.0);
  const auto& seal =
      itemById("oathkeepers_seal")->passives.at(0)->as<ConditionalDamageBonusPassive>();
  EXPECT_FALSE(seal.requiresTag);
  EXPECT_EQ(seal.condition, DamageCondition::ownerShielded);
  EXPECT_TRUE(itemById("nightfang_choker")
                  ->passives.at(0)
                  ->as<ConditionalDamageBonusPassive>()
                  .requiresTag);
  const auto& wrench = itemById("forgecog_wrench")->passives.at(0)->as<DurationExtensionPassive>();
  EXPECT_EQ(wrench.requiredTags, (std::vector<AbilityTag>{AbilityTag::deploy}));
  EXPECT_EQ(wrench.bonusTurnsPerRank.at(2), 0);
  EXPECT_TRUE(itemById("woundkeeper_blade")
                  ->passives.at(0)
                  ->as<DurationExtensionPassive>()
                  .requiredTags.empty());
  EXPECT_EQ(
      itemById("runeforged_aegis")->passives.at(0)->as<ShieldModifierPassive>().stunThresholdRank,
      4);
  EXPECT_EQ(
      itemById("runewall_buckler")->passives.at(0)->as<ShieldModifierPassive>().stunThresholdRank,
      5);
  // Both items use the passiveType "swarmkeeper" and differ in param1. Behaviour chosen by
  // passiveType therefore applies to both, and only their tables set them apart.
  const auto& grave = itemById("gravewardens_effigy")->passives.at(0)->as<GenericItemPassive>();
  const auto& swarm = itemById("swarmkeeper_totem")->passives.at(0)->as<GenericItemPassive>();
  EXPECT_EQ(grave.passiveType, "swarmkeeper");
  EXPECT_EQ(swarm.passiveType, "swarmkeeper");
  EXPECT_NE(grave.param1.values(), swarm.param1.values());
  const auto& chrono = itemById("chronoshard_pendant")->passives.at(0)->as<GenericItemPassive>();
  EXPECT_EQ(chrono.thresholdRank, 3);
  EXPECT_EQ(chrono.param2.at(2), 0.0);
  EXPECT_EQ(itemById("runesmiths_oil")->passives.at(0)->as<CooldownReductionPassive>().turns, 1);
  EXPECT_EQ(itemById("eternal_whetstone")->passives.at(0)->as<CooldownReductionPassive>().turns, 2);
  EXPECT_EQ(itemById("ashveil_lantern")->passives.at(0)->as<TickModifierPassive>().modType,
            TickModType::zoneBlind);
  // Every table has ten entries; ranks above 10 read entry 10, below 1 entry 1.
  EXPECT_EQ(echo.chancePerRank.at(25), 100);
  EXPECT_EQ(echo.chancePerRank.at(-2), 10);
}

// An item is saved as id and level only; the rest comes from the catalogue when it is read back. A
// missing level gives the shared catalogue object itself, while level 3 gives a separate copy, so
// the shared level 1 object stays as it was.
TEST(Item, JsonIsIdAndLevel) {
  EXPECT_EQ(Item::ironSword()->toJson().dump(), R"({"id":"iron_sword","level":1})");
  EXPECT_EQ(Item::fromJson(Json::parse(R"({"id":"iron_sword"})")).get(), Item::ironSword().get());
  const ItemPtr l3 = Item::fromJson(Json::parse(R"({"id":"iron_sword","level":3})"));
  EXPECT_NE(l3.get(), Item::ironSword().get());
  EXPECT_EQ(l3->level, 3);
  // The level does not scale the stats: the level 3 copy has the same stats as the level 1 row.
  EXPECT_EQ(l3->stats, Item::ironSword()->stats);
  EXPECT_EQ(l3->toJson().dump(), R"({"id":"iron_sword","level":3})");
  // Written as try and catch because EXPECT_THROW would not check the message. FAIL() ends the
  // test if nothing is thrown.
  try {
    Item::fromJson(Json::parse(R"({"id":"no_item"})"));
    FAIL();
  } catch (const DecodeError& e) {
    EXPECT_STREQ(e.what(), "Item with id no_item not found in registry");
  }
  // A fractional level is rejected, not cut down to 2.
  EXPECT_THROW(Item::fromJson(Json::parse(R"({"id":"iron_sword","level":2.5})")), DecodeError);
}

}  // namespace
}  // namespace grivvet
