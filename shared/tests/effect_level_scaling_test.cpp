/*
 * Checks how an effect template changes when a level multiplier is applied to it. Templates are
 * built by make as shared const objects, passed through scaleEffectForLevel, and read back as
 * their concrete type through scaled. Damage, healing and shield amounts grow along with their
 * attack or health factors, while durations, energy drains and flags stay as given. Effects nested
 * inside another effect are scaled too, into new objects, so the template passed in keeps its
 * values. When nothing has to change, the same pointer comes back, and the tests check that by
 * address.
 */
#include "simulation/effect_level_scaling.h"

#include <gtest/gtest.h>

#include "simulation/ability_enums.h"
#include "simulation/item_passive.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

// E cannot be deduced from E::Params, so callers name it, which in turn lets them pass a braced
// list with just the fields the test cares about.
template <class E>
std::shared_ptr<const E> make(typename E::Params p) {
  return std::make_shared<const E>(std::move(p));
}
// Returns the concrete scaled effect by reference. Its owner is a static that exists once per E,
// so the reference lasts only until the next call with the same E: read one result completely
// before scaling another of that kind. The address check also limits this helper to inputs that
// yield a new object.
template <class E>
const E& scaled(const EffectTemplate& e, double m) {
  static EffectTemplate keep;
  keep = scaleEffectForLevel(e, m);
  EXPECT_EQ(keep->kind(), E::Kind);
  EXPECT_NE(keep.get(), e.get());
  return keep->as<E>();
}

// The product is rounded to the nearest integer, so small values may not move at all: -5 x 1.08 =
// -5.4 stays -5, while 45 x 1.32 = 59.4 gives 59.
TEST(EffectLevelScaling, ScaleIntRoundsHalfAwayAndKeepsZero) {
  EXPECT_EQ(scaleIntForLevel(0, 1.32), 0);
  EXPECT_EQ(scaleIntForLevel(-5, 1.08), -5);
  EXPECT_EQ(scaleIntForLevel(45, 1.32), 59);
  EXPECT_EQ(scaleIntForLevel(25, 1.16), 29);
  EXPECT_EQ(scaleIntForLevel(-25, 1.1), -28);  // -27.5
  // 2^62 x 4 = 2^64 lies beyond the signed 64-bit range and must throw rather than wrap.
  EXPECT_THROW(scaleIntForLevel(std::int64_t{1} << 62, 4.0), std::overflow_error);
}

TEST(EffectLevelScaling, MultiplierOneReturnsTheSameObjectForEveryKind) {
  const EffectTemplate all[] = {
      make<DoTEffect>({.id = "d", .duration = 2, .damagePerTurn = 5}),
      make<StunEffect>({.id = "s", .duration = 1}),
      make<ShieldEffect>({.id = "sh", .duration = 2, .shieldHealth = 10}),
      make<OvergrowthEffect>({}),
  };
  // A multiplier of exactly 1.0 makes no copy, even for kinds that carry scalable numbers such as
  // the DoT and the shield.
  for (const EffectTemplate& e : all) EXPECT_EQ(scaleEffectForLevel(e, 1.0).get(), e.get());
}

// Durations and bonusPerRank do not count as scalable numbers, so even at 1.32 these kinds return
// the pointer they were given.
TEST(EffectLevelScaling, KindsWithoutNumbersComeBackUnchanged) {
  const EffectTemplate same[] = {
      make<StunEffect>({.id = "s", .duration = 1}),
      make<OvergrowthEffect>({}),
      make<InvulnerabilityEffect>({.id = "i", .duration = 2}),
      make<DebuffImmunityEffect>({.id = "d", .duration = 2}),
      make<UniquePassiveEffect>({.id = "thorns", .name = "Thorns"}),
      make<TagDamageBonusPassive>(
          {.id = "p", .targetTag = AbilityTag::fire, .bonusPerRank = {0.1}}),
  };
  for (const EffectTemplate& e : same) EXPECT_EQ(scaleEffectForLevel(e, 1.32).get(), e.get());
}

TEST(EffectLevelScaling, MitigationIsClampedAndDamageBuffScalesItsBonusPart) {
  // 0.8 x 1.32 = 1.056 would pass the upper limit, so the factor stops at 1.0.
  EXPECT_DOUBLE_EQ(scaled<DamageMitigationEffect>(
                       make<DamageMitigationEffect>({.duration = 2, .mitigationFactor = 0.8}), 1.32)
                       .mitigationFactor,
                   1.0);
  EXPECT_DOUBLE_EQ(scaled<DamageMitigationEffect>(
                       make<DamageMitigationEffect>({.duration = 2, .mitigationFactor = 0.5}), 1.32)
                       .mitigationFactor,
                   0.66);
  // Only the distance from 1 is scaled: 1 + 0.5 x 1.32 = 1.66. Multiplying the whole factor would
  // give 1.98.
  const auto& up =
      scaled<DamageBuffEffect>(make<DamageBuffEffect>({.duration = 2, .multiplier = 1.5}), 1.32);
  EXPECT_DOUBLE_EQ(up.multiplier, 1.66);
  // Replaces the object behind up, which must not be read past this point. A factor below 1 moves
  // further down: 1 - 0.2 x 1.32 = 0.736. Multiplying the whole factor would give 1.056 and turn a
  // reduction into an increase.
  const auto& down = scaled<DamageBuffEffect>(
      make<DamageBuffEffect>({.duration = 2, .multiplier = 0.8, .flatBonus = 3}), 1.32);
  EXPECT_DOUBLE_EQ(down.multiplier, 0.736);
  EXPECT_EQ(down.flatBonus, 4);
}

TEST(EffectLevelScaling, DamageOverTimeAndZonesScaleNestedEffects) {
  // Kept in a variable so that its address and values can be compared after the zone is scaled.
  const auto spawn = std::make_shared<DoTEffect>(
      DoTEffect::Params{.id = "spore",
                        .name = "Poisoned",
                        .duration = 3,
                        .damagePerTurn = 3,
                        .growthPerTurn = 3,
                        .sourceTags = makeSourceTags({AbilityTag::poison})});
  const auto zone = make<ZoneEffect>({.id = "z",
                                      .name = "Zone",
                                      .duration = 3,
                                      .damage = 10,
                                      .zoneName = "Spores",
                                      .atkScaling = 0.5,
                                      .blocksHealing = true,
                                      .spawnPerTurn = spawn,
                                      .energyDrainPerTurn = 6,
                                      .stealsEnergy = true});
  const auto& z = scaled<ZoneEffect>(zone, 1.32);
  EXPECT_EQ(z.damage, 13);
  EXPECT_DOUBLE_EQ(z.atkScaling, 0.66);
  EXPECT_EQ(z.zoneName, "Spores");
  EXPECT_TRUE(z.blocksHealing);
  // Scaled, the drain would be 6 x 1.32 = 7.92, rounded to 8; it has to stay 6.
  EXPECT_EQ(z.energyDrainPerTurn, 6);
  EXPECT_TRUE(z.stealsEnergy);
  EXPECT_EQ(z.duration(), 3);
  ASSERT_TRUE(z.spawnPerTurn);
  // The scaled zone needs its own spawn. Changing the shared one in place would also raise the
  // damage of the original template, which must still read 3 below.
  EXPECT_NE(z.spawnPerTurn.get(), spawn.get());
  EXPECT_EQ(z.spawnPerTurn->damagePerTurn, 4);
  // Both the starting damage and its growth are scaled, each 3 x 1.32 = 3.96, rounded to 4.
  EXPECT_EQ(z.spawnPerTurn->growthPerTurn, 4);
  EXPECT_TRUE(containsTag(z.spawnPerTurn->sourceTags, AbilityTag::poison));
  EXPECT_EQ(spawn->damagePerTurn, 3);

  const auto& d = scaled<DoTEffect>(make<DoTEffect>({.id = "bleed",
                                                     .duration = 2,
                                                     .damagePerTurn = 20,
                                                     .atkScaling = 0.4,
                                                     .tickHealPercent = 0.25}),
                                    1.16);
  EXPECT_EQ(d.damagePerTurn, 23);
  // Factors stay fractional; rounding applies to integer amounts such as the damage above, where
  // 20 x 1.16 = 23.2 gives 23.
  EXPECT_DOUBLE_EQ(d.atkScaling, 0.4 * 1.16);
  EXPECT_EQ(d.tickHealPercent, 0.25);
  EXPECT_EQ(d.stackMultiplier, 1);
}

TEST(EffectLevelScaling, SummonsKeepTheirDrainAndImmunityScalesItsRetaliation) {
  const auto& a = scaled<AutoAttackEffect>(make<AutoAttackEffect>({.id = "drones",
                                                                   .duration = 5,
                                                                   .damage = 10,
                                                                   .atkScaling = 0.3,
                                                                   .maxHp = 15,
                                                                   .energyDrainPerHit = 5}),
                                           1.32);
  EXPECT_EQ(a.damage, 13);
  EXPECT_EQ(a.maxHp, 20);
  // Current hp must follow the scaled maximum, 15 x 1.32 = 19.8 rounded to 20; left at 15, the
  // summon would start out damaged.
  EXPECT_EQ(a.hp, 20);
  EXPECT_EQ(a.energyDrainPerHit, 5);

  const auto retaliation = std::make_shared<DoTEffect>(
      DoTEffect::Params{.id = "antivenom", .duration = 3, .damagePerTurn = 3});
  // The one number that changes is the damage of the nested retaliation, and that alone is enough
  // to require a new outer object.
  const auto& imm = scaled<DotImmunityEffect>(
      make<DotImmunityEffect>({.id = "skin", .duration = 3, .retaliation = retaliation}), 1.32);
  ASSERT_TRUE(imm.retaliation);
  EXPECT_EQ(imm.retaliation->damagePerTurn, 4);
}

TEST(EffectLevelScaling, StatModsKeepTheirDebuffFlag) {
  // At 1.08 the integer modifiers round back to where they were (-5.4 to -5, 3.24 to 3), so only
  // the percentage shows the change. The flag has to be carried over, since modifiers of mixed
  // sign do not settle it.
  const auto& s = scaled<StatModEffect>(make<StatModEffect>({.id = "m",
                                                             .duration = 2,
                                                             .speedMod = -5,
                                                             .defenseMod = 3,
                                                             .defenseModPercent = -0.15,
                                                             .isDebuff = true}),
                                        1.08);
  EXPECT_EQ(s.speedMod, -5);
  EXPECT_EQ(s.defenseMod, 3);
  EXPECT_DOUBLE_EQ(s.defenseModPercent, -0.162);
  EXPECT_TRUE(s.isDebuff());
}

TEST(EffectLevelScaling, IntegerKindsAndTheReviveText) {
  EXPECT_EQ(
      scaled<HealOverTimeEffect>(make<HealOverTimeEffect>({.duration = 3, .healAmount = 8}), 1.32)
          .healAmount,
      11);
  EXPECT_EQ(scaled<ReflectEffect>(make<ReflectEffect>({.duration = 2, .reflectAmount = 15}), 1.32)
                .reflectAmount,
            20);
  EXPECT_EQ(scaled<DodgeReflectEffect>(
                make<DodgeReflectEffect>({.duration = 2, .reflectAmount = 15}), 1.08)
                .reflectAmount,
            16);
  EXPECT_EQ(scaled<EvasionEffect>(make<EvasionEffect>({.duration = 2, .chanceBonus = 40}), 1.32)
                .chanceBonus,
            53);
  const auto& acc = scaled<AccuracyEffect>(
      make<AccuracyEffect>({.duration = 2, .critChanceBonus = 100, .accuracyBonus = 30}), 1.16);
  // No cap at 100 is applied here: 100 x 1.16 = 116 is kept.
  EXPECT_EQ(acc.critChanceBonus, 116);
  EXPECT_EQ(acc.accuracyBonus, 35);
  const auto& bomb =
      scaled<DelayedTriggerEffect>(make<DelayedTriggerEffect>({.duration = 2,
                                                               .damage = 30,
                                                               .casterMaxEnergyGrowthPercent = 10,
                                                               .casterEnergyRefill = 15}),
                                   1.32);
  EXPECT_EQ(bomb.damage, 40);
  // Scaled, these two would read 13 and 20; only the damage of the trigger grows.
  EXPECT_EQ(bomb.casterMaxEnergyGrowthPercent, 10);
  EXPECT_EQ(bomb.casterEnergyRefill, 15);
  const auto& shield = scaled<ShieldEffect>(
      make<ShieldEffect>({.duration = 3, .shieldHealth = 25, .hpScaling = 0.2}), 1.32);
  EXPECT_EQ(shield.shieldHealth, 33);
  EXPECT_DOUBLE_EQ(shield.hpScaling, 0.264);
  EXPECT_EQ(shield.variant, ShieldVariant::physical);

  const auto& revive = scaled<ReviveEffect>(
      make<ReviveEffect>({.id = "phoenix_rite",
                          .name = "Phoenix Rite",
                          .description = "Will rise from death once at 30% HP (30%)",
                          .revivePercent = 30,
                          .burnDamage = 5}),
      1.16);
  EXPECT_EQ(revive.revivePercent, 35);
  EXPECT_EQ(revive.burnDamage, 6);
  // The text quotes the percentage, so both mentions have to be rewritten with the number, or the
  // description would promise 30% while the effect gives 35%.
  EXPECT_EQ(revive.description, "Will rise from death once at 35% HP (35%)");
  EXPECT_EQ(revive.duration(), -1);
  // Text without a percentage passes through as it is. The earlier revive reference is dead from
  // here on, because this call replaces the object it pointed into.
  const auto& plain = scaled<ReviveEffect>(
      make<ReviveEffect>({.description = "Rises again", .revivePercent = 30}), 1.16);
  EXPECT_EQ(plain.description, "Rises again");
}

}  // namespace
}  // namespace grivvet
