// Rules of one ability use, its target effects and the passives the turn loop consults, each on a
// small scripted battle.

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
using testing::run;
using testing::ScriptedRandom;

// Every item gets the same id and name, so tests tell effects apart by the ids of the passives.
// The list is taken by value and moved into the item.
std::shared_ptr<Item> itemWith(EffectTemplates passives) {
  auto item = std::make_shared<Item>();
  item->id = "gear";
  item->name = "gear";
  item->passives = std::move(passives);
  return item;
}

// Builds a new template on each call, so no two abilities share one. It is a debuff but not damage
// over time, which lets a test show which kind an immunity stops.
std::shared_ptr<StatModEffect> weaken() {
  return std::make_shared<StatModEffect>(StatModEffect::Params{.id = "weak",
                                                               .name = "Weak",
                                                               .duration = 2,
                                                               .attackMod = -2,
                                                               .isDebuff = true,
                                                               .target = EffectTarget::enemy});
}

// The growth argument selects the behaviour under test: with growth a second application refreshes
// the running effect, with 0 it adds another one beside it.
std::shared_ptr<DoTEffect> bleed(int64_t growth = 0, int64_t duration = 3) {
  return std::make_shared<DoTEffect>(DoTEffect::Params{.id = "bleed",
                                                       .name = "Bleed",
                                                       .duration = duration,
                                                       .damagePerTurn = 2,
                                                       .growthPerTurn = growth});
}

// Counting, rather than searching, is what separates a refreshed effect (1) from a stacked one
// (2). std::count returns a signed number, hence the cast.
size_t countIds(const TextList& ids, const std::string& id) {
  return static_cast<size_t>(std::count(ids.begin(), ids.end(), id));
}

// Three hits at 50 % make three chance rolls even though the ward blocks the debuff. Skipping
// those rolls for an immune target would shift every later draw of the battle.
TEST(TargetEffects, DebuffImmunityBlocksButTheChanceRollsAreStillDrawn) {
  auto hex = makeAbility("hex", ActionType::attack, 1, 0);
  hex->hits = 3;
  hex->effectChance = 50;
  hex->targetEffects = {weaken()};
  auto ward = itemWith({std::make_shared<DebuffImmunityEffect>(
      DebuffImmunityEffect::Params{.id = "immune", .duration = -1})});
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, hex)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100}, {gearSlot(0, ward)});
  std::vector<int64_t> bounds;
  // Turn order 5 against 0, dodge 99, crit 99, then three zeros that all pass the 50 % chance. The
  // missing debuff is therefore due to the immunity and not to bad rolls.
  const BattleResult r = run(a, b, {5, 0, 99, 99, 0, 0, 0}, &bounds);
  EXPECT_EQ(std::vector<int64_t>(bounds.begin(), bounds.begin() + 7),
            (std::vector<int64_t>{6, 6, 100, 100, 100, 100, 100}));
  EXPECT_TRUE(r.logs[0].appliedEffects.empty());
  // Only the ward's own passive is listed on B; "weak" never got there.
  EXPECT_EQ(r.logs[0].defenderStatusEffectIds, std::vector<std::string>{"immune"});
}

// The damage over time is stopped while the plain debuff from the same strike lands, and the
// attacker receives the shell's own effect in return.
TEST(TargetEffects, DotImmunityBlocksDamageOverTimeAndRetaliates) {
  auto strike = makeAbility("strike", ActionType::attack, 1, 0);
  strike->targetEffects = {bleed(), weaken()};
  auto shell = itemWith({std::make_shared<DotImmunityEffect>(DotImmunityEffect::Params{
      .id = "antivenom",
      .duration = -1,
      .retaliation = std::make_shared<DoTEffect>(DoTEffect::Params{
          .id = "venom", .name = "Venom", .duration = 2, .damagePerTurn = 10})})});
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, strike)});
  const Fighter b = makeFighter("B", Stats{500, 20, 0, 0, 100}, {gearSlot(0, shell)});
  // Four scripted values cover turn order, dodge and crit.
  const BattleResult r = run(a, b, {5, 0, 99, 99});
  const BattleLog& hit = r.logs[0];
  EXPECT_EQ(hit.appliedEffects,
            (std::vector<std::string>{"Bleed", "Weak"}));  // names of all templates at 100 %
  // Bleed is named among the applied effects above but is absent here: the names come from the
  // templates, these ids from what B really carries after the hit.
  EXPECT_EQ(hit.defenderStatusEffectIds, (std::vector<std::string>{"antivenom", "weak"}));
  EXPECT_EQ(hit.attackerStatusEffectIds, std::vector<std::string>{"venom"});
  // The retaliation follows the immune fighter's attack (20) twice: when the immunity was put into
  // play at the start of the battle, and again when it retaliates: 10 -> 20 -> 40.
  const auto tick = std::find_if(r.logs.begin(), r.logs.end(),
                                 [](const BattleLog& e) { return e.actionName == "Venom"; });
  ASSERT_NE(tick, r.logs.end());
  EXPECT_EQ(tick->fighterId, "A");
  // A acts on turn 1 and B on turn 2, so the venom put on A by its own strike first ticks when A's
  // next turn begins.
  EXPECT_EQ(tick->turn, 3);
  EXPECT_EQ(tick->message, "A took 40 damage from Venom!");
}

// Both hits of one use apply the bleed. With growth the second hit finds it running and refreshes
// it, and the passive that answers debuffs must leave a single buff on the attacker rather than
// one per hit.
TEST(TargetEffects, GrowingDamageOverTimeRefreshesAndFiresOneDebuffTrigger) {
  auto rend = makeAbility("rend", ActionType::attack, 1, 0);
  rend->hits = 2;
  rend->targetEffects = {bleed(1, 3)};
  auto clock = itemWith({std::make_shared<DebuffTriggerPassive>(
      DebuffTriggerPassive::Params{.id = "clock",
                                   .targetTag = AbilityTag::tech,
                                   .atkBoostPerRank = {3},
                                   .spdBoostPerRank = {2},
                                   .boostDurationPerRank = {2}})});
  const Fighter a =
      makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, rend), gearSlot(0, clock)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  // The entry is copied because the result it belongs to is a temporary that ends with this
  // statement.
  const BattleLog hit = run(a, b, {5, 0, 99, 99}).logs[0];
  EXPECT_EQ(countIds(hit.defenderStatusEffectIds, "bleed"), 1u);
  EXPECT_EQ(countIds(hit.attackerStatusEffectIds, "debuff_trigger_buff"), 1u);

  // Without growth every application stacks.
  auto slash = makeAbility("slash", ActionType::attack, 1, 0);
  // The same two hits as above with growth 0, so the count of 2 comes from the missing growth
  // alone.
  slash->hits = 2;
  slash->targetEffects = {bleed(0, 3)};
  const Fighter stacker = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, slash)});
  EXPECT_EQ(countIds(run(stacker, b, {5, 0, 99, 99}).logs[0].defenderStatusEffectIds, "bleed"), 2u);
}

// The extender has tech as target tag and deploy as required tag. A tech ability gets no bonus and
// a deploy ability does, so once required tags are present they alone decide.
TEST(TargetEffects, RequiredTagsReplaceTheTargetTagOfAnExtender) {
  auto wrench = itemWith({std::make_shared<DurationExtensionPassive>(
      DurationExtensionPassive::Params{.id = "wrench",
                                       .targetTag = AbilityTag::tech,
                                       .bonusTurnsPerRank = {5},
                                       .requiredTags = {AbilityTag::deploy}})});
  // Returns the last turn on which B's own entries still list the debuff, or 0 if it never
  // appears. The result measures the duration in battle turns; B acts on the even ones.
  auto lastSeen = [&](std::vector<AbilityTag> tags) {
    auto zap = makeAbility("zap", ActionType::buff, 0, 0, std::move(tags));
    zap->targetEffects = {weaken()};
    // A second use would apply the debuff again and push back the last turn seen.
    zap->oncePerBattle = true;
    const Fighter a =
        makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, zap), gearSlot(0, wrench)});
    auto idle = makeAbility("idle", ActionType::buff, 0, 0);
    // With cooldown 1 the ability is ready on each of B's turns, so B writes an entry every time
    // and the status list can be read without gaps.
    idle->cooldown = 1;
    const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100}, {loopSlot(0, idle)});
    int64_t last = 0;
    // In an entry written by B the attacker side is B itself, which is why its debuffs are looked
    // up there.
    for (const BattleLog& e : run(a, b, {5, 0}).logs)
      if (e.fighterId == "B" && countIds(e.attackerStatusEffectIds, "weak") > 0) last = e.turn;
    return last;
  };
  EXPECT_EQ(lastSeen({AbilityTag::tech}), 4);     // 2 turns of B: turns 2 and 4
  // 7 turns of B at every second battle turn end on 2 x 7 = 14.
  EXPECT_EQ(lastSeen({AbilityTag::deploy}), 14);  // 2 + 5 turns of B
}

// A alternates jab and mend. After its first use jab would be blocked on A's second and third
// turns, so a successful jab on the third turn proves that the cooldown was cleared.
TEST(AbilityUse, MendArtsClearsEveryCooldown) {
  auto jab = makeAbility("jab", ActionType::attack, 1, 0);  // common: 3 turns
  auto mend = makeAbility("mend_arts", ActionType::buff, 0, 0);
  mend->name = "Mend Arts";
  mend->cooldown = 2;
  const Fighter a =
      makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, jab), loopSlot(1, mend)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  // The pointers refer to entries inside r.logs, so r must stay alive and unchanged while they are
  // read.
  std::vector<const BattleLog*> mine;
  const BattleResult r = run(a, b);
  for (const BattleLog& e : r.logs)
    if (e.fighterId == "A") mine.push_back(&e);
  // Stops here if entries are missing, because the lines below index up to 2.
  ASSERT_GE(mine.size(), 3u);
  EXPECT_EQ(mine[1]->message, "A used Mend Arts! Cooldowns cleared!");
  EXPECT_EQ(mine[2]->actionName, "jab");
  EXPECT_TRUE(mine[2]->success);
}

TEST(AbilityUse, AetherAttacksAddThePoolShare) {
  auto bolt = makeAbility("bolt", ActionType::attack, 20, 0, {AbilityTag::aether});
  bolt->rarity = ItemRarity::rare;  // 5 % of the pool
  // Attack 10 against defense 0 leaves power as it is, and the free ability keeps the pool at its
  // full 100, so the 5 % share is exactly 5.
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, bolt)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  EXPECT_EQ(run(a, b, {5, 0, 99, 99}).logs[0].damageDealt,
            23);  // round(20 x 0.9) + round(0.05 x 100)
}

// The heal must fail in the message and in the amount while a zone that blocks healing is up.
TEST(AbilityUse, HealsAreSmotheredByBlockingZones) {
  auto spores = makeAbility("spores", ActionType::buff, 0, 0);
  // The higher priority lets A lay the zone before B's first heal; with equal priorities the order
  // would depend on draws.
  spores->priority = 1;
  spores->cooldown = 1;
  spores->targetEffects = {std::make_shared<ZoneEffect>(ZoneEffect::Params{
      .id = "spores", .name = "Spores", .duration = 5, .damage = 1, .blocksHealing = true})};
  auto mend = makeAbility("mend", ActionType::heal, 30, 0);
  mend->cooldown = 1;
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, spores)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100}, {loopSlot(0, mend)});
  const BattleResult r = run(a, b);
  const auto heal = std::find_if(r.logs.begin(), r.logs.end(),
                                 [](const BattleLog& e) { return e.actionName == "mend"; });
  ASSERT_NE(heal, r.logs.end());
  EXPECT_EQ(heal->message, "B used mend but the spores smother it!");
  // Zero means nothing was restored; an entry that gives health back would carry a negative amount
  // here.
  EXPECT_EQ(heal->damageDealt, 0);
}

// Dealing 20 damage at 50 % lifesteal heals 10, and A is at full health, so all of it is surplus.
// The two fighters differ only in the gear slot's level, 5 against 4, which isolates the
// threshold.
TEST(AbilityUse, OverflowingLifestealBecomesAShieldFromRankFive) {
  auto bite = makeAbility("bite", ActionType::attack, 20, 0, {AbilityTag::lifesteal});
  bite->lifesteal = 0.5;
  // The lifesteal bonus is 0 so that the heal stays at 10, and the conversion of 1.0 turns the
  // whole surplus into shield.
  auto fang = [](int64_t slotLevel) {
    return gearSlot(0,
                    itemWith({std::make_shared<LifestealModifierPassive>(
                        LifestealModifierPassive::Params{.id = "fang",
                                                         .targetTag = AbilityTag::lifesteal,
                                                         .lifestealBonusPerRank = {0.0},
                                                         .overhealToShieldPerRank = {1.0}})}),
                    slotLevel);
  };
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  const Fighter ranked = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, bite), fang(5)});
  const BattleLog hit = run(ranked, b, {5, 0, 99, 99}).logs[0];
  // The heal is reported in full although A had no health missing.
  EXPECT_EQ(hit.lifestealHeal, 10);
  EXPECT_EQ(countIds(hit.attackerStatusEffectIds, "overheal_shield"), 1u);
  const Fighter low = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, bite), fang(4)});
  EXPECT_EQ(
      countIds(run(low, b, {5, 0, 99, 99}).logs[0].attackerStatusEffectIds, "overheal_shield"), 0u);
}

// The shield must appear with the first buff ability and still be there once, not twice or three
// times, after further uses.
TEST(AbilityUse, BuffAbilitiesGrantAndRefreshTheWardstoneShield) {
  auto rally = makeAbility("rally", ActionType::buff, 0, 0, {AbilityTag::buff});
  rally->cooldown = 1;
  auto stone = itemWith({std::make_shared<BuffShieldPassive>(BuffShieldPassive::Params{
      .id = "stone", .targetTag = AbilityTag::buff, .shieldHpPerRank = {30}})});
  const Fighter a =
      makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, rally), gearSlot(0, stone)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  // B has an empty loop and writes nothing, so the first three entries are A's turns whichever
  // fighter goes first.
  const BattleResult r = run(a, b);
  EXPECT_EQ(countIds(r.logs[0].attackerStatusEffectIds, "buff_shield"), 1u);
  EXPECT_EQ(countIds(r.logs[1].attackerStatusEffectIds, "buff_shield"),
            1u);  // refreshed, not stacked
  EXPECT_EQ(countIds(r.logs[2].attackerStatusEffectIds, "buff_shield"), 1u);
}

// Two ways of hurting the attacker on a dodge: a fixed reflected amount, and a counter that has
// its own chance and grows with the dodger's attack.
TEST(AbilityUse, DodgeCounterAndReflectReturnDamage) {
  auto claw = makeAbility("claw", ActionType::attack, 10, 0);
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, claw)});
  auto mirror = itemWith({std::make_shared<DodgeReflectEffect>(DodgeReflectEffect::Params{
                              .id = "m", .duration = -1, .reflectAmount = 6}),
                          std::make_shared<EvasionEffect>(EvasionEffect::Params{
                              .id = "e", .duration = -1, .chanceBonus = 40})});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100}, {gearSlot(0, mirror)});
  // The third value, 0, is below the 40 % evasion, so the claw misses and the hit ends before a
  // crit roll.
  const BattleLog dodge = run(a, b, {5, 0, 0}).logs[0];
  EXPECT_TRUE(dodge.isDodge);
  // On a dodge this field holds the damage sent back to the attacker, not damage taken by B.
  EXPECT_EQ(dodge.damageDealt, 6);
  EXPECT_EQ(dodge.message, "B Dodged and counter-attacked for 6 damage!");

  auto counter = itemWith(
      {std::make_shared<DodgeCounterPassive>(DodgeCounterPassive::Params{
           .id = "c", .targetTag = AbilityTag::melee, .damagePerRank = {5}, .chancePerRank = {50}}),
       std::make_shared<EvasionEffect>(
           EvasionEffect::Params{.id = "e", .duration = -1, .chanceBonus = 40})});
  const Fighter c = makeFighter("B", Stats{500, 20, 0, 0, 100}, {gearSlot(0, counter)});
  std::vector<int64_t> bounds;
  // Dodge roll 0 succeeds, then 49 is just below the counter's 50 %. The fourth draw is the
  // counter's chance; in a hit that lands it would be the crit roll.
  const BattleLog countered = run(a, c, {5, 0, 0, 49}, &bounds).logs[0];
  EXPECT_EQ(countered.damageDealt, 10);  // 5 per 10 attack at attack 20
  EXPECT_EQ(std::vector<int64_t>(bounds.begin(), bounds.begin() + 4),
            (std::vector<int64_t>{6, 6, 100, 100}));
}

// The dodge roll is 0 against 40 % evasion, which would dodge an ordinary attack. It has to be
// drawn and then ignored, so that the order of draws does not depend on the kind of ability.
TEST(AbilityUse, MagicAndDeployAbilitiesAreNeverDodgedButStillRollForIt) {
  auto cloak = itemWith({std::make_shared<EvasionEffect>(
      EvasionEffect::Params{.id = "e", .duration = -1, .chanceBonus = 40})});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100}, {gearSlot(0, cloak)});
  // Each pair changes one thing: a magic attack, and a deploy ability with an ordinary melee
  // damage type.
  for (auto [type, damageType] : {std::pair{ActionType::attack, DamageType::magic},
                                  std::pair{ActionType::deploy, DamageType::melee}}) {
    auto spell = makeAbility("spell", type, 10, 0);
    spell->damageType = damageType;
    const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, spell)});
    std::vector<int64_t> bounds;
    const BattleResult r = run(a, b, {5, 0, 0, 99}, &bounds);
    EXPECT_FALSE(r.logs[0].isDodge);
    EXPECT_EQ(r.logs[0].damageDealt, 10);
    // The fourth bound is the crit roll, which is reached only because the attack was not dodged.
    EXPECT_EQ(std::vector<int64_t>(bounds.begin(), bounds.begin() + 4),
              (std::vector<int64_t>{6, 6, 100, 100}));
  }
}

// A hit of 100 on a fighter with 50 health ends the battle, yet the energy drain, the recoil and
// the list of effect names must still be processed for that entry.
TEST(AbilityUse, AKillingHitStillNamesItsEffectsAndRunsDrainAndRecoil) {
  auto finisher = makeAbility("finisher", ActionType::attack, 100, 0);
  finisher->targetEffects = {weaken()};
  finisher->energyDrain = 10;
  finisher->recoil = 5;
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, finisher)});
  const Fighter b = makeFighter("B", Stats{50, 10, 0, 0, 100});
  // The simulator is kept in a variable, unlike in the tests that call run, because A's health
  // after the battle is read from it.
  BattleSimulator sim(a, b, 1,
                      std::make_unique<ScriptedRandom>(std::vector<int64_t>{5, 0, 99, 99}));
  const BattleResult r = sim.simulate();
  ASSERT_EQ(r.logs.size(), 1u);
  // 500 less the recoil of 5, so recoil is taken even when the target is already down.
  EXPECT_EQ(sim.fighterA().currentHealth, 495);
  const BattleLog& hit = r.logs[0];
  EXPECT_EQ(hit.appliedEffects, std::vector<std::string>{"Weak"});
  // The debuff is named in the line above but never put on the fallen fighter.
  EXPECT_TRUE(hit.defenderStatusEffectIds.empty());
  EXPECT_EQ(hit.energyDrained, 10);
  EXPECT_EQ(hit.defenderRemainingEnergy, 90);
  EXPECT_EQ(r.winnerId, "A");
  EXPECT_FALSE(r.isTimeout);
}

// The spread chance is rolled per tick only while fewer than eight damage-over-time effects are
// alive, so counting the rolls shows where the limit lies.
TEST(TurnLoop, SporeSpreadStopsAtEightLiveDamageOverTimeEffects) {
  auto spore = itemWith({std::make_shared<GenericItemPassive>(
      GenericItemPassive::Params{.id = "sporeweave",
                                 .targetTag = AbilityTag::poison,
                                 .passiveType = "sporeweave",
                                 .param1 = {100.0},
                                 .param2 = {2.0},
                                 .param3 = {3.0}})});
  // Lets B stack the given number of bleeds on A in one use, then counts the spread rolls made
  // when A's next turn begins.
  auto drawsInATurn = [&](int64_t hits) {
    auto rain = makeAbility("rain", ActionType::attack, 1, 0);
    // Deciding the order by priority removes the two speed draws, so positions 0 and 1 of bounds
    // are dodge and crit.
    rain->priority = 1;
    rain->hits = hits;
    // B must not act with this ability again, or a second batch of bleeds and draws would follow.
    rain->oncePerBattle = true;
    // Growth 0 makes each hit add its own bleed, so hits equals the number of live effects.
    // Duration 9 keeps them all running through the ticks that are counted.
    rain->targetEffects = {bleed(0, 9)};
    const Fighter b =
        makeFighter("B", Stats{900, 10, 0, 0, 100}, {loopSlot(0, rain), gearSlot(0, spore)});
    const Fighter a = makeFighter("A", Stats{900, 10, 0, 0, 100});
    std::vector<int64_t> bounds;
    run(a, b, {}, &bounds);
    // B acts first (priority): dodge and crit; then A's turn-start ticks draw for the spores; the
    // next pass has equal priorities and draws nextInt(6) twice.
    size_t draws = 0;
    // Starts after dodge and crit and stops at the first bound that is not 100, which is the 6 of
    // the next turn order.
    for (size_t i = 2; i < bounds.size() && bounds[i] == 100; ++i) ++draws;
    return draws;
  };
  // Eight are already alive, so not a single tick may roll.
  EXPECT_EQ(drawsInATurn(8), 0u);
  EXPECT_EQ(drawsInATurn(7), 1u);  // the first tick spreads a spore, which makes eight
}

// Both drones end in the turn they are deployed. Each one gets its own roll against 60 %, and only
// the one that passes leaves a respawn marker on its owner.
TEST(TurnLoop, SwarmkeeperDrawsOncePerFallenSummonAndRespawnsThem) {
  auto deploy = makeAbility("deploy", ActionType::deploy, 0, 0);
  deploy->oncePerBattle = true;
  for (int i = 0; i < 2; ++i)
    deploy->selfEffects.push_back(std::make_shared<AutoAttackEffect>(AutoAttackEffect::Params{
        .id = "drone", .name = "Drone", .duration = 0, .damage = 4, .attackName = "Zap"}));
  auto hive = itemWith({std::make_shared<GenericItemPassive>(
      GenericItemPassive::Params{.id = "hive",
                                 .targetTag = AbilityTag::summon,
                                 .passiveType = "swarmkeeper",
                                 .param1 = {60.0},
                                 .param2 = {50.0},
                                 .param3 = {2.0}})});
  const Fighter a =
      makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, deploy), gearSlot(0, hive)});
  // B needs an ability that writes an entry each turn, since A's effects are read from B's first
  // entry, where A is the defender.
  auto idle = makeAbility("idle", ActionType::buff, 0, 0);
  idle->cooldown = 1;
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100}, {loopSlot(0, idle)});
  std::vector<int64_t> bounds;
  // Turn order, dodge, crit, then one roll per fallen summon: the first respawns, the second not.
  const BattleResult r = run(a, b, {5, 0, 99, 99, 59, 60}, &bounds);
  EXPECT_EQ(std::vector<int64_t>(bounds.begin(), bounds.begin() + 6),
            (std::vector<int64_t>{6, 6, 100, 100, 100, 100}));
  const BattleLog& next = r.logs.at(1);
  EXPECT_EQ(next.fighterId, "B");
  // One marker for two fallen drones; a roll shared by both would have given two or none.
  EXPECT_EQ(next.defenderStatusEffectIds, (std::vector<std::string>{"hive", "drone_respawn"}));
}

}  // namespace
}  // namespace grivvet
