/*
 * Pins down, through gtest expectations, how several abilities become one combined action. Tests
 * build small abilities in memory, or look up catalogue records for the JSON case, and pass an
 * ordered component list to the combining, naming, effect-id and fusion functions. The first entry
 * is the core and the later ones are modifiers, so swapping entries can change the level, the id
 * and, in one case, the lifesteal. Expected values are written out as literals, so a change to a
 * rate, a rounding step or a rule's position in a table shows up here as a failed comparison.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "battle_fixtures.h"
#include "models/json_read.h"
#include "simulation/combine_rules.h"
#include "simulation/combined_battle_action.h"
#include "simulation/combo_naming.h"
#include "simulation/core_modifier_fusion.h"
#include "simulation/fusion_rule.h"
#include "simulation/over_time_effects.h"

namespace grivvet {
namespace {

using testing::makeAbility;
using T = AbilityTag;

// Returns a mutable action so a test can still set level, name, rarity or lifesteal before handing
// it to a combo. The damage type is assigned afterwards because it is not among the arguments
// passed to makeAbility. Power and cost default to 10, so tests that check numbers pass their own.
std::shared_ptr<BattleAction> ability(std::string id, ActionType type, std::vector<AbilityTag> tags,
                                      DamageType damageType = DamageType::melee, int64_t power = 10,
                                      int64_t cost = 10) {
  auto a = makeAbility(std::move(id), type, power, cost, std::move(tags));
  a->damageType = damageType;
  return a;
}

// The multiplier is flat at both ends: 0 components behave like 1, and counts above 5 stay at 1.9.
// Uncombine costs fit a per-rarity rate times the components beyond the first: legendary with 5 is
// 4 x 400 = 1600, epic with 3 is 2 x 200 = 400, common with 2 is 1 x 50, and a single ability
// costs 0. The unlock boundary is inclusive at 50.
TEST(CombineRules, TablesAndUnlockLevel) {
  const std::pair<int64_t, double> multipliers[] = {{0, 1.0},  {1, 1.0}, {2, 1.2}, {3, 1.4},
                                                    {4, 1.65}, {5, 1.9}, {6, 1.9}, {40, 1.9}};
  for (auto [n, m] : multipliers) EXPECT_DOUBLE_EQ(CombineRules::energyMultiplier(n), m) << n;
  EXPECT_EQ(CombineRules::uncombineCost(ItemRarity::rare, 1), 0);
  EXPECT_EQ(CombineRules::uncombineCost(ItemRarity::legendary, 5), 1600);
  EXPECT_EQ(CombineRules::uncombineCost(ItemRarity::common, 2), 50);
  EXPECT_EQ(CombineRules::uncombineCost(ItemRarity::epic, 3), 400);
  EXPECT_FALSE(CombineRules::isUnlocked(49));
  EXPECT_TRUE(CombineRules::isUnlocked(50));
  EXPECT_TRUE(CombineRules::isUnlocked(100));
}

// Several pairs break more than one rule on purpose, so the order of the checks is part of what is
// tested: rarity, then size, then duplicates. Reordering the checks would change which message the
// caller gets.
TEST(CombineRules, ValidatePairReportsTheFirstBrokenRule) {
  std::vector<ActionPtr> commons;
  for (const char* id : {"c0", "c1", "c2", "c3", "c4", "c5"})
    commons.push_back(ability(id, ActionType::attack, {}));
  auto rare = ability("r", ActionType::attack, {});
  rare->rarity = ItemRarity::rare;
  auto five =
      CombinedBattleAction::make({commons[0], commons[1], commons[2], commons[3], commons[4]});
  auto withDuplicate =
      CombinedBattleAction::make({commons[0], commons[1], commons[2], commons[3], commons[0]});

  EXPECT_EQ(CombineRules::validatePair(*commons[0], *commons[1]), std::nullopt);
  // Five plus one is also too many, yet the rarity message must win.
  EXPECT_EQ(CombineRules::validatePair(*five, *rare), "Abilities must be the same rarity");
  EXPECT_EQ(CombineRules::validatePair(*withDuplicate, *commons[5]), "Max 5 abilities per combo");
  EXPECT_EQ(CombineRules::validatePair(*five, *commons[5]), "Max 5 abilities per combo");
  auto pair = CombinedBattleAction::make({commons[0], commons[1]});
  // The duplicate sits inside the combo, so the check has to compare individual components and not
  // just the two ids being paired.
  EXPECT_EQ(CombineRules::validatePair(*pair, *commons[1]), "Cannot combine duplicate abilities");
  EXPECT_EQ(CombineRules::validatePair(*commons[2], *commons[2]),
            "Cannot combine duplicate abilities");
  EXPECT_EQ(CombineRules::componentsOf(pair).size(), 2u);
  // A plain ability comes back as a list holding just itself, which lets callers treat single and
  // combined actions alike.
  EXPECT_EQ(CombineRules::componentsOf(commons[3]), std::vector<ActionPtr>{commons[3]});
}

// Level and priority come from the core, while tags are the union in order of first appearance, so
// the shared melee tag is kept once. Damage type is not simply the core's: magic with melee gives
// melee here. Energy is the summed cost times the count multiplier, (30 + 25) x 1.2 = 66.
TEST(CombinedBattleAction, DerivesItsFieldsFromTheComponents) {
  auto core =
      ability("venom_fang", ActionType::attack, {T::poison, T::melee}, DamageType::magic, 20, 30);
  core->level = 3;
  core->priority = 2;
  core->iconKey = "dark_blade";
  auto mod =
      ability("night_fang", ActionType::attack, {T::melee, T::shadow}, DamageType::melee, 15, 25);
  mod->name = "Night Fang";
  auto combo = CombinedBattleAction::make({core, mod});
  EXPECT_EQ(combo->id, "combo:venom_fang+night_fang");
  EXPECT_EQ(combo->description, "CORE: venom_fang, empowered by Night Fang.");
  EXPECT_EQ(combo->energyCost, 66);
  EXPECT_EQ(combo->level, 3);
  EXPECT_EQ(combo->priority, 2);
  EXPECT_EQ(combo->damageType, DamageType::melee);
  EXPECT_EQ(combo->tags, (std::vector<AbilityTag>{T::poison, T::melee, T::shadow}));
  EXPECT_TRUE(combo->selfEffects.empty());
  EXPECT_FALSE(combo->cooldown.has_value());

  auto cost = [](std::vector<int64_t> costs) {
    std::vector<ActionPtr> parts;
    // Distinct ids keep the parts from being duplicates of each other. The table holds five, so a
    // longer cost list would index past its end.
    static const char* const kIds[] = {"a0", "a1", "a2", "a3", "a4"};
    for (size_t i = 0; i < costs.size(); ++i)
      parts.push_back(ability(kIds[i], ActionType::buff, {}, DamageType::melee, 0, costs[i]));
    return CombinedBattleAction::make(parts)->energyCost;
  };
  // 45 x 1.4 = 63 for three parts; the next case is 30 x 1.65 = 49.5, and a lone part keeps its
  // own cost because its multiplier is 1.0.
  EXPECT_EQ(cost({15, 20, 10}), 63);
  EXPECT_EQ(cost({10, 10, 5, 5}), 50);  // 49.5 rounds up
  EXPECT_EQ(cost({17}), 17);

  auto single = CombinedBattleAction::make({mod});
  EXPECT_EQ(single->description, mod->description);

  // Copies ignore the requested changes and rebuild from the same components.
  auto copy = combo->copyWith([](BattleAction& a) { a.power = 999; });
  // Must be fatal, since the following lines dereference the result of asCombined.
  ASSERT_NE(copy->asCombined(), nullptr);
  EXPECT_EQ(copy->power, combo->power);
  EXPECT_EQ(copy->asCombined()->components, combo->components);
}

// Uses catalogue records because decoding resolves each component by id. Only the id and level are
// stored per component, so the other fields are rebuilt from the registry when reading back.
TEST(CombinedBattleAction, JsonRoundTripAndComponentReplacement) {
  ActionPtr a = BattleAction::getById("fireball");
  ActionPtr b = BattleAction::getById("scratch");
  ASSERT_TRUE(a && b);
  auto combo = CombinedBattleAction::make({a->copyWithLevel(3), b});
  const auto j = combo->toJson();
  // The top-level id is the core's, not the "combo:" id, so the full combination can only be
  // restored from combinedComponents.
  EXPECT_EQ(j["id"], "fireball");
  EXPECT_EQ(j["level"], 3);
  EXPECT_EQ(j["combinedComponents"].dump(),
            R"([{"id":"fireball","level":3},{"id":"scratch","level":1}])");
  auto back = CombinedBattleAction::fromComponentsJson(j["combinedComponents"]);
  EXPECT_EQ(back->id, combo->id);
  EXPECT_EQ(back->name, combo->name);
  EXPECT_EQ(back->energyCost, combo->energyCost);
  EXPECT_EQ(back->components[1].get(), b.get());  // the catalogue record itself at its own level

  // A whole number written as a float, 2.0, is accepted as level 2, and a missing level falls back
  // to 1.
  auto levels = CombinedBattleAction::fromComponentsJson(
      nlohmann::ordered_json::parse(R"([{"id":"fireball","level":2.0},{"id":"scratch"}])"));
  EXPECT_EQ(levels->components[0]->level, 2);
  EXPECT_EQ(levels->components[1]->level, 1);
  try {
    CombinedBattleAction::fromComponentsJson(nlohmann::ordered_json::parse(R"([{"id":"nope"}])"));
    FAIL();
  } catch (const DecodeError& e) {
    EXPECT_STREQ(e.what(), "Combined component nope not found in registry");
  }
  // A wrongly typed id has to surface as DecodeError, the same type as an unknown id, so callers
  // need one handler for both.
  EXPECT_THROW(
      CombinedBattleAction::fromComponentsJson(nlohmann::ordered_json::parse(R"([{"id":3}])")),
      DecodeError);

  // The replacement's id matches neither component, so nothing may change. The handmade "zzz"
  // action stands in when the catalogue has no such record, which avoids passing null.
  auto unchanged = combo->withComponent(BattleAction::getById("fox_multi_strike")
                                            ? BattleAction::getById("fox_multi_strike")
                                            : ability("zzz", ActionType::buff, {}));
  EXPECT_EQ(unchanged->id, combo->id);
  EXPECT_EQ(unchanged->energyCost, combo->energyCost);
  // Replacement matches by id and yields a separate combo: the source is used again below with its
  // modifier still at level 1. Raising the modifier to 4 leaves the combo at 3, showing that level
  // follows the core and is not a maximum.
  auto upgradedModifier = combo->withComponent(b->copyWithLevel(4));
  EXPECT_EQ(upgradedModifier->level, 3);
  EXPECT_EQ(upgradedModifier->asCombined()->components[1]->level, 4);
  auto upgradedCore = combo->withComponent(a->copyWithLevel(5));
  EXPECT_EQ(upgradedCore->level, 5);
}

// Rows overlap, so table order decides. Fire with fire and nature is Wildfire even though both
// parts are fire, which alone would give Inferno. Tags are pooled across parts, so one ability
// carrying fire and electric already gives Stormfire. Mixed projectile and magic attacks fall back
// to the melee name, Flurry. When no row matches, the name is built from the first part's name and
// the part count.
TEST(ComboNaming, NameTableFirstMatchWins) {
  struct Case {
    std::vector<ActionPtr> parts;
    std::string name;
  };
  auto atk = [](std::vector<AbilityTag> tags, DamageType dt = DamageType::melee) {
    return ability("x", ActionType::attack, std::move(tags), dt);
  };
  auto typed = [](ActionType type, std::vector<AbilityTag> tags = {}) {
    return ability("y", type, std::move(tags));
  };
  auto anchor = typed(ActionType::attack, {});
  anchor->name = "Leyline Anchor";
  const Case cases[] = {
      {{atk({T::fire}), atk({T::electric})}, "Stormfire"},
      {{atk({T::fire, T::electric})}, "Stormfire"},
      {{atk({T::fire}), atk({T::fire, T::nature})}, "Wildfire"},
      {{atk({T::fire}), atk({T::fire})}, "Inferno"},
      {{atk({T::aether}), typed(ActionType::buff, {T::fire})}, "Sunflare"},
      {{atk({T::poison}), atk({T::leech})}, "Blight Leech"},
      {{atk({T::tech}), atk({T::tech})}, "Overclock"},
      {{atk({}), atk({}), atk({})}, "Flurry"},
      {{atk({}), atk({}), atk({}), atk({})}, "Onslaught"},
      {{atk({}, DamageType::projectile), atk({}, DamageType::projectile),
        atk({}, DamageType::projectile), atk({}, DamageType::projectile)},
       "Barrage"},
      {{atk({}, DamageType::magic), atk({}, DamageType::magic)}, "Arcane Volley"},
      {{atk({}, DamageType::projectile), atk({}, DamageType::magic)}, "Flurry"},
      {{typed(ActionType::buff), typed(ActionType::buff)}, "Communion"},
      {{typed(ActionType::buff), typed(ActionType::heal), typed(ActionType::heal)}, "Sanctuary"},
      {{typed(ActionType::zone), typed(ActionType::deploy)}, "Battlefield"},
      {{typed(ActionType::attack, {T::lifesteal}), typed(ActionType::heal, {T::heal})},
       "Soulfeast"},
      {{anchor, typed(ActionType::buff)}, "Leyline Anchor Combo x2"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComboNaming::nameFor(c.parts), c.name);
}

// Tags are counted per component, not per occurrence. Heal and buff on one ability beside a melee
// one make a single support component out of two, which is not enough for combo_ascension; shield
// and buff on separate abilities are.
TEST(ComboFx, IntroIdCountsComponents) {
  auto a = [](std::vector<AbilityTag> tags) {
    return ability("x", ActionType::attack, std::move(tags));
  };
  EXPECT_EQ(ComboFx::fxIdFor({a({T::fire}), a({T::fire, T::heal}), a({T::heal}), a({T::heal})}),
            "combo_overdrive");
  EXPECT_EQ(ComboFx::fxIdFor({a({T::fire}), a({T::electric}), a({T::electric})}), "combo_tempest");
  EXPECT_EQ(ComboFx::fxIdFor({a({T::electric}), a({T::magic})}), "combo_tempest");
  EXPECT_EQ(ComboFx::fxIdFor({a({T::heal, T::buff}), a({T::melee})}), "combo_cataclysm");
  EXPECT_EQ(ComboFx::fxIdFor({a({T::shield}), a({T::buff})}), "combo_ascension");
}

// Attack modifiers add half their power, while heals become self effects. Lifesteal is folded in
// modifier order: strike lifts it to 0.2, then each mend adds 0.3, giving 0.8. Id and damage type
// stay the core's.
TEST(CoreModifierFusion, FoldsModifiersIntoTheCore) {
  auto core = ability("core", ActionType::attack, {T::melee}, DamageType::magic, 30);
  core->targetEffects.push_back(std::make_shared<DoTEffect>(
      DoTEffect::Params{.id = "burn", .name = "Ignited", .duration = 2, .damagePerTurn = 3}));
  // With no modifiers the core itself is returned, not a copy, so the pointers must match.
  EXPECT_EQ(CoreModifierFusion::compose(core, {}).get(), core.get());

  auto strike = ability("strike", ActionType::attack, {T::fire}, DamageType::melee, 25);
  strike->lifesteal = 0.2;
  strike->recoil = 2;
  auto mend1 = ability("mend1", ActionType::heal, {T::heal}, DamageType::melee, 12);
  mend1->name = "Mend One";
  auto mend2 = ability("mend2", ActionType::heal, {T::heal}, DamageType::melee, 8);
  auto fused = CoreModifierFusion::compose(core, {strike, mend1, mend2});
  // Half of 25 is 12.5 and must round up to 13; rounding halves to even would give 42.
  EXPECT_EQ(fused->power, 43);  // 30 + round(12.5)
  EXPECT_NEAR(fused->lifesteal, 0.8, 1e-12);
  EXPECT_EQ(fused->recoil, 2);
  EXPECT_EQ(fused->damageType, DamageType::magic);
  EXPECT_EQ(fused->id, "core");
  EXPECT_EQ(fused->tags, (std::vector<AbilityTag>{T::melee, T::fire, T::heal}));
  ASSERT_EQ(fused->selfEffects.size(), 2u);
  const auto& heal = fused->selfEffects[0]->as<HealOverTimeEffect>();
  EXPECT_EQ(heal.id, "combo_heal_mend1");
  EXPECT_EQ(heal.name, "Empowered Mend");
  EXPECT_EQ(heal.description, "Healing folded in from Mend One.");
  EXPECT_EQ(heal.healAmount, 12);
  EXPECT_EQ(heal.duration(), 1);
  ASSERT_EQ(fused->targetEffects.size(), 1u);
  // Effects are held by pointer, so sharing one would let a change on the fused action reach the
  // core.
  EXPECT_NE(fused->targetEffects[0].get(), core->targetEffects[0].get());  // a clone

  // Order matters where a heal's +0.3 meets an attack's larger lifesteal.
  auto big = ability("big", ActionType::attack, {}, DamageType::melee, 0);
  big->lifesteal = 0.5;
  // Mend first gives 0.3, then the attack takes the larger of 0.3 and 0.5. In the reverse order
  // the 0.3 is added on top of 0.5.
  EXPECT_NEAR(CoreModifierFusion::compose(core, {mend1, big})->lifesteal, 0.5, 1e-12);
  EXPECT_NEAR(CoreModifierFusion::compose(core, {big, mend1})->lifesteal, 0.8, 1e-12);

  auto buffCore = ability("buffcore", ActionType::buff, {T::buff}, DamageType::melee, 0);
  // A heal grants lifesteal only when the core is an attack; a buff core still receives the
  // healing effect.
  EXPECT_EQ(CoreModifierFusion::compose(buffCore, {mend1})->lifesteal, 0.0);
  EXPECT_EQ(CoreModifierFusion::compose(buffCore, {mend1})->selfEffects.size(), 1u);
}

// Fusing needs at least two attacks with the same damage type and a shared element tag. Each
// refused case breaks one condition; the melee pair shows that a shared melee tag does not count
// as an element.
TEST(FusionRule, FusesLikeAttacksSharingAnElement) {
  auto magicAether1 =
      ability("m1", ActionType::attack, {T::aether, T::magic}, DamageType::magic, 40, 30);
  auto magicAether2 = ability("m2", ActionType::attack, {T::aether}, DamageType::magic, 35, 25);
  auto meleeA = ability("a", ActionType::attack, {T::melee});
  auto meleeB = ability("b", ActionType::attack, {T::melee});
  auto fireAtk = ability("f", ActionType::attack, {T::fire});
  auto fireBuff = ability("g", ActionType::buff, {T::fire});
  EXPECT_FALSE(FusionRule::fuses({magicAether1}));
  EXPECT_FALSE(FusionRule::fuses(
      {magicAether1, ability("p", ActionType::attack, {T::aether}, DamageType::projectile)}));
  EXPECT_FALSE(FusionRule::fuses({fireAtk, fireBuff}));
  EXPECT_FALSE(FusionRule::fuses({meleeA, meleeB}));
  EXPECT_TRUE(FusionRule::fuses({magicAether1, magicAether2}));

  auto combo = CombinedBattleAction::make({magicAether1, magicAether2});
  auto strike = FusionRule::tryFuse(*combo);
  ASSERT_TRUE(strike);
  EXPECT_EQ(strike->id, "fused:m1+m2");
  EXPECT_EQ(strike->description, "Fused strike of m1 + m2.");
  // Below the plain sum of 75 but above the 58 that adding half the modifier's power would give,
  // so this path has its own power rule, separate from CoreModifierFusion.
  EXPECT_EQ(strike->power, 68);
  EXPECT_EQ(strike->energyCost, combo->energyCost);
  EXPECT_EQ(strike->name, combo->name);
  EXPECT_EQ(strike->damageType, DamageType::magic);
  // Null is the ordinary answer for a combo that does not fuse, so callers must test the result
  // before using it.
  EXPECT_EQ(FusionRule::tryFuse(*CombinedBattleAction::make({meleeA, meleeB})), nullptr);
}

}  // namespace
}  // namespace grivvet
