/*
 * Tests how effect amounts follow the caster's attack and how energy moves between fighters. The
 * HpScaling tests start with the bare formula, apply it to effects through the copying rule, and
 * then check that the in-place rule gives the same result. The AetherPayload tests cover the
 * damage share taken from the energy pool, draining and stealing, and the growth of the maximum,
 * with the moves recorded in an EnergyEvent.
 */
#include "simulation/aether_payload.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "battle_fixtures.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

using testing::makeFighter;
using testing::plainFighter;

// The rule is amount x attack / 10 with decimals dropped: 7 x 15 / 10 = 10.5 gives 10 and -5 x 3 /
// 10 = -1.5 gives -1. A positive amount never falls below 1, so 5 x 1 / 10 gives 1, while 0 stays
// 0. A product too large for 64 bits throws.
TEST(HpScaling, ScalesPerTenAttackWithFloorForPositiveAmounts) {
  EXPECT_EQ(scaleHpByAttack(5, 1), 1);
  EXPECT_EQ(scaleHpByAttack(5, 20), 10);
  EXPECT_EQ(scaleHpByAttack(0, 50), 0);
  EXPECT_EQ(scaleHpByAttack(-5, 3), -1);
  EXPECT_EQ(scaleHpByAttack(7, 15), 10);
  EXPECT_THROW(scaleHpByAttack(INT64_MAX / 2, 100), std::overflow_error);
}

// Two attack values are at work: amounts scale with the base attack of 12, and atkScaling adds a
// share of the total of 15, sword included. A damage of 5 thus becomes 5 x 12 / 10 = 6 before the
// share is added.
TEST(HpScaling, EffectsFollowTheCasterAttackWhenPutIntoPlay) {
  // Base attack 12; total attack 15 at level 2 (12 x 1.5 = 18 would be level scaling, so use
  // gear-free level 1 with an attack item instead).
  auto sword = std::make_shared<Item>();
  sword->id = "sword";
  sword->stats = Stats{0, 3, 0, 0, 0};
  Fighter caster = makeFighter("c", Stats{100, 12, 0, 0, 100}, {testing::gearSlot(2, sword)});
  ASSERT_EQ(caster.totalStats().attack, 15);

  auto dot = std::make_shared<DoTEffect>(DoTEffect::Params{.id = "b",
                                                           .name = "B",
                                                           .description = "",
                                                           .duration = 3,
                                                           .damagePerTurn = 5,
                                                           .atkScaling = 0.5,
                                                           .growthPerTurn = 2});
  dot->stackMultiplier = 2;
  auto scaled = scaleEffectHpForCaster(dot, caster);
  // A scaled effect is a new object, so the one passed in keeps its values.
  ASSERT_NE(scaled.get(), dot.get());
  auto& d = scaled->as<DoTEffect>();
  EXPECT_EQ(d.damagePerTurn, 13);  // 6 + toInt(15 x 0.5)
  // The share is now part of the damage; a scaling left in place could add it a second time.
  EXPECT_EQ(d.atkScaling, 0.0);
  EXPECT_EQ(d.growthPerTurn, 2);
  EXPECT_EQ(d.stackMultiplier, 2);

  auto zone = std::make_shared<ZoneEffect>(
      ZoneEffect::Params{.id = "z",
                         .name = "Z",
                         .description = "",
                         .duration = 2,
                         .damage = 10,
                         .atkScaling = 0.2,
                         .spawnPerTurn = std::make_shared<DoTEffect>(
                             DoTEffect::Params{.id = "s", .duration = 1, .damagePerTurn = 4})});
  const StatusEffectPtr zoneScaled = scaleEffectHpForCaster(zone, caster);
  auto& z = zoneScaled->as<ZoneEffect>();
  EXPECT_EQ(z.damage, 15);  // 12 + 3
  // The nested effect is scaled too: 4 x 12 / 10 = 4.8, cut to 4.
  EXPECT_EQ(z.spawnPerTurn->damagePerTurn, 4);

  auto summon = std::make_shared<AutoAttackEffect>(AutoAttackEffect::Params{
      .id = "a", .duration = 2, .damage = 10, .atkScaling = 0.3, .hp = 15, .maxHp = 30});
  const StatusEffectPtr summonScaled = scaleEffectHpForCaster(summon, caster);
  auto& s = summonScaled->as<AutoAttackEffect>();
  EXPECT_EQ(s.damage, 12);
  EXPECT_EQ(s.hp, 18);
  EXPECT_EQ(s.maxHp, 36);
  // Unlike the two effects above, the summon keeps its atkScaling, and its damage of 12 is 10 x 12
  // / 10 without any share of the total attack.
  EXPECT_DOUBLE_EQ(s.atkScaling, 0.3);

  auto shield = std::make_shared<ShieldEffect>(
      ShieldEffect::Params{.id = "sh", .duration = 2, .shieldHealth = 10, .hpScaling = 0.1});
  shield->hpScalingApplied = true;
  shield->variant = ShieldVariant::magical;
  const StatusEffectPtr shieldScaled = scaleEffectHpForCaster(shield, caster);
  auto& sh = shieldScaled->as<ShieldEffect>();
  EXPECT_EQ(sh.shieldHealth, 12);
  // The scaled shield does not take over these two fields: the applied flag is off again and the
  // variant is back to physical.
  EXPECT_FALSE(sh.hpScalingApplied);
  EXPECT_EQ(sh.variant, ShieldVariant::physical);

  auto immunity = std::make_shared<DotImmunityEffect>(
      DotImmunityEffect::Params{.id = "i",
                                .duration = 2,
                                .retaliation = std::make_shared<DoTEffect>(DoTEffect::Params{
                                    .id = "r", .duration = 2, .damagePerTurn = 10})});
  EXPECT_EQ(
      scaleEffectHpForCaster(immunity, caster)->as<DotImmunityEffect>().retaliation->damagePerTurn,
      12);

  auto statMod = std::make_shared<StatModEffect>(
      StatModEffect::Params{.id = "m", .duration = 1, .attackMod = 5});
  // A stat change has no amount to scale, so the same pointer comes back instead of a copy.
  EXPECT_EQ(scaleEffectHpForCaster(statMod, caster).get(), statMod.get());
}

// Runs the two scaling functions on separate clones of the same effect and compares the results as
// JSON text. With a base attack of 13, amounts such as 9 x 13 / 10 = 11.7 leave a remainder, so
// both must also round alike.
TEST(HpScaling, InPlaceRuleOnAFreshCloneMatchesTheCopyingRule) {
  auto sword = std::make_shared<Item>();
  sword->stats = Stats{0, 5, 0, 0, 0};
  const Fighter caster = makeFighter("c", Stats{100, 13, 0, 0, 100}, {testing::gearSlot(2, sword)});
  auto spent = std::make_shared<ShieldEffect>(
      ShieldEffect::Params{.id = "sh", .duration = 2, .shieldHealth = 9, .hpScaling = 0.2});
  spent->hpScalingApplied = true;
  auto dot = std::make_shared<DoTEffect>(DoTEffect::Params{
      .id = "d", .duration = 2, .damagePerTurn = 3, .atkScaling = 0.4, .growthPerTurn = 1});
  dot->stackMultiplier = 3;
  const std::vector<StatusEffectPtr> effects = {
      spent,
      dot,
      std::make_shared<ZoneEffect>(ZoneEffect::Params{
          .id = "z",
          .duration = 2,
          .damage = 4,
          .atkScaling = 0.3,
          .spawnPerTurn = std::make_shared<DoTEffect>(
              DoTEffect::Params{.id = "s", .duration = 1, .damagePerTurn = 2, .atkScaling = 0.5})}),
      std::make_shared<AutoAttackEffect>(
          AutoAttackEffect::Params{.id = "a", .duration = 2, .damage = 7, .hp = 11}),
      std::make_shared<DelayedTriggerEffect>(
          DelayedTriggerEffect::Params{.id = "t", .duration = 2, .damage = 30}),
      std::make_shared<HealOverTimeEffect>(
          HealOverTimeEffect::Params{.id = "h", .duration = 2, .healAmount = 6}),
      std::make_shared<ReflectEffect>(
          ReflectEffect::Params{.id = "r", .duration = 2, .reflectAmount = 4}),
      std::make_shared<DodgeReflectEffect>(
          DodgeReflectEffect::Params{.id = "q", .duration = 2, .reflectAmount = 4}),
      std::make_shared<DotImmunityEffect>(
          DotImmunityEffect::Params{.id = "i", .duration = 2, .retaliation = dot}),
      std::make_shared<StatModEffect>(
          StatModEffect::Params{.id = "m", .duration = 1, .attackMod = 5}),
  };
  for (const StatusEffectPtr& e : effects) {
    const StatusEffectPtr copied = scaleEffectHpForCaster(e->clone(), caster);
    StatusEffectPtr fresh = e->clone();
    scaleFreshEffectHpForCaster(*fresh, caster);
    EXPECT_EQ(fresh->toJson().dump(), copied->toJson().dump()) << e->className();
  }
  // The flag is read directly as well, on a clone of a shield that had it set.
  StatusEffectPtr shield = spent->clone();
  scaleFreshEffectHpForCaster(*shield, caster);
  EXPECT_FALSE(shield->as<ShieldEffect>().hpScalingApplied);
}

// A share of 0 returns the damage untouched. Otherwise 90 percent of the damage is kept and the
// share of the maximum pool added: 150 x 0.05 = 7.5, rounded to 8. Damage of 0 stays 0 and gains
// no share.
TEST(AetherPayload, DamageAddsPoolShare) {
  Fighter owner = makeFighter("o", Stats{100, 10, 0, 0, 150});
  ASSERT_DOUBLE_EQ(owner.maxPool(), 150.0);
  EXPECT_EQ(AetherPayload::damage(100, owner, 0.0), 100);
  EXPECT_EQ(AetherPayload::damage(7, owner, 0.0), 7);
  EXPECT_EQ(AetherPayload::damage(0, owner, 0.05), 0);
  EXPECT_EQ(AetherPayload::damage(100, owner, 0.05), 98);  // 90 + round(7.5)
  EXPECT_EQ(AetherPayload::damage(10, owner, 0.05), 17);   // 9 + 8
}

TEST(AetherPayload, DrainRecordsWhatWasTakenAndStolen) {
  Fighter target = plainFighter("t"), caster = plainFighter("c");
  target.currentEnergy = 5;
  EnergyEvent ev;
  // 20 is asked for but the target has 5, so 5 is taken.
  AetherPayload::drain(target, caster, 20, true, ev);
  EXPECT_EQ(ev.energyDrained, 5);
  EXPECT_EQ(ev.energyStolen, 0);  // caster already at its cap
  EXPECT_EQ(ev.energyDrainedFromId, "t");
  EXPECT_EQ(target.currentEnergy, 0);

  EnergyEvent none;
  // Draining 0 leaves the event without a source id.
  AetherPayload::drain(target, caster, 0, true, none);
  EXPECT_FALSE(none.energyDrainedFromId.has_value());

  caster.currentEnergy = 50;
  target.currentEnergy = 30;
  EnergyEvent steal;
  // Here both sides have room: the target can give the full 20, and the caster rises from 50 to
  // 70.
  AetherPayload::drain(target, caster, 20, true, steal);
  EXPECT_EQ(steal.energyStolen, 20);
  EXPECT_EQ(caster.currentEnergy, 70);
}

TEST(AetherPayload, RuneGrowsMaximumThenRefills) {
  Fighter f = plainFighter("f");
  f.currentEnergy = 50;
  EnergyEvent ev;
  // Growth raises the maximum and does not fill it: current energy gains just the refill, 50 + 30
  // = 80.
  AetherPayload::rune(f, 10, 30, ev);
  EXPECT_EQ(ev.maxEnergyGrowth, 10);
  EXPECT_EQ(ev.maxEnergyGrowthForId, "f");
  EXPECT_EQ(f.currentEnergy, 80);
  EnergyEvent none;
  AetherPayload::rune(f, 0, 0, none);
  EXPECT_FALSE(none.movedAnything());
}

}  // namespace
}  // namespace grivvet
