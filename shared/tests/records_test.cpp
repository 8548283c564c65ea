// Small records: species, enum text forms, reward animation data, rename rejections, icon rows.

#include <gtest/gtest.h>

#include <set>

#include "constants/ability_icon_registry.h"
#include "models/reward_animation_data.h"
#include "models/slot_enums.h"
#include "models/species.h"
#include "simulation/ability_enums.h"

namespace grivvet {
namespace {

// The enum numbers are the protocol values, so a new species can only go at the end; inserting one
// would shift the numbers after it. The loop checks that position i holds value i, from bear at 0
// to salamander at 19.
TEST(Species, TwentyValuesInProtocolOrder) {
  ASSERT_EQ(allSpecies().size(), 20u);
  EXPECT_EQ(allSpecies().front(), Species::bear);
  EXPECT_EQ(allSpecies().back(), Species::salamander);
  EXPECT_EQ(static_cast<int>(Species::raccoon), 8);
  for (int i = 0; i < kSpeciesCount; ++i)
    EXPECT_EQ(static_cast<int>(allSpecies()[static_cast<std::size_t>(i)]), i);
}

TEST(Species, FromStringIgnoresCaseButNothingElse) {
  EXPECT_EQ(speciesFromString("bear"), Species::bear);
  EXPECT_EQ(speciesFromString("Bear"), Species::bear);
  EXPECT_EQ(speciesFromString("BEAR"), Species::bear);
  EXPECT_EQ(speciesFromString("salamander"), Species::salamander);
  // Input is neither trimmed nor matched by prefix: a stray space, a plural or a longer name gives
  // nullopt, as does empty text.
  for (const char* none : {" bear", "bear ", "Bear Brawler", "", "bears"})
    EXPECT_EQ(speciesFromString(none), std::nullopt) << '"' << none << '"';
}

TEST(Species, TextForms) {
  EXPECT_EQ(displayName(Species::raccoon), "Raccoon");
  EXPECT_EQ(toString(Species::owl), "Species.owl");
  EXPECT_EQ(nameOf(Species::chameleon), "chameleon");
}

// Reordering any of these enums would change the meaning of numbers already written, so sample
// positions are fixed here.
TEST(Enums, IndexesAndTextFormsAreWireFormat) {
  EXPECT_EQ(static_cast<int>(SlotType::loop), 2);
  EXPECT_EQ(static_cast<int>(ItemSlot::secondary), 3);
  EXPECT_EQ(static_cast<int>(ItemRarity::legendary), 3);
  EXPECT_EQ(toString(ItemRarity::epic), "ItemRarity.epic");
  EXPECT_EQ(toString(ActionType::heal), "ActionType.heal");
  EXPECT_EQ(static_cast<int>(ActionType::heal), 4);
  EXPECT_EQ(static_cast<int>(AbilityTag::melee), 0);
  EXPECT_EQ(static_cast<int>(AbilityTag::electric), 25);
  EXPECT_EQ(nameOf(AbilityTag::lifesteal), "lifesteal");
  EXPECT_EQ(abilityTagFromName("summon"), AbilityTag::summon);
  // Each tag must survive the trip to its name and back, which also fails if two tags share a
  // name.
  for (int i = 0; i < kAbilityTagCount; ++i) {
    const auto tag = static_cast<AbilityTag>(i);
    EXPECT_EQ(abilityTagFromName(nameOf(tag)), tag);
  }
}

// Repeats are dropped and the order of first appearance is kept: a, b, a becomes a, b. rewardedId
// is then added at the end unless it is already listed, so "b" changes nothing and "c" gives a, b,
// c.
TEST(RewardAnimationData, AllRewardIdsIsAnOrderedSet) {
  RewardAnimationData d{.goldBefore = 10,
                        .goldAfter = 60,
                        .xpBefore = 5,
                        .xpAfter = 25,
                        .levelBefore = 1,
                        .levelAfter = 1};
  EXPECT_TRUE(d.allRewardIds().empty());
  d.rewardIds = {"a", "b", "a"};
  EXPECT_EQ(d.allRewardIds(), (std::vector<std::string>{"a", "b"}));
  d.rewardedId = "b";
  EXPECT_EQ(d.allRewardIds(), (std::vector<std::string>{"a", "b"}));
  d.rewardedId = "c";
  EXPECT_EQ(d.allRewardIds(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(d.toString(), "RewardAnim(Gold: 10->60, XP: 5->25, Lvl: 1->1)");
}

// Unlike species names, codes are case-sensitive. Text that is not a rejection code, including
// "ok", gives nullopt.
TEST(NameUpdateRejection, FromCodeIsExact) {
  EXPECT_EQ(nameUpdateRejectionFromCode("name_taken"), NameUpdateRejection::nameTaken);
  EXPECT_EQ(nameUpdateRejectionFromCode("server_error"), NameUpdateRejection::serverError);
  EXPECT_EQ(nameUpdateRejectionFromCode("fighter_not_found"), NameUpdateRejection::fighterNotFound);
  for (const char* none : {"ok", "", "NAME_TAKEN"})
    EXPECT_EQ(nameUpdateRejectionFromCode(none), std::nullopt) << none;
  EXPECT_EQ(toString(NameUpdateRejection::emptyName), "NameUpdateRejection.emptyName");
}

TEST(AbilityIconRegistry, LooksKeysUpCaseInsensitively) {
  EXPECT_EQ(AbilityIconRegistry::get("runic_gauntlet"), (AbilityIconInfo{1, 0}));
  EXPECT_EQ(AbilityIconRegistry::get("GOLDEN_ORB"), (AbilityIconInfo{2, 15}));
  EXPECT_EQ(AbilityIconRegistry::get("runic_lantern"), (AbilityIconInfo{3, 9}));
  // An absent key is accepted and gives nullopt, the same answer as an unknown one.
  EXPECT_EQ(AbilityIconRegistry::get(std::optional<std::string>{}), std::nullopt);
  EXPECT_EQ(AbilityIconRegistry::get("no_such_icon"), std::nullopt);
  // Every row is a distinct cell.
  std::set<std::pair<std::int64_t, std::int64_t>> cells;
  // insert().second is false when the cell is already taken, so two keys pointing at the same
  // picture fail here, with the second one named.
  for (const auto& [key, info] : AbilityIconRegistry::rows())
    EXPECT_TRUE(cells.insert({info.sheet, info.index}).second) << key;
}

}  // namespace
}  // namespace grivvet
