/*
 * Exercises the passives one hook at a time, without running a battle. Each test builds a passive
 * from designated initialisers, calls its damage or turn hooks directly, and checks the returned
 * damage and what changed on the fighters. Passives tied to a tag find the ability being resolved
 * in the static DamageContext, so such calls belong inside a HitWith scope; some passives also
 * write their result there instead of changing the damage. Stacks and charges live in the passive
 * object and outlast a scope. The last test fixes the key order and number forms of the JSON.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "battle_fixtures.h"
#include "simulation/damage_context.h"
#include "simulation/item_passive.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

using testing::makeAbility;
using testing::plainFighter;

// Sets the hit context to an ability with the given tags for the lifetime of the scope.
struct HitWith {
  // Owns the ability, because DamageContext receives only a raw pointer to it.
  std::shared_ptr<BattleAction> action;
  explicit HitWith(std::vector<AbilityTag> tags)
      : action(makeAbility("hit", ActionType::attack, 10, 0, std::move(tags))) {
    // The reset comes before the assignment: it clears what an earlier hit left in the context,
    // and done afterwards it would wipe the action just set.
    DamageContext::reset();
    DamageContext::currentAction = action.get();
  }
  // The body of a destructor runs before the members are destroyed, so the context lets go of the
  // pointer before the action can be freed. It also runs when a failed ASSERT leaves the test
  // early, which keeps the static state from reaching the next test.
  ~HitWith() { DamageContext::reset(); }
};

// Rank 1 is the first entry. A rank past the end reads the last entry, so at(10) on eight entries
// gives 8, and a rank below 1 reads the first. An empty table gives 0 instead of failing.
TEST(ItemPassives, RankTablesReadAtClampedRank) {
  const IntTable eight = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(eight.at(1), 1);
  EXPECT_EQ(eight.at(8), 8);
  EXPECT_EQ(eight.at(10), 8);
  EXPECT_EQ(eight.at(0), 1);
  EXPECT_EQ(IntTable().at(3), 0);
}

TEST(ItemPassives, PassivesArePermanentAndSilentAtTurnStart) {
  Fighter owner = plainFighter("o"), other = plainFighter("x");
  TagDamageBonusPassive p({.id = "p",
                           .name = "P",
                           .description = "",
                           .targetTag = AbilityTag::fire,
                           .bonusPerRank = {0.04}});
  // Even with the duration forced to 0 the passive must not count as expired, so code that counts
  // durations down cannot remove it.
  p.setDuration(0);
  EXPECT_FALSE(p.isExpired());
  EXPECT_FALSE(p.onTurnStart(owner, other).has_value());
  EXPECT_EQ(p.typeLabel(), "ITEM");
  EXPECT_EQ(p.badgeIconSheet(), "stats_icons");
  EXPECT_EQ(p.badgeIconIndex(), 12);
  EXPECT_EQ(p.target, EffectTarget::self);
}

// All four passives are tied to fire, and the same calls are made under a fire hit and then a
// melee hit. The first two change the returned damage; the other two return it unchanged and leave
// their value in DamageContext.
TEST(ItemPassives, TagDamageHooksOnlyActOnMatchingAbilities) {
  Fighter owner = testing::makeFighter("o", Stats{100, 10, 30, 0, 100}), target = plainFighter("t");
  TagDamageBonusPassive bonus({.id = "b",
                               .name = "B",
                               .description = "",
                               .targetTag = AbilityTag::fire,
                               .bonusPerRank = {0.04}});
  TagDefScalingPassive scaling({.id = "s",
                                .name = "S",
                                .description = "",
                                .targetTag = AbilityTag::fire,
                                .scalingPerRank = {0.5}});
  TagDefPenPassive pen({.id = "d",
                        .name = "D",
                        .description = "",
                        .targetTag = AbilityTag::fire,
                        .penPerRank = {0.25}});
  EvasionBypassPassive bypass({.id = "e",
                               .name = "E",
                               .description = "",
                               .targetTag = AbilityTag::fire,
                               .bypassPerRank = {7}});
  {
    HitWith hit({AbilityTag::fire});
    // 99 * 1.04 is 102.96, and the fraction is dropped, giving 102; rounding would give 103.
    EXPECT_EQ(bonus.onDealDamage(owner, 99, target), 102);
    // The bonus comes from the owner's defence of 30: 10 + 0.5 * 30 = 25.
    EXPECT_EQ(scaling.onDealDamage(owner, 10, target), 25);
    EXPECT_EQ(pen.onDealDamage(owner, 10, target), 10);
    EXPECT_EQ(bypass.onDealDamage(owner, 10, target), 10);
    // Must be read inside the scope, since the end of HitWith resets the context.
    EXPECT_DOUBLE_EQ(DamageContext::defenseIgnore, 0.25);
    EXPECT_EQ(DamageContext::evasionBypass, 7);
  }
  {
    HitWith hit({AbilityTag::melee});
    EXPECT_EQ(bonus.onDealDamage(owner, 99, target), 99);
    EXPECT_EQ(scaling.onDealDamage(owner, 10, target), 10);
    pen.onDealDamage(owner, 10, target);
    // Zero shows both that the 0.25 from the fire hit is gone and that the melee hit did not set
    // it again.
    EXPECT_DOUBLE_EQ(DamageContext::defenseIgnore, 0.0);
  }
  DamageContext::reset();
  EXPECT_EQ(bonus.onDealDamage(owner, 99, target), 99);  // no hit being resolved
}

// Each passive is tried with its condition unmet and then met, apart from the one whose condition
// is always true. The melee hit stays in force to the end of the test, so the tag matches
// throughout except for that one, which is tied to fire.
TEST(ItemPassives, ConditionalBonusChecksItsCondition) {
  Fighter owner = plainFighter("o");
  Fighter target = testing::makeFighter("t", Stats{100, 10, 0, 0, 100});
  ConditionalDamageBonusPassive lowHp({.id = "c",
                                       .name = "C",
                                       .description = "",
                                       .targetTag = AbilityTag::melee,
                                       .flatBonusPerRank = {3},
                                       .condition = DamageCondition::targetLowHp});
  HitWith hit({AbilityTag::melee});
  // Low health means strictly below half: 50 of 100 adds nothing, while 49 of 100 adds the flat 3.
  target.currentHealth = 50;
  EXPECT_EQ(lowHp.onDealDamage(owner, 40, target), 40);
  target.currentHealth = 49;
  EXPECT_EQ(lowHp.onDealDamage(owner, 40, target), 43);

  ConditionalDamageBonusPassive pct({.id = "c",
                                     .name = "C",
                                     .description = "",
                                     .targetTag = AbilityTag::fire,
                                     .percentBonusPerRank = {0.05},
                                     .condition = DamageCondition::always,
                                     .requiresTag = false});
  // The hit is melee and the passive is tied to fire, but requiresTag is false, so 5% of 40 is
  // still added: 40 + 2 = 42.
  EXPECT_EQ(pct.onDealDamage(owner, 40, target), 42);

  ConditionalDamageBonusPassive stunned({.id = "c",
                                         .name = "C",
                                         .description = "",
                                         .targetTag = AbilityTag::melee,
                                         .flatBonusPerRank = {5},
                                         .condition = DamageCondition::targetStunned});
  EXPECT_EQ(stunned.onDealDamage(owner, 10, target), 10);
  // The condition looks at the effects the target holds at the moment of the hit, so the same
  // passive object starts to add its 5 as soon as a stun is present.
  target.effects.push_back(
      std::make_shared<StunEffect>(StunEffect::Params{.id = "s", .duration = 1}));
  EXPECT_EQ(stunned.onDealDamage(owner, 10, target), 15);

  ConditionalDamageBonusPassive shielded({.id = "c",
                                          .name = "C",
                                          .description = "",
                                          .targetTag = AbilityTag::melee,
                                          .flatBonusPerRank = {5},
                                          .condition = DamageCondition::ownerShielded});
  EXPECT_EQ(shielded.onDealDamage(owner, 10, target), 10);
  // This condition looks at the owner, not the target, so the shield goes into the owner's
  // effects.
  owner.effects.push_back(std::make_shared<ShieldEffect>(
      ShieldEffect::Params{.id = "s", .duration = 2, .shieldHealth = 3}));
  EXPECT_EQ(shielded.onDealDamage(owner, 10, target), 15);
}

// Here param1 is the damage per stack and param2 the largest number of stacks. A matching hit adds
// its stack before the bonus is worked out: 1 * 3 = 3, then 2 * 3 = 6, then 6 again at the cap of
// 2.
TEST(ItemPassives, GlintbarrelStacksToItsCapAndResetsOnOtherHits) {
  Fighter owner = plainFighter("o"), target = plainFighter("t");
  GenericItemPassive barrel({.id = "g",
                             .name = "G",
                             .description = "",
                             .targetTag = AbilityTag::projectile,
                             .passiveType = "glintbarrel",
                             .param1 = {3.0},
                             .param2 = {2.0}});
  std::vector<int64_t> added;
  {
    HitWith hit({AbilityTag::projectile});
    for (int i = 0; i < 3; ++i) added.push_back(barrel.onDealDamage(owner, 10, target) - 10);
  }
  EXPECT_EQ(added, (std::vector<int64_t>{3, 6, 6}));
  {
    HitWith hit({AbilityTag::melee});
    // A hit without the tag gets no bonus and also clears the stacks, so the next projectile hit
    // would start again from one.
    EXPECT_EQ(barrel.onDealDamage(owner, 10, target), 10);
    EXPECT_EQ(barrel.stacks, 0);
  }
}

// Each melee hit adds a stack and a larger bonus, 2 and then 4 on a base of 100. Turn end does
// nothing at two stacks and keeps them; after a third hit it deals the burst and clears them.
TEST(ItemPassives, TidebreakerGrowsThenBurstsOnceAtTurnEnd) {
  Fighter owner = testing::makeFighter("Owl", Stats{100, 20, 0, 0, 100}),
          target = plainFighter("t");
  GenericItemPassive tide({.id = "t",
                           .name = "T",
                           .description = "",
                           .targetTag = AbilityTag::melee,
                           .passiveType = "tidebreaker",
                           .param1 = {2.0},
                           .param2 = {5.0}});
  {
    HitWith hit({AbilityTag::melee});
    EXPECT_EQ(tide.onDealDamage(owner, 100, target), 102);
    EXPECT_EQ(tide.onDealDamage(owner, 100, target), 104);
  }
  EXPECT_FALSE(tide.onTurnEnd(owner, target).has_value());
  {
    HitWith hit({AbilityTag::melee});
    tide.onDealDamage(owner, 100, target);
  }
  EXPECT_EQ(tide.onTurnEnd(owner, target).value(), "Owl's momentum burst for 10 damage!");
  // onDealDamage only returns a number and does not touch health, so the drop from 100 to 90 comes
  // from the burst alone.
  EXPECT_EQ(target.currentHealth, 90);
  EXPECT_EQ(tide.stacks, 0);

  GenericItemPassive chrono({.id = "c",
                             .name = "C",
                             .description = "",
                             .targetTag = AbilityTag::delayed,
                             .passiveType = "chronoshard",
                             .param1 = {0.5}});
  HitWith hit({AbilityTag::delayed});
  // The meaning of param1 depends on passiveType: here 0.5 adds half of the damage, 10 + 5 = 15.
  EXPECT_EQ(chrono.onDealDamage(owner, 10, target), 15);
  GenericItemPassive unknown({.id = "u",
                              .name = "U",
                              .description = "",
                              .targetTag = AbilityTag::delayed,
                              .passiveType = "nothing",
                              .param1 = {0.5}});
  // A passiveType with no behaviour of its own is not an error; the damage passes through
  // unchanged even though the tag matches and param1 is set.
  EXPECT_EQ(unknown.onDealDamage(owner, 10, target), 10);
}

// Retaliation needs a stored charge and spends one per hit taken. The passive starts with none,
// whatever the maximum in its table, so the first hit costs the attacker nothing. The incoming
// damage itself is returned unreduced.
TEST(ItemPassives, HealModifierThornsSpendChargesAndClonesStartEmpty) {
  Fighter owner = testing::makeFighter("o", Stats{100, 20, 0, 0, 100}),
          attacker = plainFighter("a");
  HealModifierPassive thorns({.id = "h",
                              .name = "H",
                              .description = "",
                              .targetTag = AbilityTag::heal,
                              .thornDamagePerRank = {5},
                              .thornMaxChargesPerRank = {2}});
  EXPECT_EQ(thorns.onReceiveDamage(owner, 10, attacker), 10);
  EXPECT_EQ(attacker.currentHealth, 100);
  thorns.thornCharges = 1;
  thorns.onReceiveDamage(owner, 10, attacker);
  EXPECT_EQ(attacker.currentHealth, 90);  // 5 per 10 attack at attack 20
  EXPECT_EQ(thorns.thornCharges, 0);
  thorns.thornCharges = 2;
  thorns.rank = 4;
  // A clone keeps the rank, which selects the table entries, but drops the charges gathered so
  // far. Copying them would carry a running count from one fighter or battle into another.
  auto copy = thorns.clone();
  EXPECT_EQ(copy->as<HealModifierPassive>().thornCharges, 0);
  EXPECT_EQ(copy->as<HealModifierPassive>().rank, 4);
}

// One class serves several passives and picks the behaviour by id, so the id strings here are part
// of the logic.
TEST(ItemPassives, UniquePassivesThornsAndEnergyRegen) {
  Fighter owner = plainFighter("o"), attacker = plainFighter("a");
  UniquePassiveEffect thorns({.id = "thorns", .name = "Thorns", .description = ""});
  // 15% of 1 is less than one point, yet the attacker loses 1: a hit that does damage reflects at
  // least 1. A hit of 0 reflects nothing, and 20 reflects 3, taking the attacker from 99 to 96.
  thorns.onReceiveDamage(owner, 1, attacker);
  EXPECT_EQ(attacker.currentHealth, 99);
  thorns.onReceiveDamage(owner, 0, attacker);
  EXPECT_EQ(attacker.currentHealth, 99);
  thorns.onReceiveDamage(owner, 20, attacker);
  EXPECT_EQ(attacker.currentHealth, 96);
  UniquePassiveEffect regen({.id = "energy_regen", .name = "Regen", .description = ""});
  owner.currentEnergy = 10;
  regen.onTurnStart(owner, attacker);
  EXPECT_EQ(owner.currentEnergy, 15);
  EXPECT_EQ(regen.duration(), -1);
  EXPECT_EQ(regen.typeLabel(), "PASSIVE");
  UniquePassiveEffect inert({.id = "crit_immune", .name = "X", .description = ""});
  // This id has no effect in the damage hook: the 50 is returned unchanged and the attacker's
  // health stays at 96.
  EXPECT_EQ(inert.onReceiveDamage(owner, 50, attacker), 50);
  EXPECT_EQ(attacker.currentHealth, 96);
}

TEST(ItemPassives, JsonStartsWithTagAndRankThenKindKeys) {
  auto keysOf = [](const StatusEffect& e) {
    std::vector<std::string> keys;
    // Held in a named variable because items() refers back to the JSON value; calling it on a
    // temporary in the loop header would leave the loop reading a destroyed object. ordered_json
    // keeps insertion order, which makes key order testable.
    const nlohmann::ordered_json own = e.childToJson();
    for (auto& [k, v] : own.items()) keys.push_back(k);
    return keys;
  };
  using K = std::vector<std::string>;
  const AbilityTag t = AbilityTag::fire;
  EXPECT_EQ(keysOf(TagDefPenPassive({.id = "x", .targetTag = t, .penPerRank = {0.1}})),
            (K{"targetTag", "rank", "penPerRank", "energyReduction"}));
  EXPECT_EQ(keysOf(ConditionalDamageBonusPassive({.id = "x", .targetTag = t})),
            (K{"targetTag", "rank", "flatBonusPerRank", "percentBonusPerRank", "condition",
               "requiresTag"}));
  EXPECT_EQ(
      keysOf(CritModifierPassive({.id = "x", .targetTag = t, .critDamageBonusPerRank = {0.1}})),
      (K{"targetTag", "rank", "critDamageBonusPerRank", "defDebuffPerRank", "evasionBonusPerRank",
         "debuffThresholdRank", "stunThresholdRank"}));
  EXPECT_EQ(keysOf(LifestealModifierPassive({.id = "x", .targetTag = t})),
            (K{"targetTag", "rank", "lifestealBonusPerRank", "overhealToShieldPerRank",
               "overhealThresholdRank"}));
  EXPECT_EQ(keysOf(GenericItemPassive({.id = "x", .targetTag = t, .passiveType = "sporeweave"})),
            (K{"targetTag", "rank", "passiveType", "param1", "param2", "param3", "thresholdRank"}));
  EXPECT_EQ(
      keysOf(PostDamageProcPassive({.id = "x", .targetTag = t})),
      (K{"targetTag", "rank", "procType", "chancePerRank", "valuePerRank", "durationPerRank"}));

  DurationExtensionPassive ext({.id = "x", .targetTag = t, .bonusTurnsPerRank = {1, 2}});
  // toJson wraps the kind's own keys with shared ones such as type and duration. An empty
  // requiredTags is written as an empty array, and the tag as its enum number.
  const auto j = ext.toJson();
  EXPECT_EQ(j["type"], "DurationExtensionPassive");
  EXPECT_EQ(j["requiredTags"], nlohmann::ordered_json::array());
  EXPECT_EQ(j["targetTag"], static_cast<int>(AbilityTag::fire));
  EXPECT_EQ(j["duration"], -1);

  // Tables keep their number types; a defaulted table has ten entries.
  TagDefPenPassive pen({.id = "x", .targetTag = t, .penPerRank = {0.5}});
  EXPECT_EQ(pen.childToJson()["penPerRank"].dump(), "[0.5]");
  EXPECT_EQ(pen.childToJson()["energyReduction"].dump(), "[0,0,0,0,0,0,0,0,0,0]");

  CooldownReductionPassive cooldown({.id = "x", .turns = 1});
  // No tag is given here, so the kind's default, buff, applies; it is written as 1.
  EXPECT_EQ(cooldown.targetTag, AbilityTag::buff);
  EXPECT_EQ(cooldown.childToJson().dump(), R"({"targetTag":1,"rank":1,"turns":1})");
}

}  // namespace
}  // namespace grivvet
