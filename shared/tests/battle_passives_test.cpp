// The item passives that the battle engine consults, each on a small scripted battle.

#include <gtest/gtest.h>

#include <algorithm>

#include "battle_fixtures.h"
#include "simulation/battle_simulator.h"
#include "simulation/item_passive.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

using testing::gearSlot;
using testing::loopSlot;
using testing::makeAbility;
using testing::makeFighter;
using testing::ScriptedRandom;
using T = AbilityTag;

// Packs the passives into a single item in gear slot 0. The level is the slot's level, which the
// passives use as their rank; the shield test below relies on this by changing nothing else
// between its two battles.
EntrySlot gear(EffectTemplates passives, int64_t level = 1) {
  auto item = std::make_shared<Item>();
  item->id = "gear";
  item->name = "gear";
  item->passives = std::move(passives);
  return gearSlot(0, item, level);
}

bool has(const TextList& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Returns a pointer into the result's own log list, or nullptr when no entry has that name. The
// result must stay alive while the pointer is used, so callers keep it in a named variable and
// check for null first.
const BattleLog* firstOf(const BattleResult& r, const std::string& actionName) {
  for (const BattleLog& e : r.logs)
    if (e.actionName == actionName) return &e;
  return nullptr;
}

TEST(EnginePassives, CooldownReductionShortensButNeverBelowOne) {
  auto jab = makeAbility("jab", ActionType::attack, 1, 0);  // common: 3 turns
  const Fighter a = makeFighter(
      "A", Stats{500, 10, 0, 0, 100},
      {loopSlot(0, jab), gear({std::make_shared<CooldownReductionPassive>(
                             CooldownReductionPassive::Params{.id = "cd", .turns = 1})})});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  BattleSimulator sim(a, b, 1, std::make_unique<ScriptedRandom>());
  const BattleResult r = sim.simulate();
  // Three turns less one leaves a cooldown of 2, so the ability fires on every second turn of A.
  // Without the passive the list would read false, true, true, false. B's entries are filtered out
  // because the skip pattern belongs to A alone.
  std::vector<bool> skips;
  for (const BattleLog& e : r.logs)
    if (e.fighterId == "A" && skips.size() < 4) skips.push_back(e.isCooldownSkip);
  EXPECT_EQ(skips, (std::vector<bool>{false, true, false, true}));
}

TEST(EnginePassives, ReflectedDamageWeakensTheAttacker) {
  auto claw = makeAbility("claw", ActionType::attack, 10, 0);
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, claw)});
  const Fighter b =
      makeFighter("B", Stats{500, 10, 0, 0, 100},
                  {gear({std::make_shared<ReflectEffect>(ReflectEffect::Params{
                             .id = "thorns", .duration = -1, .reflectAmount = 3}),
                         std::make_shared<ReflectDebuffPassive>(
                             ReflectDebuffPassive::Params{.id = "rd",
                                                          .targetTag = T::melee,
                                                          .atkDebuffPerRank = {2},
                                                          .debuffDurationPerRank = {2}})})});
  const BattleLog hit =
      BattleSimulator(a, b, 1, std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 99}))
          .simulate()
          .logs[0];
  // The debuff already shows in the entry of the hit that caused it, so it has to be applied
  // before the entry records the status effects.
  EXPECT_TRUE(has(hit.attackerStatusEffectIds, "reflect_atk_debuff"));
}

TEST(EnginePassives, BrokenShieldExplodesAndStunsFromItsThreshold) {
  auto arrow = makeAbility("arrow", ActionType::attack, 20, 0);
  arrow->damageType = DamageType::projectile;
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, arrow)});
  // Builds the same defender each time except for the level of its gear slot, so a difference
  // between the two battles can come from the rank alone.
  auto shielded = [](int64_t slotLevel) {
    return makeFighter("B", Stats{500, 10, 0, 0, 100},
                       {gear({std::make_shared<ShieldEffect>(ShieldEffect::Params{
                                  .id = "ward", .duration = -1, .shieldHealth = 5}),
                              std::make_shared<ShieldModifierPassive>(
                                  ShieldModifierPassive::Params{.id = "sm",
                                                                .targetTag = T::shield,
                                                                .shieldHpBonusPerRank = {0.0},
                                                                .breakDamagePerRank = {10},
                                                                .stunThresholdRank = 3})},
                             slotLevel)});
  };
  BattleSimulator high(a, shielded(3), 1,
                       std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 99}));
  const BattleLog hit = high.simulate().logs[0];
  // The shield of 5 takes its share of the 20 first, and the message gives the 15 that get
  // through.
  EXPECT_EQ(hit.message, "A hit with arrow for 15 dmg. [shield absorbed 5]");
  EXPECT_TRUE(has(hit.attackerStatusEffectIds, "shield_break_stun"));
  BattleSimulator low(a, shielded(2), 1,
                      std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 99}));
  // Rank 2 is one below stunThresholdRank, while rank 3 above meets it exactly, so the threshold
  // is inclusive.
  EXPECT_FALSE(has(low.simulate().logs[0].attackerStatusEffectIds, "shield_break_stun"));
}

TEST(EnginePassives, CriticalHitModifiers) {
  auto axe = makeAbility("axe", ActionType::attack, 20, 0, {T::crit});
  // Both thresholds are 1 so that the armor break and the stun are active at the slot's level of
  // 1.
  const Fighter a = makeFighter(
      "A", Stats{500, 10, 0, 10, 100},
      {loopSlot(0, axe), gear({std::make_shared<CritModifierPassive>(
                             CritModifierPassive::Params{.id = "cm",
                                                         .targetTag = T::crit,
                                                         .critDamageBonusPerRank = {0.5},
                                                         .defDebuffPerRank = {4},
                                                         .evasionBonusPerRank = {7},
                                                         .debuffThresholdRank = 1,
                                                         .stunThresholdRank = 1})})});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 10, 100});
  const BattleLog hit =
      BattleSimulator(a, b, 1, std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 0}))
          .simulate()
          .logs[0];
  EXPECT_TRUE(hit.isCrit);
  // 20 x 1.5 = 30, x 1.5 = 45; the armor break lands before the hit's receive pass: + 4.
  EXPECT_EQ(hit.damageDealt, 49);
  EXPECT_TRUE(has(hit.defenderStatusEffectIds, "crit_def_debuff"));
  EXPECT_TRUE(has(hit.defenderStatusEffectIds, "crit_stun"));
  // The evasion bonus goes to the one who struck, while the armor break and the stun go to the
  // target.
  EXPECT_TRUE(has(hit.attackerStatusEffectIds, "crit_evasion"));
}

TEST(EnginePassives, EnergyRefundAfterTheHitIsNotCountedAsGain) {
  auto zap = makeAbility("zap", ActionType::attack, 5, 30, {T::electric});
  const Fighter a = makeFighter(
      "A", Stats{500, 10, 0, 0, 100},
      {loopSlot(0, zap),
       gear({std::make_shared<EnergyRefundPassive>(EnergyRefundPassive::Params{
           .id = "er", .targetTag = T::electric, .refundPerRank = {20}, .chancePerRank = {50}})})});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  const BattleLog hit =
      BattleSimulator(a, b, 1,
                      std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 99, 49}))
          .simulate()
          .logs[0];
  // The cost takes 100 down to 70 and the refund of 20 brings it to 90. The energyGain field stays
  // at 0, so anyone totalling gains from the log will not find this refund there.
  EXPECT_EQ(hit.attackerRemainingEnergy, 90);
  EXPECT_EQ(hit.energyGain, 0);
}

TEST(EnginePassives, ChronoshardEchoesDelayedTriggers) {
  // A buff makes no dodge or critical roll, so the third recorded draw is the echo's chance roll,
  // straight after the two opening draws of bound 6.
  auto rune = makeAbility("rune", ActionType::buff, 0, 0);
  rune->targetEffects = {std::make_shared<DelayedTriggerEffect>(
      DelayedTriggerEffect::Params{.id = "rune", .name = "Rune", .duration = 2, .damage = 30})};
  const Fighter a =
      makeFighter("A", Stats{500, 10, 0, 0, 100},
                  {loopSlot(0, rune), gear({std::make_shared<GenericItemPassive>(
                                          GenericItemPassive::Params{.id = "cs",
                                                                     .targetTag = T::delayed,
                                                                     .passiveType = "chronoshard",
                                                                     .param1 = {0.0},
                                                                     .param2 = {50.0},
                                                                     .param3 = {50.0}})})});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  std::vector<int64_t> bounds;
  const BattleResult r =
      BattleSimulator(a, b, 1,
                      std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 49}, &bounds))
          .simulate();
  EXPECT_EQ(std::vector<int64_t>(bounds.begin(), bounds.begin() + 3),
            (std::vector<int64_t>{6, 6, 100}));
  // The copy gets its own id with a _dup suffix and is placed in the same action as the original,
  // so both are pending from the first entry on.
  EXPECT_EQ(r.logs[0].defenderStatusEffectIds, (std::vector<std::string>{"rune", "rune_dup"}));
  const BattleLog* echo = firstOf(r, "Rune (Echo)");
  ASSERT_NE(echo, nullptr);
  // The echo deals half of the original damage, 15 out of 30, and carries its own name so that the
  // log can tell the two explosions apart.
  EXPECT_EQ(echo->message, "BOOM! Rune (Echo) exploded on B for 15 damage!");
}

TEST(EnginePassives, HealTicksCleanseADebuffAndChargeThorns) {
  auto mender = makeAbility("mender", ActionType::buff, 0, 0);
  // Both abilities work once per battle, so the heal is not applied a second time and the debuff
  // cannot come back after it has been cleansed.
  mender->oncePerBattle = true;
  mender->selfEffects = {std::make_shared<HealOverTimeEffect>(
      HealOverTimeEffect::Params{.id = "regen", .name = "Regen", .duration = 3, .healAmount = 5})};
  auto hex = makeAbility("hex", ActionType::attack, 20, 0);
  hex->oncePerBattle = true;
  hex->targetEffects = {std::make_shared<StatModEffect>(StatModEffect::Params{
      .id = "weak", .name = "Weak", .duration = 9, .attackMod = -1, .isDebuff = true})};
  const Fighter a = makeFighter(
      "A", Stats{500, 10, 0, 0, 100},
      {loopSlot(0, mender), gear({std::make_shared<HealModifierPassive>(
                                HealModifierPassive::Params{.id = "hm",
                                                            .targetTag = T::heal,
                                                            .cleanseChancePerRank = {30},
                                                            .thornDamagePerRank = {4},
                                                            .thornMaxChargesPerRank = {1}})})});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100}, {loopSlot(0, hex)});
  std::vector<int64_t> bounds;
  // Pass 1: A buffs itself, B hits (dodge, crit) and weakens A. Pass 2: A's heal tick rolls the
  // cleanse (29 < 30) and picks the only debuff.
  BattleSimulator sim(
      a, b, 1,
      std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 99, 5, 0, 29, 0}, &bounds));
  const BattleResult r = sim.simulate();
  // The bounds tell the story of the draws: 6 and 6 open each of the two passes, 100 and 100 are
  // B's dodge and critical rolls, the next 100 is the cleanse chance, and the final 1 is the
  // choice among a single debuff.
  EXPECT_EQ(std::vector<int64_t>(bounds.begin(), bounds.begin() + 8),
            (std::vector<int64_t>{6, 6, 100, 100, 6, 6, 100, 1}));
  const BattleLog* tick = firstOf(r, "Regen");
  ASSERT_NE(tick, nullptr);
  // Turn numbers count single fighter turns: A takes turn 1, B turn 2, and the first heal tick
  // comes when A is up again.
  EXPECT_EQ(tick->turn, 3);
  // The effects are read from the simulator, which holds the state after the battle; the local
  // fighter a is const and does not show it. The simulator is a named variable so that this
  // reference stays valid.
  const auto& effects = sim.fighterA().effects;
  EXPECT_TRUE(
      std::none_of(effects.begin(), effects.end(), [](const auto& e) { return e->id == "weak"; }));
  // The gear's passive sits at the front of the effect list, ahead of what the battle added later.
  // The heal lasts three turns, but thornMaxChargesPerRank holds the charges at 1.
  const auto& passive = effects.front()->as<HealModifierPassive>();
  EXPECT_EQ(passive.thornCharges, 1);
}

TEST(EnginePassives, TickModifiersReactToTheOpponentsTicks) {
  // B's zone ticks on A once (duration 1): the first and the last tick at once doubles the bookend.
  auto smog = makeAbility("smog", ActionType::buff, 0, 0);
  smog->oncePerBattle = true;
  smog->targetEffects = {std::make_shared<ZoneEffect>(ZoneEffect::Params{
      .id = "smog", .name = "Smog", .duration = 1, .damage = 10, .zoneName = "Smog"})};
  const Fighter b = makeFighter(
      "B", Stats{500, 10, 0, 0, 100},
      {loopSlot(0, smog), gear({std::make_shared<TickModifierPassive>(
                              TickModifierPassive::Params{.id = "tm",
                                                          .targetTag = T::zone,
                                                          .modType = TickModType::zoneBookend,
                                                          .valuePerRank = {0.5}})})});
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100});
  // The order is swapped here: the fighter with id "B" is passed first, so fighterB() below
  // returns the fighter with id "A", the one standing in the zone.
  BattleSimulator sim(b, a, 1, std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0}));
  const BattleResult r = sim.simulate();
  const BattleLog* tick = firstOf(r, "Smog");
  ASSERT_NE(tick, nullptr);
  // The log entry shows the tick's own 10. The extra bookend damage is visible in the remaining
  // health but not in this number.
  EXPECT_EQ(tick->damageDealt, 10);
  EXPECT_EQ(sim.fighterB().currentHealth, 500 - 10 - 10);  // tick, then 2 x toInt(0.5 x 10)

  // A leech damage over time shreds the victim's defense for a turn.
  auto bite = makeAbility("bite", ActionType::attack, 1, 0, {T::leech});
  bite->oncePerBattle = true;
  bite->targetEffects = {std::make_shared<DoTEffect>(
      DoTEffect::Params{.id = "leech", .name = "Leech", .duration = 2, .damagePerTurn = 3})};
  const Fighter leecher = makeFighter(
      "B", Stats{500, 10, 0, 0, 100},
      {loopSlot(0, bite), gear({std::make_shared<TickModifierPassive>(
                              TickModifierPassive::Params{.id = "tm",
                                                          .targetTag = T::leech,
                                                          .modType = TickModType::leechDefShred,
                                                          .valuePerRank = {4.0}})})});
  // The victim needs an action that leaves its turn otherwise empty but still writes a log entry,
  // because that entry is where the shred is looked for. A cooldown of 1 keeps the ability ready
  // on every turn.
  auto idle = makeAbility("idle", ActionType::buff, 0, 0);
  idle->cooldown = 1;
  const Fighter victim = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, idle)});
  const BattleResult shred =
      BattleSimulator(leecher, victim, 1,
                      std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 99}))
          .simulate();
  const BattleLog* idleEntry = firstOf(shred, "idle");
  ASSERT_NE(idleEntry, nullptr);
  // In its own entry the victim is the attacker, so the effect weighing on it appears in the
  // attacker's list.
  EXPECT_TRUE(has(idleEntry->attackerStatusEffectIds, "bleed_def_shred"));
}

TEST(EnginePassives, LinkedAndLifestealingSummons) {
  auto swarm = makeAbility("swarm", ActionType::deploy, 0, 0);
  swarm->oncePerBattle = true;
  // Both summons share one id on purpose: they have to exist side by side, since the link bonus
  // counts the other live summons.
  for (int i = 0; i < 2; ++i)
    swarm->selfEffects.push_back(std::make_shared<AutoAttackEffect>(AutoAttackEffect::Params{
        .id = "bee", .name = "Bee", .duration = 3, .damage = 10, .attackName = "Sting"}));
  const Fighter a = makeFighter(
      "A", Stats{500, 10, 0, 0, 100},
      {loopSlot(0, swarm), gear({std::make_shared<GenericItemPassive>(
                                     GenericItemPassive::Params{.id = "thread",
                                                                .targetTag = T::summon,
                                                                .passiveType = "runethread",
                                                                .param1 = {2.0}}),
                                 std::make_shared<GenericItemPassive>(
                                     GenericItemPassive::Params{.id = "leech",
                                                                .targetTag = T::summon,
                                                                .passiveType = "deploy_lifesteal",
                                                                .param1 = {0.5}})})});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  const BattleResult r =
      BattleSimulator(a, b, 1, std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 99}))
          .simulate();
  // Each summon's attack: 10 damage, then 2 per other live summon (2 x 10 / 10).
  ASSERT_GE(r.logs.size(), 3u);
  EXPECT_EQ(r.logs[1].actionName, "Bee");
  EXPECT_EQ(r.logs[1].damageDealt, 12);
  // The message quotes the base damage of 10, while damageDealt holds 12 with the link bonus
  // included. The two numbers are not interchangeable.
  EXPECT_EQ(r.logs[1].message, "A's Sting fired for 10 damage!");
  EXPECT_EQ(r.logs[2].damageDealt, 12);
}

TEST(EnginePassives, DefensePenetrationAlsoLowersTheEnergyCost) {
  auto blast = makeAbility("blast", ActionType::attack, 10, 30, {T::fire});
  const Fighter a = makeFighter(
      "A", Stats{500, 10, 0, 0, 100},
      {loopSlot(0, blast),
       gear({std::make_shared<TagDefPenPassive>(TagDefPenPassive::Params{
           .id = "pen", .targetTag = T::fire, .penPerRank = {0.5}, .energyReduction = {12}})})});
  // The defense of 8 makes the penetration visible: without it the hit would lose 8 / 2 = 4 and
  // deal 6 instead of 8.
  const Fighter b = makeFighter("B", Stats{500, 10, 8, 0, 100});
  const BattleLog hit =
      BattleSimulator(a, b, 1, std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 99}))
          .simulate()
          .logs[0];
  EXPECT_EQ(hit.attackerRemainingEnergy, 82);  // 100 - (30 - 12)
  EXPECT_EQ(hit.damageDealt, 8);               // half the defense ignored: 10 - 4 / 2
}

TEST(EnginePassives, ZoneBlindDrawsOnDamagingZoneTicks) {
  auto smog = makeAbility("smog", ActionType::buff, 0, 0);
  smog->oncePerBattle = true;
  smog->targetEffects = {std::make_shared<ZoneEffect>(
      ZoneEffect::Params{.id = "smog", .name = "Smog", .duration = 2, .damage = 4})};
  // The gear slot is at level 8 while valuePerRank holds a single entry, so the list is shorter
  // than the rank.
  const Fighter b = makeFighter(
      "B", Stats{500, 10, 0, 0, 100},
      {loopSlot(0, smog), gear({std::make_shared<TickModifierPassive>(
                                   TickModifierPassive::Params{.id = "tm",
                                                               .targetTag = T::zone,
                                                               .modType = TickModType::zoneBlind,
                                                               .valuePerRank = {40.0}})},
                               8)});
  auto idle = makeAbility("idle", ActionType::buff, 0, 0);
  idle->cooldown = 1;
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, idle)});
  std::vector<int64_t> bounds;
  const BattleResult r =
      BattleSimulator(b, a, 1,
                      std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 39}, &bounds))
          .simulate();
  EXPECT_EQ(std::vector<int64_t>(bounds.begin(), bounds.begin() + 3),
            (std::vector<int64_t>{6, 6, 100}));
  const BattleLog* idleEntry = firstOf(r, "idle");
  ASSERT_NE(idleEntry, nullptr);
  // The blinded fighter is the one acting in this entry, so the effect is listed on the attacker's
  // side. It must be in place before that fighter's action in the same turn is logged.
  EXPECT_TRUE(has(idleEntry->attackerStatusEffectIds, "zone_blind"));
}

}  // namespace
}  // namespace grivvet
