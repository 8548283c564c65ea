/*
 * Runs status effects by calling their hooks directly, with small fighters in place of a whole
 * battle. Turn hooks count down, change the fighters and may return a message; damage hooks take
 * an amount and return what is left of it. Some hooks also look at the owner's effect list, for
 * immunity, mitigation or blocked healing, so tests fill that list first. Reflecting and absorbing
 * depend on DamageContext::current, a shared value that has to be set before the hit and reset
 * afterwards. Energy changes are left in pendingEnergyEvent for the caller to read.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "battle_fixtures.h"
#include "simulation/damage_context.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

using testing::plainFighter;

// Builds the burn that most tests start from. Growth, healing, tags, icons and attack scaling keep
// their Params defaults, so a test sets just the fields it is about.
DoTEffect::Params dot(int64_t damage, int64_t duration) {
  return DoTEffect::Params{.id = "burn",
                           .name = "Ignited",
                           .description = "d",
                           .duration = duration,
                           .damagePerTurn = damage};
}

TEST(StatusEffectBase, CountdownSkipFlagAndPermanentDuration) {
  Fighter owner = plainFighter("o"), other = plainFighter("x");
  StunEffect timed({.id = "s", .name = "S", .description = "", .duration = 2});
  // The flag uses up one turn start: the duration stays at 2 and the flag clears itself. The next
  // two calls then count 2, 1, 0.
  timed.skipFirstTick = true;
  timed.onTurnStart(owner, other);
  EXPECT_EQ(timed.duration(), 2);
  EXPECT_FALSE(timed.skipFirstTick);
  timed.onTurnStart(owner, other);
  timed.onTurnStart(owner, other);
  EXPECT_EQ(timed.duration(), 0);
  EXPECT_TRUE(timed.isExpired());
  // The countdown has to stop at 0, because one more step would give -1, the value that means
  // permanent.
  timed.onTurnStart(owner, other);
  EXPECT_EQ(timed.duration(), 0);

  StunEffect permanent({.id = "p", .name = "P", .description = "", .duration = -1});
  for (int i = 0; i < 5; ++i) permanent.onTurnStart(owner, other);
  EXPECT_EQ(permanent.duration(), -1);
  EXPECT_FALSE(permanent.isExpired());
}

TEST(StatusEffectBase, OvergrowthIgnoresDurationWritesAndGrows) {
  // Three layers give a penalty of 12, taken off damage dealt (20 - 12 = 8) and added to damage
  // received (20 + 12 = 32). Four layers give 20. Both figures fit layers x (layers + 1).
  Fighter owner = plainFighter("o"), other = plainFighter("x");
  OvergrowthEffect vines({.layers = 3});
  vines.setDuration(0);
  EXPECT_EQ(vines.duration(), -1);
  EXPECT_FALSE(vines.isExpired());
  EXPECT_EQ(vines.onDealDamage(owner, 20, other), 8);
  // 5 - 12 would be negative, and a negative hit could act as healing, so the result stops at 0.
  EXPECT_EQ(vines.onDealDamage(owner, 5, other), 0);
  EXPECT_EQ(vines.onReceiveDamage(owner, 20, other), 32);
  vines.onTurnStart(owner, other);
  EXPECT_EQ(vines.layers, 4);
  EXPECT_EQ(vines.penalty(), 20);
  // For this kind the skip flag holds back growth, as there is no countdown to hold back.
  vines.skipFirstTick = true;
  vines.onTurnStart(owner, other);
  EXPECT_EQ(vines.layers, 4);
  EXPECT_EQ(vines.toJson()["duration"], -1);
}

TEST(StatusEffectBase, JsonWritesBaseKeysThenKindKeysAndIconsOnlyWhenSet) {
  DoTEffect plain(dot(5, 3));
  // The key order is part of the format. Growth, tick healing, tags and icons are left out while
  // unset, but atkScaling is written even at its default.
  const auto j = plain.toJson();
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "id", "name", "description", "duration",
                                            "isDebuff", "target", "damagePerTurn", "atkScaling"}));
  EXPECT_EQ(j["type"], "DoTEffect");
  EXPECT_EQ(j["target"], static_cast<int>(EffectTarget::enemy));

  auto p = dot(5, 3);
  p.growthPerTurn = 2;
  p.tickHealPercent = 0.5;
  p.sourceTags = makeSourceTags({AbilityTag::fire, AbilityTag::poison});
  p.iconSheet = "sheet";
  p.iconIndex = 4;
  const auto full = DoTEffect(p).toJson();
  keys.clear();
  for (auto& [k, v] : full.items()) keys.push_back(k);
  // Icon keys go between the base keys and the keys of the kind, not at the end.
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "id", "name", "description", "duration",
                                            "isDebuff", "target", "iconSheet", "iconIndex",
                                            "damagePerTurn", "atkScaling", "growthPerTurn",
                                            "tickHealPercent", "sourceTags"}));
  EXPECT_EQ(full["sourceTags"],
            nlohmann::ordered_json::array(
                {static_cast<int>(AbilityTag::fire), static_cast<int>(AbilityTag::poison)}));

  // Unlike the optional damage-over-time keys, hpScaling and variant are written even when they
  // are zero.
  ShieldEffect shield(
      {.id = "sh", .name = "Sh", .description = "", .duration = 2, .shieldHealth = 7});
  EXPECT_EQ(
      shield.toJson().dump(),
      R"({"type":"ShieldEffect","id":"sh","name":"Sh","description":"","duration":2,"isDebuff":false,)"
      R"("target":0,"shieldHealth":7,"hpScaling":0.0,"variant":0})");
  // A stun adds nothing to the base keys, so its own part is an empty object.
  EXPECT_EQ(
      StunEffect({.id = "s", .name = "S", .description = "", .duration = 1}).childToJson().dump(),
      "{}");
}

TEST(StatusEffectBase, ClonesCopyCurrentStateAndResetCounters) {
  Fighter owner = plainFighter("o"), other = plainFighter("x");
  ShieldEffect shield(
      {.id = "sh", .name = "Sh", .description = "", .duration = 2, .shieldHealth = 50});
  // A default shield absorbs projectile damage only, so the type must be set before the hit. Of 50
  // points 20 remain, and the clone has to start from those 20 rather than from the original 50.
  DamageContext::current = DamageType::projectile;
  shield.onReceiveDamage(owner, 30, other);
  DamageContext::reset();
  shield.skipFirstTick = true;
  auto shieldCopy = shield.clone();
  EXPECT_EQ(shieldCopy->as<ShieldEffect>().shieldHealth, 20);
  // The skip flag belongs to the instance it was set on; a clone starts without it.
  EXPECT_FALSE(shieldCopy->skipFirstTick);

  auto growing = dot(3, 5);
  growing.growthPerTurn = 2;
  DoTEffect d(growing);
  // Two ticks bring the duration from 5 to 3 and the counter to 2. The clone keeps the remaining
  // duration and the stack multiplier but restarts the counter, so its growing damage begins again
  // at the base value.
  d.onTurnStart(owner, other);
  d.onTurnStart(owner, other);
  EXPECT_EQ(d.tickCount, 2);
  d.stackMultiplier = 3;
  auto dCopy = d.clone();
  EXPECT_EQ(dCopy->as<DoTEffect>().tickCount, 0);
  EXPECT_EQ(dCopy->as<DoTEffect>().stackMultiplier, 3);
  EXPECT_EQ(dCopy->duration(), 3);

  auto spawn = std::make_shared<DoTEffect>(dot(2, 2));
  ZoneEffect zone({.id = "z",
                   .name = "Z",
                   .description = "",
                   .duration = 3,
                   .damage = 4,
                   .spawnPerTurn = spawn});
  auto zoneCopy = zone.clone();
  // The effect to spawn is cloned along with the zone. With a shared pointer, a change made
  // through one zone would show up in the other.
  EXPECT_NE(zoneCopy->as<ZoneEffect>().spawnPerTurn.get(), spawn.get());
  EXPECT_EQ(zoneCopy->as<ZoneEffect>().spawnPerTurn->damagePerTurn, 2);
}

TEST(StatusEffectBase, TextsOutliveTheStringsTheyWereMadeFromAndShareWithClones) {
  std::string name = "Ignited", description = "Burning damage", sheet = "fire_icons";
  auto original = std::make_shared<DoTEffect>(DoTEffect::Params{.id = "burn",
                                                                .name = name,
                                                                .description = description,
                                                                .duration = 2,
                                                                .damagePerTurn = 3,
                                                                .iconSheet = sheet});
  // Overwriting with the same length keeps each string's buffer in place, so an effect that still
  // pointed into it would now read a row of x.
  name.assign(name.size(), 'x');
  description.assign(description.size(), 'x');
  sheet.assign(sheet.size(), 'x');
  const StatusEffectPtr copy = original->clone();
  // Equal data pointers show that the clone shares the stored text instead of copying it.
  EXPECT_EQ(copy->name.data(), original->name.data());
  // Destroying the original shows that the clone does not depend on it to keep that text alive.
  original.reset();
  EXPECT_EQ(copy->name, "Ignited");
  EXPECT_EQ(copy->description, "Burning damage");
  EXPECT_EQ(copy->iconSheet.value(), "fire_icons");
  const auto json = copy->toJson();
  EXPECT_EQ(json["name"], "Ignited");
  EXPECT_EQ(json["description"], "Burning damage");
  EXPECT_EQ(json["iconSheet"], "fire_icons");
}

TEST(OverTimeEffects, DamageOverTimeTicksWithMitigationImmunityAndFloor) {
  Fighter owner = plainFighter("Owl"), other = plainFighter("x");
  // A tick deals the base damage plus growth times the ticks already counted: 4, then 7, then 10.
  auto growing = dot(4, 3);
  growing.growthPerTurn = 3;
  DoTEffect d(growing);
  EXPECT_EQ(d.onTurnStart(owner, other).value(), "Owl took 4 damage from Ignited!");
  EXPECT_EQ(owner.currentHealth, 96);
  EXPECT_EQ(d.duration(), 2);

  // An immunity stops the damage but not the countdown or the growth counter.
  owner.effects.push_back(std::make_shared<DotImmunityEffect>(
      DotImmunityEffect::Params{.id = "imm",
                                .name = "Imm",
                                .description = "",
                                .duration = 2,
                                .retaliation = std::make_shared<DoTEffect>(dot(1, 1))}));
  EXPECT_FALSE(d.onTurnStart(owner, other).has_value());
  EXPECT_EQ(owner.currentHealth, 96);
  EXPECT_EQ(d.tickCount, 2);
  // With the immunity gone the third tick deals 10. The blocked second tick would have dealt 7,
  // and it still counted towards the growth.
  owner.effects.clear();
  EXPECT_EQ(d.onTurnStart(owner, other).value(), "Owl took 10 damage from Ignited!");  // 4 + 3 x 2

  // Full mitigation still leaves 1 per tick; mitigation truncates.
  owner.effects.push_back(std::make_shared<DamageMitigationEffect>(DamageMitigationEffect::Params{
      .id = "m", .name = "M", .description = "", .duration = 3, .mitigationFactor = 1.0}));
  // 9 damage at a mitigation factor of 1.0 comes to 0, is lifted to 1, and takes the owner from 86
  // to 85.
  DoTEffect small(dot(9, 2));
  small.onTurnStart(owner, other);
  EXPECT_EQ(owner.currentHealth, 85);

  // An owner's-attack share that was never folded in uses the victim's total attack.
  Fighter strong = testing::makeFighter("S", Stats{100, 30, 0, 0, 100});
  auto scaled = dot(2, 2);
  scaled.atkScaling = 0.5;
  // 2 + 30 x 0.5 = 17.
  EXPECT_EQ(DoTEffect(scaled).nextTickDamage(strong), 17);
}

TEST(OverTimeEffects, ZoneTicksSpawnsAndDrains) {
  Fighter owner = plainFighter("Owl"), caster = plainFighter("Cat");
  ZoneEffect zone({.id = "z",
                   .name = "Z",
                   .description = "",
                   .duration = 2,
                   .damage = 0,
                   .zoneName = "Spore Field",
                   .spawnPerTurn = std::make_shared<DoTEffect>(dot(1, 1)),
                   .energyDrainPerTurn = 30,
                   .stealsEnergy = true});
  // Ninety leaves the caster room for just 10 more energy, which limits what it can steal below.
  caster.currentEnergy = 90;
  // The message uses zoneName rather than name, and it appears even for 0 damage.
  EXPECT_EQ(zone.onTurnStart(owner, caster).value(), "Spore Field triggered on Owl for 0 damage!");
  EXPECT_EQ(zone.tickCount, 1);
  // The tick adds the spawned effect to the owner's list itself; the caller does not have to.
  ASSERT_EQ(owner.effects.size(), 1u);
  ASSERT_TRUE(zone.pendingEnergyEvent.has_value());
  EXPECT_EQ(zone.pendingEnergyEvent->energyDrained, 30);
  // The owner loses the full 30, but the caster gains only the 10 that fit below its maximum of
  // 100.
  EXPECT_EQ(zone.pendingEnergyEvent->energyStolen, 10);
  EXPECT_EQ(zone.pendingEnergyEvent->energyDrainedFromId, "Owl");

  // A tick that kills its owner spawns nothing; nothing to drain leaves no event.
  ZoneEffect lethal({.id = "z2",
                     .name = "Z2",
                     .description = "",
                     .duration = 2,
                     .damage = 500,
                     .spawnPerTurn = std::make_shared<DoTEffect>(dot(1, 1)),
                     .energyDrainPerTurn = 5});
  // With no energy left to take, the drain of 5 has nothing to report.
  owner.currentEnergy = 0;
  lethal.onTurnStart(owner, caster);
  // Health stops at 0 instead of going to -400.
  EXPECT_EQ(owner.currentHealth, 0);
  // The one effect in the list is the one the first zone spawned.
  EXPECT_EQ(owner.effects.size(), 1u);
  EXPECT_FALSE(lethal.pendingEnergyEvent.has_value());
}

TEST(OverTimeEffects, HealOverTimeCapsAndIsSmotheredByBlockingZone) {
  Fighter owner = plainFighter("Owl"), other = plainFighter("x");
  HealOverTimeEffect heal(
      {.id = "h", .name = "Mend", .description = "", .duration = 3, .healAmount = 15});
  // The message names the full heal amount even though the owner is at 100 already and gains
  // nothing.
  EXPECT_EQ(heal.onTurnStart(owner, other).value(), "Owl healed for 15 HP from Mend!");
  EXPECT_EQ(owner.currentHealth, 100);
  owner.currentHealth = 50;
  // The heal finds the block by looking through its owner's effects, so a zone on the opponent
  // would not be tested by this setup.
  owner.effects.push_back(std::make_shared<ZoneEffect>(ZoneEffect::Params{.id = "z",
                                                                          .name = "Z",
                                                                          .description = "",
                                                                          .duration = 2,
                                                                          .damage = 1,
                                                                          .blocksHealing = true}));
  EXPECT_EQ(heal.onTurnStart(owner, other).value(),
            "Owl cannot heal \u2014 the spores smother Mend!");
  EXPECT_EQ(owner.currentHealth, 50);
  // The blocking zone is still in the list, yet no smothered message comes back: a fighter at 0
  // health is ruled out first, and healing cannot bring it back.
  owner.currentHealth = 0;
  EXPECT_FALSE(heal.onTurnStart(owner, other).has_value());
}

TEST(OverTimeEffects, DelayedTriggerExplodesOnItsLastTurnAndGrowsCasterEnergy) {
  Fighter owner = plainFighter("Owl"), caster = plainFighter("Cat");
  DelayedTriggerEffect rune({.id = "r",
                             .name = "Rune",
                             .description = "",
                             .duration = 2,
                             .damage = 12,
                             .casterMaxEnergyGrowthPercent = 10,
                             .casterEnergyRefill = 5});
  rune.skipFirstTick = true;  // never read by this kind
  EXPECT_FALSE(rune.onTurnStart(owner, caster).has_value());
  EXPECT_EQ(rune.duration(), 1);
  // The duration goes from 1 to 0 in this call, and reaching 0 is what sets off the explosion.
  EXPECT_EQ(rune.onTurnStart(owner, caster).value(), "BOOM! Rune exploded on Owl for 12 damage!");
  EXPECT_EQ(owner.currentHealth, 88);
  EXPECT_TRUE(rune.isExpired());
  ASSERT_TRUE(rune.pendingEnergyEvent.has_value());
  // Growth is a percentage of the caster's maximum energy: 10 percent of 100.
  EXPECT_EQ(rune.pendingEnergyEvent->maxEnergyGrowth, 10);
  EXPECT_EQ(caster.grownMaxEnergy, 10);

  // Unlike the base countdown, this one does not stop at 0.
  DelayedTriggerEffect zeroed(
      {.id = "r", .name = "Rune", .description = "", .duration = 0, .damage = 12});
  zeroed.onTurnStart(owner, caster);
  EXPECT_EQ(zeroed.duration(), -1);  // counts down past 0 and never explodes
}

TEST(OverTimeEffects, SummonAttacksAtTurnEndUntilDestroyed) {
  Fighter owner = plainFighter("Owl"), enemy = plainFighter("Cat");
  AutoAttackEffect drone({.id = "d",
                          .name = "Drone",
                          .description = "",
                          .duration = 2,
                          .damage = 6,
                          .attackName = "Zap",
                          .energyDrainPerHit = 4});
  // No hp is given above, so this is the default of the kind.
  EXPECT_EQ(drone.hp, 20);
  // A summon acts at the end of its owner's turn and hits the enemy, where the other over-time
  // kinds act on the owner at turn start. The message shows attackName, not name.
  EXPECT_EQ(drone.onTurnEnd(owner, enemy).value(), "Owl's Zap fired for 6 damage!");
  EXPECT_EQ(enemy.currentHealth, 94);
  EXPECT_EQ(enemy.currentEnergy, 96);
  ASSERT_TRUE(drone.pendingEnergyEvent.has_value());
  // The 4 energy are drained from the enemy but not passed to the owner, as stealing was not asked
  // for.
  EXPECT_EQ(drone.pendingEnergyEvent->energyStolen, 0);
  // Losing all hp ends the summon at once, whatever is left of its duration, and an ended summon
  // no longer attacks.
  drone.hp = 0;
  EXPECT_TRUE(drone.isExpired());
  EXPECT_FALSE(drone.onTurnEnd(owner, enemy).has_value());
}

TEST(ProtectiveEffects, ShieldAbsorbsOnlyItsDamageType) {
  struct Case {
    DamageType type;
    int64_t hit, passed, left;
  };
  // A hit of 80 on 50 points uses up the shield and lets 30 through. Zero and negative hits come
  // out as 0 and must not add to the shield.
  const Case cases[] = {{DamageType::melee, 30, 30, 50},     {DamageType::magic, 30, 30, 50},
                        {DamageType::projectile, 30, 0, 20}, {DamageType::projectile, 80, 30, 0},
                        {DamageType::projectile, 0, 0, 50},  {DamageType::projectile, -4, 0, 50}};
  Fighter owner = plainFighter("o"), attacker = plainFighter("a");
  for (const Case& c : cases) {
    // Each case needs a new shield, since absorbing changes its points.
    ShieldEffect shield(
        {.id = "sh", .name = "Sh", .description = "", .duration = 2, .shieldHealth = 50});
    DamageContext::current = c.type;
    EXPECT_EQ(shield.onReceiveDamage(owner, c.hit, attacker), c.passed);
    EXPECT_EQ(shield.shieldHealth, c.left);
    EXPECT_EQ(shield.isExpired(), c.left == 0);
  }
  // The damage type is shared state, so it is put back before the next part relies on it.
  DamageContext::reset();

  ShieldEffect magical(
      {.id = "m", .name = "M", .description = "", .duration = 2, .shieldHealth = 10});
  // The variant decides which type is absorbed: magical takes magic where the default let it pass.
  magical.variant = ShieldVariant::magical;
  DamageContext::current = DamageType::magic;
  EXPECT_EQ(magical.onReceiveDamage(owner, 4, attacker), 0);
  DamageContext::reset();
}

TEST(ProtectiveEffects, ShieldHpScalingIsPendingUntilFirstHook) {
  Fighter owner = testing::makeFighter("o", Stats{200, 10, 0, 0, 100});
  Fighter other = plainFighter("x");
  ShieldEffect shield({.id = "sh",
                       .name = "Sh",
                       .description = "",
                       .duration = 3,
                       .shieldHealth = 0,
                       .hpScaling = 0.3});
  // A shield with 0 points normally counts as expired. Scaling that is still pending must prevent
  // this, or the shield would be gone before a hook could fill it.
  EXPECT_FALSE(shield.isExpired());
  shield.onTurnStart(owner, other);
  // 200 maximum health x 0.3 = 60. The hook can do this because it receives the owner, which the
  // constructor does not.
  EXPECT_EQ(shield.shieldHealth, 60);
  EXPECT_TRUE(shield.hpScalingApplied);
  EXPECT_EQ(shield.duration(), 2);
  // hpScalingApplied keeps a second turn start from adding another 60.
  shield.onTurnStart(owner, other);
  EXPECT_EQ(shield.shieldHealth, 60);
}

TEST(ProtectiveEffects, DamageHooksOfModifierKinds) {
  Fighter owner = testing::makeFighter("o", Stats{100, 20, 40, 0, 100});
  Fighter attacker = plainFighter("a");
  // 7 x 0.75 = 5.25, and the fraction is dropped.
  EXPECT_EQ(DamageMitigationEffect(
                {.id = "m", .name = "", .description = "", .duration = 1, .mitigationFactor = 0.25})
                .onReceiveDamage(owner, 7, attacker),
            5);
  // The multiplier goes first: 10 x 1.25 + 3 = 15.5, cut to 15. Adding the bonus first would give
  // 16.
  EXPECT_EQ(DamageBuffEffect({.id = "b",
                              .name = "",
                              .description = "",
                              .duration = 1,
                              .multiplier = 1.25,
                              .flatBonus = 3})
                .onDealDamage(owner, 10, attacker),
            15);
  // The hook subtracts the modifier of 20, not the owner's own defense of 40, and stops at 0.
  StatModEffect armour({.id = "s", .name = "", .description = "", .duration = 1, .defenseMod = 20});
  EXPECT_EQ(armour.onReceiveDamage(owner, 12, attacker), 0);
  StatModEffect percent({.id = "s",
                         .name = "",
                         .description = "",
                         .duration = 1,
                         .attackMod = -3,
                         .defenseModPercent = 0.1,
                         .attackModPercent = 0.5});
  EXPECT_EQ(percent.onDealDamage(owner, 10, attacker), 17);    // 10 - 3 + 20 x 0.5
  EXPECT_EQ(percent.onReceiveDamage(owner, 10, attacker), 6);  // 10 - 40 x 0.1

  // Reflection is a fixed amount that does not depend on the size of the hit: a melee hit of 0
  // still costs the attacker 10. Magic leaves the attacker untouched.
  ReflectEffect reflect(
      {.id = "r", .name = "", .description = "", .duration = 1, .reflectAmount = 10});
  DamageContext::current = DamageType::melee;
  EXPECT_EQ(reflect.onReceiveDamage(owner, 0, attacker), 0);
  EXPECT_EQ(attacker.currentHealth, 90);
  DamageContext::current = DamageType::magic;
  reflect.onReceiveDamage(owner, 30, attacker);
  EXPECT_EQ(attacker.currentHealth, 90);
  DamageContext::reset();
}

TEST(ProtectiveEffects, InvulnerabilityFirstInListZeroesHitBeforeShield) {
  Fighter owner = plainFighter("o"), attacker = plainFighter("a");
  owner.effects.push_back(std::make_shared<InvulnerabilityEffect>(
      InvulnerabilityEffect::Params{.id = "i", .name = "I", .description = "", .duration = 1}));
  auto shield = std::make_shared<ShieldEffect>(ShieldEffect::Params{
      .id = "sh", .name = "Sh", .description = "", .duration = 2, .shieldHealth = 25});
  owner.effects.push_back(shield);
  DamageContext::current = DamageType::projectile;
  int64_t g = 40;
  // Effects run in list order and each gets what the one before let through. The shield is handed
  // 0 and keeps its 25 points; listed first, it would have been spent on the hit.
  for (auto& e : owner.effects) g = e->onReceiveDamage(owner, g, attacker);
  DamageContext::reset();
  EXPECT_EQ(g, 0);
  EXPECT_EQ(shield->shieldHealth, 25);
}

TEST(ProtectiveEffects, KindsReportLabelsBadgesAndDebuffFlags) {
  struct Row {
    StatusEffectPtr effect;
    std::string_view label, sheet;
    int64_t cell;
    bool debuff;
  };
  const EffectInfo i{.id = "x", .name = "X", .description = "", .duration = 1};
  // Params mostly carry just an id, so the rows also pin what each kind reports by default. The
  // stat modifier is the one row that asks for its debuff flag.
  const Row rows[] = {
      {std::make_shared<DoTEffect>(dot(1, 1)), "DOT", "stats_icons", 7, true},
      {std::make_shared<ZoneEffect>(ZoneEffect::Params{.id = "z", .duration = 1}), "ZONE",
       "ui_icons", 9, true},
      {std::make_shared<HealOverTimeEffect>(HealOverTimeEffect::Params{.id = "h"}), "REGEN",
       "ui_icons", 7, false},
      {std::make_shared<DelayedTriggerEffect>(DelayedTriggerEffect::Params{.id = "d"}), "BOMB",
       "ui_icons", 9, true},
      {std::make_shared<AutoAttackEffect>(AutoAttackEffect::Params{.id = "a"}), "BUFF",
       "stats_icons", 9, false},
      {std::make_shared<AccuracyEffect>(AccuracyEffect::Params{.id = "c"}), "ACCURACY", "ui_icons",
       5, false},
      {std::make_shared<StatModEffect>(StatModEffect::Params{.id = "s", .isDebuff = true}), "STATS",
       "stats_icons", 9, true},
      {std::make_shared<OvergrowthEffect>(OvergrowthEffect::Params{}), "STATS", "stats_icons", 9,
       true},
      {std::make_shared<StunEffect>(StunEffect::Params{.id = "t"}), "STUN", "ui_icons", 9, true},
      {std::make_shared<InvulnerabilityEffect>(InvulnerabilityEffect::Params{.id = "v"}), "INVULN",
       "ui_icons", 6, false},
      {std::make_shared<ReviveEffect>(ReviveEffect::Params{.id = "r"}), "REVIVE", "ui_icons", 6,
       false},
  };
  (void)i;
  // Streaming the class name tells which row failed, since all rows share these four checks.
  for (const Row& r : rows) {
    EXPECT_EQ(r.effect->typeLabel(), r.label) << r.effect->className();
    EXPECT_EQ(r.effect->badgeIconSheet(), r.sheet) << r.effect->className();
    EXPECT_EQ(r.effect->badgeIconIndex(), r.cell) << r.effect->className();
    EXPECT_EQ(r.effect->isDebuff(), r.debuff) << r.effect->className();
  }
  // Without a given duration a revive is permanent, so it waits until it is needed.
  EXPECT_EQ(ReviveEffect({.id = "r"}).duration(), -1);
}

}  // namespace
}  // namespace grivvet
