/*
 * Runs whole battles through BattleSimulator and judges them by their log entries, winner and
 * timeout flag. The scripted tests hand the generator a list of values and collect the bound of
 * each request, so they fix both the result and the order of the draws: two speed draws when
 * priorities are equal, then dodge, crit and whatever the ability or gear asks for. The catalogue
 * tests at the end use real seeds instead and compare repeated runs, JSON round trips and general
 * rules such as turns that never go backwards.
 */
#include "simulation/battle_simulator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "battle_fixtures.h"
#include "simulation/combined_battle_action.h"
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

// The id doubles as the name, so it is copied twice, while the passives are moved into the item.
std::shared_ptr<Item> itemWith(std::string id, EffectTemplates passives) {
  auto item = std::make_shared<Item>();
  item->id = id;
  item->name = id;
  item->passives = std::move(passives);
  return item;
}

// Selects one fighter's entries in battle order. The pointers lead into r.logs and are valid only
// as long as r lives unchanged; with a temporary result just the size may be used, and only within
// the same expression.
std::vector<const BattleLog*> entriesOf(const BattleResult& r, const std::string& fighterId) {
  std::vector<const BattleLog*> out;
  for (const BattleLog& e : r.logs)
    if (e.fighterId == fighterId) out.push_back(&e);
  return out;
}

// One use of an ability that triggers five chance passives. The bounds show the order in which
// they are consulted, and inserting, dropping or moving a single draw would change every seeded
// battle.
TEST(BattleSimulator, DrawsInTheDocumentedOrderDuringOneHit) {
  auto burn = std::make_shared<DoTEffect>(DoTEffect::Params{
      .id = "burn", .name = "Burn", .description = "", .duration = 2, .damagePerTurn = 1});
  auto strike = makeAbility("strike", ActionType::attack, 5, 0, {AbilityTag::fire});
  // Two hits of 5 give the 10 damage checked below, and two separate tries at the 50 % effect
  // chance.
  strike->hits = 2;
  strike->effectChance = 50;
  strike->targetEffects = {burn};
  const AbilityTag fire = AbilityTag::fire;
  auto gear = itemWith(
      "gear", {
                  std::make_shared<DoubleHitPassive>(
                      DoubleHitPassive::Params{.id = "dh",
                                               .targetTag = fire,
                                               .chancePerRank = {50},
                                               .secondHitPercentPerRank = {50}}),
                  std::make_shared<ChainDamagePassive>(
                      ChainDamagePassive::Params{.id = "ch",
                                                 .targetTag = fire,
                                                 .chainPercentPerRank = {0},
                                                 .stunChancePerRank = {10}}),
                  std::make_shared<PostDamageProcPassive>(
                      PostDamageProcPassive::Params{.id = "pr",
                                                    .targetTag = fire,
                                                    .chancePerRank = {100},
                                                    .valuePerRank = {2},
                                                    .durationPerRank = {3}}),
                  std::make_shared<StunExtensionPassive>(StunExtensionPassive::Params{
                      .id = "se", .targetTag = fire, .chancePerRank = {10}}),
                  std::make_shared<EnergyRefundPassive>(EnergyRefundPassive::Params{
                      .id = "er", .targetTag = fire, .refundPerRank = {5}, .chancePerRank = {10}}),
              });
  const Fighter a =
      makeFighter("A", Stats{100, 10, 0, 0, 100}, {loopSlot(0, strike), gearSlot(0, gear)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  std::vector<int64_t> bounds;
  // Turn order (A 5, B 0), dodge, crit, two effect tries (hit, miss), double hit fires, its crit,
  // chain stun, proc fires and picks defense, stun extension, refund.
  BattleSimulator sim(
      a, b, 1,
      std::make_unique<ScriptedRandom>(
          std::vector<int64_t>{5, 0, 99, 99, 0, 99, 0, 99, 0, 0, 1, 0, 0}, &bounds));
  const BattleResult r = sim.simulate();
  // The range below reads thirteen elements, so a shorter list has to stop the test first.
  ASSERT_GE(bounds.size(), 13u);
  // The single 3 is the pick among three kinds of debuff; the scripted 1 selects defense, as the
  // id "proc_defense_debuff" shows.
  EXPECT_EQ(std::vector<int64_t>(bounds.begin(), bounds.begin() + 13),
            (std::vector<int64_t>{6, 6, 100, 100, 100, 100, 100, 100, 100, 100, 3, 100, 100}));
  const BattleLog& hit = r.logs.front();
  EXPECT_EQ(hit.fighterId, "A");
  EXPECT_EQ(hit.damageDealt, 10);
  EXPECT_EQ(hit.message, "A hit with strike for 10 dmg.");
  EXPECT_EQ(hit.appliedEffects, std::vector<std::string>{"Burn"});  // only the tries that succeeded
  // Burn is listed once, from the one try that succeeded, followed by what the chain and the proc
  // added.
  EXPECT_EQ(hit.defenderStatusEffectIds,
            (std::vector<std::string>{"burn", "chain_stun", "proc_defense_debuff"}));
  // Gear passives count as status effects of their wearer and keep the order in which the item
  // lists them.
  EXPECT_EQ(hit.attackerStatusEffectIds, (std::vector<std::string>{"dh", "ch", "pr", "se", "er"}));
}

// Nobody can act, so the battle runs to the limit. Each pass holds two turns, and the fiftieth is
// cut short after turn 99, which belongs to whoever moves first in that pass.
TEST(BattleSimulator, EmptyLoopsTimeOutAfterTurn99TakenByTheFirstActor) {
  // The endless regeneration writes one entry per turn, which makes the otherwise silent turns
  // visible in the log. It does so even at full health.
  auto regen = itemWith(
      "charm",
      {std::make_shared<HealOverTimeEffect>(HealOverTimeEffect::Params{
          .id = "regen", .name = "Regen", .description = "", .duration = -1, .healAmount = 1})});
  const Fighter a = makeFighter("A", Stats{100, 10, 0, 0, 100}, {gearSlot(0, regen)});
  const Fighter b = makeFighter("B", Stats{100, 10, 0, 0, 100}, {gearSlot(0, regen)});
  std::vector<int64_t> bounds;
  const BattleResult r = run(a, b, {}, &bounds);
  EXPECT_TRUE(r.isTimeout);
  // Both fighters end with equal health, and such a tie goes to A.
  EXPECT_EQ(r.winnerId, "A");
  EXPECT_EQ(r.maxTurns, 99);
  ASSERT_EQ(r.logs.size(), 99u);
  for (size_t i = 0; i < r.logs.size(); ++i) {
    EXPECT_EQ(r.logs[i].turn, static_cast<int64_t>(i + 1));
    // Index 0 is turn 1, so A owns the odd turns and B the even ones.
    EXPECT_EQ(r.logs[i].fighterId, i % 2 == 0 ? "A" : "B");
    EXPECT_EQ(r.logs[i].message, r.logs[i].fighterId.str() + " healed for 1 HP from Regen!");
  }
  EXPECT_EQ(bounds.size(), 100u);  // two speed draws in each of 50 passes

  // The fighter with more HP wins a timeout.
  auto poison = itemWith(
      "thorn", {std::make_shared<UniquePassiveEffect>(UniquePassiveEffect::Params{.id = "x"})});
  // The weaker fighter stands on the first side here, so this win cannot come from the tie rule
  // above.
  const Fighter weak = makeFighter("W", Stats{50, 10, 0, 0, 100});
  EXPECT_EQ(run(weak, b).winnerId, "B");
}

// A has speed 99 against 0 and still goes second, because speed counts only between equal
// priorities.
TEST(BattleSimulator, PriorityDecidesTurnOrderWithoutDraws) {
  auto quick = makeAbility("quick", ActionType::buff, 0, 0);
  quick->priority = 1;
  // Cooldown 1 keeps both abilities ready on every turn, so the priorities differ in each pass and
  // no speed draw is needed in the whole battle.
  quick->cooldown = 1;
  auto slow = makeAbility("slow", ActionType::buff, 0, 0);
  slow->cooldown = 1;
  const Fighter a = makeFighter("A", Stats{100, 10, 0, 99, 100}, {loopSlot(0, slow)});
  const Fighter b = makeFighter("B", Stats{100, 10, 0, 0, 100}, {loopSlot(0, quick)});
  std::vector<int64_t> bounds;
  const BattleResult r = run(a, b, {}, &bounds);
  EXPECT_TRUE(bounds.empty());
  EXPECT_EQ(r.logs[0].fighterId, "B");
  EXPECT_EQ(r.logs[1].fighterId, "A");
}

// The hit kills B and its recoil kills A in the same action. This double defeat goes to B, whereas
// a timeout at equal health goes to A.
TEST(BattleSimulator, BothDownMeansBWinsWithoutTimeout) {
  auto kamikaze = makeAbility("kamikaze", ActionType::attack, 10, 0);
  kamikaze->recoil = 10;
  const Fighter a = makeFighter("A", Stats{1, 10, 0, 0, 100}, {loopSlot(0, kamikaze)});
  const Fighter b = makeFighter("B", Stats{1, 10, 0, 0, 100});
  const BattleResult r = run(a, b, {0, 0, 99, 99});
  EXPECT_FALSE(r.isTimeout);
  EXPECT_EQ(r.winnerId, "B");
  EXPECT_EQ(r.logs.size(), 1u);
}

// The stunned fighter loses its turn but still gets its energy back, and the amount is reported on
// the entry for the lost turn.
TEST(BattleSimulator, StunCostsTheNextTurnAndTheEntryCarriesRegeneration) {
  auto shock = makeAbility("shock", ActionType::attack, 1, 0);
  // Takes B's pool below its maximum, so there is room for the regeneration checked below.
  shock->energyDrain = 30;
  // With cooldown 2 the shock is not ready on turn 3, so B is not stunned again before its turn 4.
  shock->cooldown = 2;
  shock->targetEffects = {std::make_shared<StunEffect>(
      StunEffect::Params{.id = "stun", .name = "Stun", .duration = 1})};
  auto poke = makeAbility("poke", ActionType::attack, 1, 0);
  const Fighter a = makeFighter("A", Stats{300, 10, 0, 20, 100}, {loopSlot(0, shock)});
  const Fighter b = makeFighter("B", Stats{300, 10, 5, 10, 100}, {loopSlot(0, poke)});
  const BattleResult r = run(a, b, {5, 0, 99, 99});
  ASSERT_GE(r.logs.size(), 3u);
  EXPECT_EQ(r.logs[0].energyDrained, 30);
  EXPECT_EQ(r.logs[0].energyDrainedFromId, "B");
  const BattleLog& stunned = r.logs[1];
  EXPECT_EQ(stunned.fighterId, "B");
  EXPECT_EQ(stunned.actionName, "Stunned");
  EXPECT_EQ(stunned.message, "B is stunned and cannot act!");
  EXPECT_EQ(stunned.energyGain, 10);  // round((2 x 10 + 5) x 0.4)
  // The entry is written while the stun is still on B; with duration 1 it costs exactly this turn.
  EXPECT_EQ(stunned.attackerStatusEffectIds, std::vector<std::string>{"stun"});
  // B's next own turn is free again.
  const auto bTurns = entriesOf(r, "B");
  ASSERT_GE(bTurns.size(), 2u);
  EXPECT_EQ(bTurns[1]->actionName, "poke");
}

// A cooldown of 3 blocks the next two turns of the fighter. The skipped turns are lost but count
// towards the cooldown instead of starting it anew.
TEST(BattleSimulator, CooldownSkipsCostTheTurnAndDoNotRestart) {
  auto jab = makeAbility("jab", ActionType::attack, 1, 0);  // common: cooldown 3
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, jab)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  const BattleResult r = run(a, b);
  const auto mine = entriesOf(r, "A");
  ASSERT_GE(mine.size(), 5u);
  EXPECT_TRUE(mine[0]->success);
  for (int i : {1, 2}) {
    EXPECT_FALSE(mine[i]->success);
    EXPECT_TRUE(mine[i]->isCooldownSkip);
    // A skip is logged as a buff, whatever the type of the blocked ability; here that is an
    // attack.
    EXPECT_EQ(mine[i]->actionType, ActionType::buff);
    EXPECT_EQ(mine[i]->actionIndex, 0);
    EXPECT_EQ(mine[i]->message, "jab is on cooldown \u2014 A loses the turn!");
  }
  EXPECT_TRUE(mine[3]->success);
  // A's fourth turn is battle turn 2 x 4 - 1 = 7, since B's silent turns are counted too.
  EXPECT_EQ(mine[3]->turn, 7);
  // The successful use on turn 7 has started the cooldown again.
  EXPECT_TRUE(mine[4]->isCooldownSkip);
}

// A used-up ability is passed over within the same turn. If it cost a turn, A would write fewer
// than its 50 entries.
TEST(BattleSimulator, OncePerBattleAbilitiesAreSkippedWithoutCostingATurn) {
  auto once = makeAbility("once", ActionType::buff, 0, 0);
  once->oncePerBattle = true;
  auto plain = makeAbility("plain", ActionType::buff, 0, 0);
  plain->cooldown = 1;
  const Fighter a =
      makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, once), loopSlot(1, plain)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  const BattleResult r = run(a, b);
  const auto mine = entriesOf(r, "A");
  // A holds the odd turns from 1 to 99, which makes 50.
  ASSERT_EQ(mine.size(), 50u);
  EXPECT_EQ(mine[0]->actionName, "once");
  for (size_t i = 1; i < mine.size(); ++i) EXPECT_EQ(mine[i]->actionName, "plain") << i;

  // A loop of used-up abilities writes nothing more.
  const Fighter onlyOnce = makeFighter("O", Stats{500, 10, 0, 0, 100}, {loopSlot(0, once)});
  // The loop has nothing left after the first use, so the remaining turns pass without an entry.
  EXPECT_EQ(entriesOf(run(onlyOnce, b), "O").size(), 1u);
}

// The cost of 101 is one more than the pool of 100, so every attempt fails.
TEST(BattleSimulator, MissingEnergyFailsWithoutDrawsOrCooldown) {
  auto nuke = makeAbility("nuke", ActionType::attack, 50, 101);
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, nuke)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  std::vector<int64_t> bounds;
  const BattleResult r = run(a, b, {}, &bounds);
  // 50 passes with two speed draws each; a dodge or crit roll for an unpaid attack would add to
  // this.
  EXPECT_EQ(bounds.size(), 100u);  // only the turn-order draws
  const auto mine = entriesOf(r, "A");
  ASSERT_EQ(mine.size(), 50u);
  for (const BattleLog* e : mine) {
    EXPECT_FALSE(e->success);
    // The same failure on all 50 turns shows that the ability is tried each time and no cooldown
    // was started.
    EXPECT_FALSE(e->isCooldownSkip);
    EXPECT_EQ(e->message, "A tried to use nuke but ran out of Aether!");
    // With speed 0 and defense 0 the fighter regains nothing, so the pool stays where it is.
    EXPECT_EQ(e->energyGain, 0);
  }
}

// A fighter of level 3 pays 42 for an ability with cost 30: 30 x 1.414 = 42.4, so the level counts
// as a factor of 2 under the root.
TEST(BattleSimulator, CostGrowsWithTheSquareRootOfTheLevelFactor) {
  auto spell = makeAbility("spell", ActionType::buff, 0, 30);
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, spell)}, 3);
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  const BattleResult r = run(a, b);
  // A simulator that has not run yet holds the fighter as it starts, which gives the full pool at
  // this level without assuming its size.
  const int64_t full = BattleSimulator(a, b, 1).fighterA().currentEnergy;
  EXPECT_EQ(full - r.logs[0].attackerRemainingEnergy, 42);
}

// A combo takes one turn but writes two entries: an announcement with step 0 and then the strike
// with step 1.
TEST(BattleSimulator, ComboTurnAnnouncesThenStrikesAndRegenGoesToTheStrike) {
  // Using up 50 energy first leaves room in the pool, so that the regeneration on the combo turn
  // shows as a gain.
  auto spend = makeAbility("spend", ActionType::buff, 0, 50);
  spend->cooldown = 1;
  auto core = makeAbility("core", ActionType::attack, 10, 10, {AbilityTag::fire});
  core->name = "Core Blast";
  auto mod = makeAbility("mod", ActionType::attack, 4, 10, {AbilityTag::fire});
  // The first ability gives the strike its name and base power; the second adds half of its own
  // power.
  auto combo = CombinedBattleAction::make({core, mod});
  const Fighter a =
      makeFighter("A", Stats{500, 10, 5, 10, 100}, {loopSlot(0, spend), loopSlot(1, combo)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  // The first pair orders the opening pass, where the buff draws nothing. The second pair orders
  // the next pass, and the two 99s are dodge and crit of the strike.
  const BattleResult r = run(a, b, {5, 0, 5, 0, 99, 99});
  const auto mine = entriesOf(r, "A");
  ASSERT_GE(mine.size(), 3u);
  const BattleLog& announce = *mine[1];
  const BattleLog& strike = *mine[2];
  EXPECT_EQ(announce.actionName, "Inferno");
  EXPECT_EQ(announce.message, "A unleashes Inferno!");
  EXPECT_EQ(announce.actionType, ActionType::buff);
  EXPECT_EQ(announce.comboStep, 0);
  // Two abilities were combined, but the size is 1 because they are merged into a single strike.
  EXPECT_EQ(announce.comboSize, 1);
  EXPECT_EQ(announce.comboId, "combo:core+mod");
  EXPECT_EQ(announce.comboFxId, "combo_overdrive");
  EXPECT_EQ(announce.actionIndex, 1);
  EXPECT_EQ(announce.energyGain, 0);
  EXPECT_EQ(strike.actionName, "Core Blast");
  EXPECT_EQ(strike.comboStep, 1);
  EXPECT_EQ(strike.comboId, "combo:core+mod");
  // Regeneration is round((2 x 10 + 5) x 0.4) = 10. It is reported here and as 0 on the
  // announcement, so adding up the entries counts it once.
  EXPECT_EQ(strike.energyGain, 10);
  EXPECT_EQ(strike.damageDealt, 12);  // power 10 + round(4 x 0.5)
  // The difference is the cost alone; if the regained 10 came in between, it would be 14.
  EXPECT_EQ(announce.attackerRemainingEnergy - strike.attackerRemainingEnergy,
            24);  // round(20 x 1.2)
}

// The pair costs round(200 x 1.2) = 240 with only 100 in the pool. The announcement succeeds, the
// strike fails, and the next turn is lost to the cooldown, unlike a single ability that cannot be
// paid.
TEST(BattleSimulator, UnpaidComboStrikeStillStartsTheComboCooldown) {
  auto core = makeAbility("core", ActionType::attack, 10, 100);
  auto mod = makeAbility("mod", ActionType::attack, 4, 100);
  auto combo = CombinedBattleAction::make({core, mod});
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, combo)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  const BattleResult r = run(a, b);
  const auto mine = entriesOf(r, "A");
  ASSERT_GE(mine.size(), 3u);
  EXPECT_TRUE(mine[0]->success);
  EXPECT_FALSE(mine[1]->success);
  EXPECT_EQ(mine[1]->comboStep, 1);
  EXPECT_TRUE(mine[2]->isCooldownSkip);
}

// Death triggers the revival inside the same battle: B returns with part of its health and A
// starts to burn. It works once, and the next lethal hit decides the battle.
TEST(BattleSimulator, ReviveBringsTheFighterBackAndIgnitesTheOpponent) {
  auto phoenix = itemWith(
      "feather", {std::make_shared<ReviveEffect>(ReviveEffect::Params{
                     .id = "rebirth", .name = "Rebirth", .revivePercent = 30, .burnDamage = 5})});
  auto smash = makeAbility("smash", ActionType::attack, 200, 0);
  // Lets A strike again on its very next turn, which brings about the second death.
  smash->cooldown = 1;
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, smash)});
  const Fighter b = makeFighter("B", Stats{95, 10, 0, 0, 100}, {gearSlot(1, phoenix)});
  const BattleResult r = run(a, b, {5, 0, 99, 99});
  ASSERT_GE(r.logs.size(), 2u);
  const BattleLog& rebirth = r.logs[1];
  EXPECT_EQ(rebirth.fighterId, "B");
  EXPECT_EQ(rebirth.actionName, "Phoenix Rebirth");
  // A negative amount stands for health gained: 30 % of 95 is 28.5, reported as 28.
  EXPECT_EQ(rebirth.damageDealt, -28);
  EXPECT_EQ(rebirth.message, "B rises from the ashes with 28 HP! A is ignited!");
  EXPECT_EQ(rebirth.appliedEffects, std::vector<std::string>{"Ignited"});
  // The revival effect has been used up and is gone from B's list, which is why it cannot fire
  // twice.
  EXPECT_TRUE(rebirth.attackerStatusEffectIds.empty());
  // B is the acting side of this entry, so the burn on its opponent A is listed under the
  // defender.
  EXPECT_EQ(rebirth.defenderStatusEffectIds, std::vector<std::string>{"burn"});
  EXPECT_EQ(r.winnerId, "A");  // the second death ends it
  EXPECT_FALSE(r.isTimeout);
}

// The tick is logged under the fighter who suffers it, at the start of its turn, while the heal
// goes to the one who applied the effect.
TEST(BattleSimulator, DamageOverTimeTickHealsItsApplier) {
  auto leech = makeAbility("leech", ActionType::attack, 1, 0);
  leech->cooldown = 1;
  leech->targetEffects = {std::make_shared<DoTEffect>(DoTEffect::Params{
      .id = "bleed", .name = "Bleed", .duration = 1, .damagePerTurn = 9, .tickHealPercent = 0.5})};
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, leech)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  const BattleResult r = run(a, b, {5, 0, 99, 99});
  const BattleLog& tick = r.logs[1];
  EXPECT_EQ(tick.fighterId, "B");
  EXPECT_EQ(tick.actionName, "Bleed");
  EXPECT_EQ(tick.damageDealt, 9);
  // Half of 9 is 4.5, cut to 4. The amount is reported although A is at full health.
  EXPECT_EQ(tick.tickHeal, 4);
  EXPECT_EQ(tick.message, "B took 9 damage from Bleed!");
  EXPECT_EQ(tick.actionType, ActionType::buff);
}

// Checks one rule at a time with the same claw: scaling by attack, the evasion cap, the crit and
// the minimum damage.
TEST(BattleSimulator, HitArithmeticDodgeCapAndCriticalHits) {
  auto claw = makeAbility("claw", ActionType::attack, 35, 0);
  claw->cooldown = 1;
  const Fighter a = makeFighter("A", Stats{500, 7, 0, 0, 100}, {loopSlot(0, claw)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100});
  // 24.5 is cut to 24, not rounded up.
  EXPECT_EQ(run(a, b, {5, 0, 99, 99}).logs[0].damageDealt, 24);  // 35 x 7 / 10

  // Evasion 55 is capped at 40: a roll of 39 dodges, 40 lands.
  auto cloak = itemWith("cloak", {std::make_shared<EvasionEffect>(EvasionEffect::Params{
                                     .id = "ev", .duration = -1, .chanceBonus = 55})});
  const Fighter evasive = makeFighter("B", Stats{500, 10, 0, 0, 100}, {gearSlot(1, cloak)});
  // The script ends with the dodge roll, because a dodged attack asks for no crit.
  const BattleResult dodged = run(a, evasive, {5, 0, 39});
  EXPECT_TRUE(dodged.logs[0].isDodge);
  EXPECT_EQ(dodged.logs[0].message, "B Dodged!");
  EXPECT_TRUE(dodged.logs[0].appliedEffects.empty());
  EXPECT_FALSE(run(a, evasive, {5, 0, 40, 99}).logs[0].isDodge);

  // Critical hit: 35 becomes 52; speed 10 gives crit on rolls below 10.
  const Fighter quick = makeFighter("A", Stats{500, 10, 0, 10, 100}, {loopSlot(0, claw)});
  const Fighter slowB = makeFighter("B", Stats{500, 10, 0, 10, 100});
  // The roll of 9 is the highest one that still crits at speed 10. 35 x 1.5 = 52.5 is again cut to
  // 52.
  const BattleResult crit = run(quick, slowB, {5, 0, 99, 9});
  EXPECT_TRUE(crit.logs[0].isCrit);
  EXPECT_EQ(crit.logs[0].damageDealt, 52);
  EXPECT_EQ(crit.logs[0].message, "A CRIT with claw for 52 dmg.");

  // High defense still lets 1 through.
  const Fighter wall = makeFighter("B", Stats{500, 10, 1000, 0, 100});
  // Defense 1000 is far above the 24 that would get through without it, so the result is the
  // minimum and not the difference.
  EXPECT_EQ(run(a, wall, {5, 0, 99, 99}).logs[0].damageDealt, 1);
}

// The attack of 20 meets a shield of 15. Only the remaining 5 counts as damage dealt, and the
// absorbed part appears in the message alone.
TEST(BattleSimulator, ShieldAbsorptionIsReportedInTheMessage) {
  auto arrow = makeAbility("arrow", ActionType::attack, 20, 0);
  arrow->damageType = DamageType::projectile;
  arrow->cooldown = 1;
  auto ward = itemWith("ward", {std::make_shared<ShieldEffect>(ShieldEffect::Params{
                                   .id = "ward", .duration = -1, .shieldHealth = 15})});
  const Fighter a = makeFighter("A", Stats{500, 10, 0, 0, 100}, {loopSlot(0, arrow)});
  const Fighter b = makeFighter("B", Stats{500, 10, 0, 0, 100}, {gearSlot(1, ward)});
  const BattleResult r = run(a, b, {5, 0, 99, 99});
  const BattleLog& hit = r.logs[0];
  EXPECT_EQ(hit.damageDealt, 5);
  EXPECT_EQ(hit.message, "A hit with arrow for 5 dmg. [shield absorbed 15]");
}

// Two catalogue fighters with gear, read from the JSON the server sends.
nlohmann::ordered_json catalogueFighter(const std::string& id, const std::vector<std::string>& loop,
                                        const std::vector<std::string>& gear) {
  // Loop and gear entries go into one array and are told apart by slotType: 2 carries an actionId,
  // 1 an itemId.
  nlohmann::ordered_json slots = nlohmann::ordered_json::array();
  // Levels run from 1 to 5 and start over, so the sixth ability has level 1 again.
  for (size_t i = 0; i < loop.size(); ++i)
    slots.push_back({{"slotType", 2},
                     {"slotIndex", i},
                     {"level", 1 + static_cast<int>(i % 5)},
                     {"actionId", loop[i]}});
  // Gear has its own slot numbers starting at 0, and its levels rise from 3, reaching 6 for the
  // fourth item.
  for (size_t i = 0; i < gear.size(); ++i)
    slots.push_back({{"slotType", 1},
                     {"slotIndex", i},
                     {"level", 3 + static_cast<int>(i)},
                     {"itemId", gear[i]}});
  return {{"id", id},
          {"name", id},
          {"species", "fox"},
          {"baseStats",
           {{"health", 120}, {"attack", 12}, {"defense", 6}, {"speed", 9}, {"energy", 100}}},
          {"slots", slots},
          {"level", 20}};
}

// Results are compared as JSON text, so a difference in any written field or in the order of
// entries fails the test.
TEST(BattleSimulator, SameFightersAndSeedGiveByteIdenticalResults) {
  std::vector<std::string> abilityIds, itemIds;
  for (const ActionPtr& a : BattleAction::allActionsList()) abilityIds.push_back(a->id);
  for (const ItemPtr& i : Item::allItems()) itemIds.push_back(i->id);
  // With too few catalogue entries the index steps below would keep picking the same abilities and
  // items.
  ASSERT_GE(abilityIds.size(), 12u);
  ASSERT_GE(itemIds.size(), 8u);
  for (int round = 0; round < 6; ++round) {
    std::vector<std::string> loopA, loopB, gearA, gearB;
    for (int k = 0; k < 6; ++k) {
      // The multipliers differ between A and B and the remainder keeps each index inside the list.
      // In round 1, A starts at index 13 and B at 20, before wrapping.
      loopA.push_back(abilityIds[(round * 13 + k * 7) % abilityIds.size()]);
      loopB.push_back(abilityIds[(round * 17 + k * 11 + 3) % abilityIds.size()]);
    }
    for (int k = 0; k < 4; ++k) {
      gearA.push_back(itemIds[(round * 5 + k * 3) % itemIds.size()]);
      gearB.push_back(itemIds[(round * 7 + k * 5 + 1) % itemIds.size()]);
    }
    const Fighter a = Fighter::fromJson(catalogueFighter("A", loopA, gearA));
    const Fighter b = Fighter::fromJson(catalogueFighter("B", loopB, gearB));
    const int64_t seed = 1000 + round * 7919;
    const std::string first = BattleSimulator(a, b, seed).simulate().toJson().dump();
    const std::string second = BattleSimulator(a, b, seed).simulate().toJson().dump();
    EXPECT_EQ(first, second);
    // Fighters that went through JSON and back must fight the same battle, so nothing that
    // influences a battle may be lost in the text.
    const Fighter a2 = Fighter::fromJson(nlohmann::ordered_json::parse(a.toJson().dump()));
    const Fighter b2 = Fighter::fromJson(nlohmann::ordered_json::parse(b.toJson().dump()));
    EXPECT_EQ(BattleSimulator(a2, b2, seed).simulate().toJson().dump(), first);
    // The callers' fighters are untouched.
    EXPECT_EQ(a.currentHealth, a.totalStats().health);
    // Effects gained in the battles stay with the simulator's own fighters.
    EXPECT_TRUE(a.effects.empty());
    // The result survives its own JSON round trip.
    const BattleResult r = BattleSimulator(a, b, seed).simulate();
    // Compares the parsed text with the result object of another run, field by field rather than
    // as text.
    EXPECT_EQ(BattleResult::fromJson(nlohmann::ordered_json::parse(first)), r);
  }
}

// Entries share their messages and status-id lists with the rest of their battle: copies and
// moved-out entries must read the same after the battle, its result and later battles are gone.
TEST(BattleSimulator, EntriesOutliveTheirBattle) {
  std::vector<std::string> abilityIds, itemIds;
  for (const ActionPtr& a : BattleAction::allActionsList()) abilityIds.push_back(a->id);
  for (const ItemPtr& i : Item::allItems()) itemIds.push_back(i->id);
  // Declared outside the loop so that the entries survive the result they were taken from.
  std::vector<BattleLog> kept;
  std::vector<std::string> expected;
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> loopA, loopB, gearA, gearB;
    for (int k = 0; k < 6; ++k) {
      loopA.push_back(abilityIds[(round * 29 + k * 5) % abilityIds.size()]);
      loopB.push_back(abilityIds[(round * 31 + k * 3 + 1) % abilityIds.size()]);
    }
    for (int k = 0; k < 4; ++k) {
      gearA.push_back(itemIds[(round * 3 + k * 7) % itemIds.size()]);
      gearB.push_back(itemIds[(round * 11 + k * 2 + 1) % itemIds.size()]);
    }
    const Fighter a = Fighter::fromJson(catalogueFighter("A", loopA, gearA));
    const Fighter b = Fighter::fromJson(catalogueFighter("B", loopB, gearB));
    // Not const, because half of the entries are moved out of it below.
    BattleResult r = BattleSimulator(a, b, 77 + round).simulate();
    ASSERT_FALSE(r.logs.empty());
    for (size_t i = 0; i < r.logs.size(); ++i) {
      // The text has to be taken before the entry is moved, since a moved-from entry can no longer
      // be relied on.
      expected.push_back(r.logs[i].toJson().dump());
      // Even entries are copied and odd ones moved, so neighbours from one battle cover both ways
      // of leaving it.
      if (i % 2 == 0)
        kept.push_back(r.logs[i]);
      else
        kept.push_back(std::move(r.logs[i]));
    }
  }
  // Later battles reuse the memory the earlier ones gave back.
  for (int64_t seed = 0; seed < 20; ++seed)
    BattleSimulator(makeFighter("C", Stats{90, 9, 3, 5, 100}, {}),
                    makeFighter("D", Stats{90, 9, 3, 5, 100}, {}), seed)
        .simulate();
  // Both lists are read by the same index below, so their lengths must match first.
  ASSERT_EQ(kept.size(), expected.size());
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].toJson().dump(), expected[i]) << i;
}

// Every catalogue ability and item fought in many loops, levels and seeds: battles run to their
// end with consistent logs.
TEST(BattleSimulator, CatalogueBattlesRunToTheirEnd) {
  const auto& abilities = BattleAction::allActionsList();
  const auto& items = Item::allItems();
  // A fixed seed makes the choice of fighters repeatable; the battles get seeds of their own.
  BattleRandom pick(2024);
  // Gives an index from 0 to n - 1. n must not be 0, because nextInt throws for a bound of 0.
  auto any = [&pick](size_t n) {
    return static_cast<size_t>(pick.nextInt(static_cast<int64_t>(n)));
  };
  for (int round = 0; round < 120; ++round) {
    // Each call advances the shared generator, so the two fighters of a round differ and A's
    // choices influence B's.
    auto fighter = [&](const std::string& id) {
      std::vector<EntrySlot> slots;
      for (int64_t k = 0; k < 5; ++k)
        slots.push_back(
            loopSlot(k, abilities[any(abilities.size())], 1 + static_cast<int64_t>(any(5))));
      // A combo of two abilities of one rarity.
      const ActionPtr core = abilities[any(abilities.size())];
      // Walks the catalogue and accepts a matching partner with a chance of one in four. The
      // chance comes last in the condition, so it is drawn only for abilities that fit. If none is
      // accepted, the fighter goes without a combo.
      for (const ActionPtr& other : abilities)
        if (other->rarity == core->rarity && other->id != core->id && any(4) == 0) {
          slots.push_back(loopSlot(5, CombinedBattleAction::make({core, other})));
          break;
        }
      // Gear levels range from 1 to 10, twice the range of the loop slots.
      for (int64_t g = 0; g < 4; ++g)
        slots.push_back(gearSlot(g, items[any(items.size())], 1 + static_cast<int64_t>(any(10))));
      return makeFighter(
          id,
          Stats{100 + static_cast<int64_t>(any(100)), 8 + static_cast<int64_t>(any(10)),
                static_cast<int64_t>(any(10)), static_cast<int64_t>(any(15)), 100},
          std::move(slots), 1 + static_cast<int64_t>(any(30)));
    };
    const Fighter a = fighter("A"), b = fighter("B");
    // The raw 64-bit value is used as it is, so large and negative seeds occur as well.
    const int64_t seed = static_cast<int64_t>(pick.next());
    // Declared before the assertion because the macro runs its statement in a block of its own,
    // and r is needed afterwards.
    BattleResult r;
    ASSERT_NO_THROW(r = BattleSimulator(a, b, seed).simulate()) << "round " << round;
    EXPECT_EQ(BattleSimulator(a, b, seed).simulate(), r);
    int64_t lastTurn = 0;
    for (const BattleLog& e : r.logs) {
      // Equal turns are allowed, since one turn can write several entries, such as a combo's
      // announcement and strike.
      EXPECT_GE(e.turn, lastTurn);
      EXPECT_LE(e.turn, 99);
      EXPECT_TRUE(e.fighterId == "A" || e.fighterId == "B");
      // Neither paying for abilities nor being drained may push the energy below zero.
      EXPECT_GE(e.attackerRemainingEnergy, 0);
      lastTurn = e.turn;
    }
    // Even a timeout or a double defeat must name one of the two fighters.
    EXPECT_TRUE(r.winnerId == "A" || r.winnerId == "B");
  }
}

}  // namespace
}  // namespace grivvet
