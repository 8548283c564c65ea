/*
 * Checks how an ability record turns its level, rarity and tags into battle numbers, and how it is
 * found again from an id, a name or JSON. Most tests start from a small hand-made record, while
 * the reading and lookup tests use the real catalogue. A recurring rule is that scaling and
 * copying produce a new record and leave the source as it was.
 */
#include "simulation/battle_action.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/json_read.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

// Builds a mutable record, so a test can change single fields before calling the method it checks.
// The power of 45 is the base for the scaling figures below.
std::shared_ptr<BattleAction> plain(ItemRarity rarity, std::int64_t level = 1) {
  auto a = std::make_shared<BattleAction>();
  a->id = "test_move";
  a->name = "Test Move";
  a->rarity = rarity;
  a->level = level;
  a->power = 45;
  a->tags = {AbilityTag::melee};
  return a;
}

TEST(BattleAction, LevelMultiplier) {
  EXPECT_DOUBLE_EQ(plain(ItemRarity::common, 1)->levelMultiplier(), 1.0);
  // Level zero and negative levels count as level one, so a bad level cannot weaken an ability.
  EXPECT_DOUBLE_EQ(plain(ItemRarity::common, 0)->levelMultiplier(), 1.0);
  EXPECT_DOUBLE_EQ(plain(ItemRarity::common, -3)->levelMultiplier(), 1.0);
  EXPECT_DOUBLE_EQ(plain(ItemRarity::common, 5)->levelMultiplier(), 1.32);
}

TEST(BattleAction, ScaledForLevelIsTheRecordItselfAtLevelOne) {
  const auto a = plain(ItemRarity::common, 1);
  // Pointer equality shows that level one makes no copy, so callers may receive the shared record
  // itself.
  EXPECT_EQ(a->scaledForLevel().get(), a.get());
}

TEST(BattleAction, ScaledForLevelRoundsPowerAndAddsHits) {
  auto a = plain(ItemRarity::rare, 5);
  a->energyCost = 35;
  a->lifesteal = 0.25;
  const ActionPtr s = a->scaledForLevel();
  EXPECT_EQ(s->power, 59);  // 45 x 1.32 = 59.4
  EXPECT_EQ(s->energyCost, 35);
  EXPECT_EQ(s->lifesteal, 0.25);
  EXPECT_EQ(s->level, 5);
  EXPECT_EQ(a->power, 45) << "the record itself never changes";

  auto zero = plain(ItemRarity::rare, 5);
  zero->power = 0;
  EXPECT_EQ(zero->scaledForLevel()->power, 0);

  auto multi = plain(ItemRarity::rare, 4);
  multi->hits = 3;
  multi->hitsPerLevel = 1;
  // Three hits plus one for each of the three levels above the first gives 6. The step itself is
  // carried over unchanged, so scaling an already scaled record would add the hits again.
  EXPECT_EQ(multi->scaledForLevel()->hits, 6);
  EXPECT_EQ(multi->scaledForLevel()->hitsPerLevel, 1);
}

TEST(BattleAction, ScaledForLevelRefusesHostileLevels) {
  auto multi = plain(ItemRarity::rare, 63);
  multi->hits = 3;
  multi->hitsPerLevel = 1;
  EXPECT_THROW(multi->scaledForLevel(), std::out_of_range);  // 3 + 62 = 65 hits
  // The limit is inclusive: level 62 gives 3 + 61 = 64 hits and passes, one level more is refused.
  multi->level = 62;
  EXPECT_EQ(multi->scaledForLevel()->hits, 64);

  // A level of 2^62 with a power of one million must end in an overflow_error and not in a wrapped
  // number.
  auto huge = plain(ItemRarity::rare, std::int64_t{1} << 62);
  huge->power = 1'000'000;
  EXPECT_THROW(huge->scaledForLevel(), std::overflow_error);
}

TEST(BattleAction, EffectiveCooldownByRarityLevelAndOverride) {
  struct Case {
    ItemRarity rarity;
    bool isCore;
    std::optional<std::int64_t> cooldown;
    std::int64_t level;
    std::int64_t expected;
  };
  const std::int64_t never = BattleAction::kNeverAgain;
  // Without an override the base is 3, 4 or 5 turns for common, rare and epic, and level 5 takes
  // one turn off; epic at level 9 still loses just one. Core abilities stay at 1 whatever their
  // rarity. An override replaces the rarity's base but still gets the level 5 reduction, so 2
  // becomes 1, while 1 stays at 1 and kNeverAgain is left alone.
  const Case cases[] = {
      {ItemRarity::common, false, {}, 4, 3},        {ItemRarity::common, false, {}, 5, 2},
      {ItemRarity::rare, false, {}, 1, 4},          {ItemRarity::rare, false, {}, 5, 3},
      {ItemRarity::epic, false, {}, 1, 5},          {ItemRarity::epic, false, {}, 9, 4},
      {ItemRarity::legendary, false, {}, 1, never}, {ItemRarity::legendary, false, {}, 5, never},
      {ItemRarity::epic, true, {}, 1, 1},           {ItemRarity::epic, true, {}, 5, 1},
      {ItemRarity::epic, false, never, 5, never},   {ItemRarity::common, false, 1, 5, 1},
      {ItemRarity::common, false, 2, 5, 1},         {ItemRarity::common, false, 2, 4, 2},
  };
  for (const Case& c : cases) {
    auto a = plain(c.rarity, c.level);
    a->isCore = c.isCore;
    a->cooldown = c.cooldown;
    EXPECT_EQ(a->effectiveCooldown(), c.expected)
        << nameOf(c.rarity) << " core=" << c.isCore << " level " << c.level;
  }
}

TEST(BattleAction, AetherPoolBonusNeedsTheAetherTag) {
  auto a = plain(ItemRarity::legendary);
  EXPECT_EQ(a->aetherPoolBonusPercent(), 0);
  a->tags.push_back(AbilityTag::aether);
  const std::pair<ItemRarity, std::int64_t> table[] = {{ItemRarity::common, 3},
                                                       {ItemRarity::rare, 5},
                                                       {ItemRarity::epic, 8},
                                                       {ItemRarity::legendary, 10}};
  for (auto [rarity, percent] : table) {
    a->rarity = rarity;
    EXPECT_EQ(a->aetherPoolBonusPercent(), percent);
  }
  // The rarity is still legendary from the last loop pass, so the 2 shows that the core flag takes
  // precedence over the 10 in the table.
  a->isCore = true;
  EXPECT_EQ(a->aetherPoolBonusPercent(), 2);
}

TEST(BattleAction, IconLookupAndAssetPath) {
  auto a = plain(ItemRarity::common);
  a->iconSheet = 3;
  a->iconIndex = 7;
  EXPECT_EQ(a->assetPath(), "assets/images/ui/special_moves_03.png");
  EXPECT_EQ(a->assetIndex(), 7);
  // An unknown key falls back to the record's own sheet and index, while a known key such as the
  // one below overrides both.
  a->iconKey = "not_a_key";
  EXPECT_EQ(a->assetIndex(), 7);
  a->iconKey = "VOID_ORB";  // sheet 2, cell 9
  EXPECT_EQ(a->assetPath(), "assets/images/ui/special_moves_02.png");
  EXPECT_EQ(a->assetIndex(), 9);
  a->iconKey.reset();
  a->iconSheet = 11;
  EXPECT_EQ(a->assetPath(), "assets/images/ui/core_moves_01.png");
  // The path puts a literal 0 before the sheet number instead of padding to two digits, so sheet
  // 10 becomes 010.
  a->iconSheet = 10;
  EXPECT_EQ(a->assetPath(), "assets/images/ui/special_moves_010.png");
}

TEST(BattleAction, CopyWithKeepsMaxLevelFive) {
  auto a = plain(ItemRarity::common);
  // A copy does not inherit this 9: copyWith yields a maxLevel of 5 even though the callback never
  // touches it.
  a->maxLevel = 9;
  const ActionPtr c = a->copyWith([](BattleAction& x) { x.power = 1; });
  EXPECT_EQ(c->power, 1);
  EXPECT_EQ(c->maxLevel, 5);
  EXPECT_EQ(c->id, a->id);
}

TEST(BattleAction, JsonWritesIdThenLevel) {
  EXPECT_EQ(plain(ItemRarity::common, 3)->toJson().dump(), R"({"id":"test_move","level":3})");
}

TEST(BattleAction, FromJsonResolvesThroughTheCatalogue) {
  const ActionPtr fireball = BattleAction::getById("fireball");
  ASSERT_TRUE(fireball);
  // With the level absent or null the shared catalogue record comes back, as the equal pointers
  // show. A level of 3 yields a separate copy.
  EXPECT_EQ(BattleAction::fromJson(Json::parse(R"({"id":"fireball"})")).get(), fireball.get());
  EXPECT_EQ(BattleAction::fromJson(Json::parse(R"({"id":"fireball","level":null})")).get(),
            fireball.get());
  const ActionPtr l3 = BattleAction::fromJson(Json::parse(R"({"id":"fireball","level":3})"));
  EXPECT_NE(l3.get(), fireball.get());
  EXPECT_EQ(l3->level, 3);
  EXPECT_EQ(l3->power, fireball->power) << "reading does not scale";
  // Fractions are cut towards zero, so 2.9 reads as 2 and -1.5 as -1. Levels outside the normal
  // range, such as -1 or 40, are kept and not clamped.
  EXPECT_EQ(BattleAction::fromJson(Json::parse(R"({"id":"fireball","level":2.9})"))->level, 2);
  EXPECT_EQ(BattleAction::fromJson(Json::parse(R"({"id":"fireball","level":-1.5})"))->level, -1);
  EXPECT_EQ(BattleAction::fromJson(Json::parse(R"({"id":"fireball","level":40})"))->level, 40);
}

TEST(BattleAction, FromJsonErrors) {
  try {
    BattleAction::fromJson(Json::parse(R"({"id":"no_such_move","level":1})"));
    FAIL();
  } catch (const DecodeError& e) {
    EXPECT_STREQ(e.what(), "BattleAction with id no_such_move not found in registry");
  }
  // A missing or non-string id, a level given as text and a number too large for an integer all
  // surface as the same exception type.
  for (const char* bad : {R"({"level":1})", R"({"id":7})", R"({"id":"fireball","level":"2"})",
                          R"({"id":"fireball","level":1e300})"})
    EXPECT_THROW(BattleAction::fromJson(Json::parse(bad)), DecodeError) << bad;
}

// Case, spaces, underscores and hyphens do not count in the comparison. The search goes by display
// name, which can differ from the id, as with fireball here.
TEST(BattleAction, FindByNameNormalisesBothSides) {
  for (const char* q : {"magma sphere", "MAGMA_SPHERE", "magmasphere", "Magma-Sphere"})
    EXPECT_EQ(BattleAction::findByName(q), BattleAction::getById("fireball")) << q;
  EXPECT_EQ(BattleAction::findByName("Q PUNCH"), BattleAction::getById("quick_punch"));
  EXPECT_EQ(BattleAction::findByName("nothing like it"), nullptr);
  EXPECT_EQ(BattleAction::getById("nothing"), nullptr);
}

}  // namespace
}  // namespace grivvet
