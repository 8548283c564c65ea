/*
 * Checks the arithmetic that turns one battle log entry and the hit points before it into a
 * TurnResult, with no scene or frames involved. resolveTurnResult works in stages: a heal gives
 * afterHeal, and the damage then gives after. The kind of action, its name and the dodge and
 * defend flags choose which side gains or loses. The small helpers for costs, capped sums and
 * amounts read out of messages are also tested on their own.
 */
#include <gtest/gtest.h>

#include "turn_result.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

// The name matters as well as the type: "Heal" selects the heal branch even for an attack, so the
// default is a name without that effect. Damage may be negative, which stands for healing.
BattleLog entry(ActionType type, std::int64_t damage, std::string name = "Strike") {
  BattleLog log;
  log.actionType = type;
  log.damageDealt = damage;
  log.actionName = std::move(name);
  return log;
}

// Actor first, then target, each as hit points and maximum. Both start below their maximum, the
// actor by 20 and the target by 30, so a plain change and a capped one give different results.
const TurnResultState kBefore{{80, 100}, {60, 90}};

}  // namespace

TEST(TurnResult, HitPointsOfEachKindOfEntry) {
  using Strike = TurnResult::Strike;
  struct Case {
    const char* name;
    BattleLog log;
    TurnResultState before;
    TurnResultState after;
    Strike strike;
    bool actorOut;
    bool targetOut;
  };
  // Takes the entry by value and returns the changed copy, so a row can set one more field in
  // place.
  auto with = [](BattleLog log, auto change) {
    change(log);
    return log;
  };
  // Some rows traced: lifesteal of 50 gives 80 + 50 = 130, cut to 100. The "Heal" attack of 15
  // counts twice, lifting the actor to 95 and dropping the target to 45. For a buff the damage
  // falls on the actor instead, so 95 takes it from 80 to 0, while a tickHeal of 50 lifts the
  // target from 60 to its cap of 90.
  const Case cases[] = {
      {"a hit takes its damage off the target",
       entry(ActionType::attack, 25),
       kBefore,
       {{80, 100}, {35, 90}},
       Strike::hit,
       false,
       false},
      {"a zone hits like an attack",
       entry(ActionType::zone, 10),
       kBefore,
       {{80, 100}, {50, 90}},
       Strike::hit,
       false,
       false},
      {"a hit never takes the target below 0 and knocks it out",
       entry(ActionType::attack, 500),
       kBefore,
       {{80, 100}, {0, 90}},
       Strike::hit,
       false,
       true},
      {"lifesteal heals the standing actor up to its maximum",
       with(entry(ActionType::attack, 10), [](BattleLog& l) { l.lifestealHeal = 50; }),
       kBefore,
       {{100, 100}, {50, 90}},
       Strike::hit,
       false,
       false},
      {"lifesteal does not raise a fallen actor",
       with(entry(ActionType::attack, 10), [](BattleLog& l) { l.lifestealHeal = 5; }),
       {{0, 100}, {60, 90}},
       {{0, 100}, {50, 90}},
       Strike::hit,
       false,
       false},
      {"a negative damage heals the actor, capped",
       entry(ActionType::heal, -40),
       kBefore,
       {{100, 100}, {60, 90}},
       Strike::none,
       false,
       false},
      {"the Heal action heals by its damage",
       entry(ActionType::attack, 15, "Heal"),
       kBefore,
       {{95, 100}, {45, 90}},
       Strike::hit,
       false,
       false},
      {"a status tick hurts the actor",
       entry(ActionType::buff, 30),
       kBefore,
       {{50, 100}, {60, 90}},
       Strike::none,
       false,
       false},
      {"a status tick can knock the actor out",
       entry(ActionType::buff, 95),
       kBefore,
       {{0, 100}, {60, 90}},
       Strike::none,
       true,
       false},
      {"a tick's heal goes to the standing target, capped",
       with(entry(ActionType::buff, 5), [](BattleLog& l) { l.tickHeal = 50; }),
       kBefore,
       {{75, 100}, {90, 90}},
       Strike::none,
       false,
       false},
      {"a tick's heal does not raise a fallen target",
       with(entry(ActionType::buff, 5), [](BattleLog& l) { l.tickHeal = 5; }),
       {{80, 100}, {0, 90}},
       {{75, 100}, {0, 90}},
       Strike::none,
       false,
       false},
      {"a dodge changes no hit points",
       with(entry(ActionType::attack, 0), [](BattleLog& l) { l.isDodge = true; }), kBefore, kBefore,
       Strike::dodged, false, false},
      {"a defended attack is blocked",
       with(entry(ActionType::attack, 20), [](BattleLog& l) { l.isDefend = true; }), kBefore,
       kBefore, Strike::blocked, false, false},
      {"a buff without damage changes nothing", entry(ActionType::buff, 0), kBefore, kBefore,
       Strike::none, false, false},
      {"a deploy is no strike", entry(ActionType::deploy, 20), kBefore, kBefore, Strike::none,
       false, false},
  };
  for (const auto& c : cases) {
    const TurnResult r = resolveTurnResult(c.log, c.before);
    EXPECT_EQ(r.after.actor.hp, c.after.actor.hp) << c.name;
    EXPECT_EQ(r.after.target.hp, c.after.target.hp) << c.name;
    EXPECT_EQ(r.strike, c.strike) << c.name;
    // The flags mean knocked out by this entry, not merely being at 0: the two rows that begin
    // with a fallen fighter expect false for it.
    EXPECT_EQ(r.actorKnockedOut, c.actorOut) << c.name;
    EXPECT_EQ(r.targetKnockedOut, c.targetOut) << c.name;
  }
}

TEST(TurnResult, StagesShowTheHealBeforeTheStrike) {
  // The "Heal" attack heals the actor first; the HUD shows that before the hit lands.
  const TurnResult r = resolveTurnResult(entry(ActionType::attack, 15, "Heal"), kBefore);
  ASSERT_TRUE(r.heal);
  EXPECT_EQ(*r.heal, 15);
  EXPECT_EQ(r.afterHeal.actor.hp, 95);
  EXPECT_EQ(r.afterHeal.target.hp, 60);
  EXPECT_EQ(r.after.target.hp, 45);
  // A "Heal" of no amount is still the heal branch, with nothing to add.
  const TurnResult none = resolveTurnResult(entry(ActionType::heal, 0, "Heal"), kBefore);
  ASSERT_TRUE(none.heal);
  EXPECT_EQ(*none.heal, 0);
  EXPECT_EQ(none.afterHeal.actor.hp, 80);
}

TEST(TurnResult, EnergyRegainUnlessTheAbilityShowsItsOwnDrain) {
  // The regain is withheld only when all three meet: the ability shows its own drain, the strike
  // was not dodged and it did damage. Each of the last two rows breaks one of these conditions.
  struct Case {
    const char* name;
    std::int64_t damage;
    bool dodge;
    bool ownDrain;
    std::int64_t regain;
  } cases[] = {
      {"a plain regain", 10, false, false, 7},
      {"an own drain on a hit shows no row", 10, false, true, 0},
      {"an own drain that missed still shows the row", 10, true, true, 7},
      {"an own drain without damage still shows the row", 0, false, true, 7},
  };
  for (const auto& c : cases) {
    BattleLog log = entry(ActionType::attack, c.damage);
    log.isDodge = c.dodge;
    log.energyGain = 7;
    EXPECT_EQ(resolveTurnResult(log, kBefore, c.ownDrain).energyRegain, c.regain) << c.name;
  }
  BattleLog cost = entry(ActionType::attack, 10);
  cost.energyGain = 5;
  cost.attackerRemainingEnergy = 40;
  // The remaining energy already contains the gain, so the gain is added back: 60 - 40 + 5 = 25.
  EXPECT_EQ(castEnergyCost(60, cost), 25);
}

TEST(TurnResult, AmountsReadFromTheMessage) {
  // An empty optional means that no amount was found, which differs from an amount of 0. A marker
  // without digits is passed over for a later one, so the second row yields 7. The shield text
  // needs its closing bracket. A number too large for 64 bits gives 0, not an empty result.
  struct Case {
    const char* message;
    std::optional<std::int64_t> shield;
    std::optional<std::int64_t> reflected;
  } cases[] = {
      {"Bear hits [shield absorbed 12] for 3", 12, std::nullopt},
      {"[shield absorbed ] then [shield absorbed 7]", 7, std::nullopt},
      {"[shield absorbed 12", std::nullopt, std::nullopt},
      {"[shield absorbed 99999999999999999999]", 0, std::nullopt},
      {"Fox reflected 14 damage", std::nullopt, 14},
      {"reflected nothing, then reflected 3", std::nullopt, 3},
      {"reflected", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shieldAbsorbedIn(c.message), c.shield) << c.message;
    EXPECT_EQ(reflectedIn(c.message), c.reflected) << c.message;
  }
  BattleLog dodged = entry(ActionType::attack, 0);
  dodged.isDodge = true;
  dodged.message = "Fox reflected 14 damage";
  EXPECT_EQ(resolveTurnResult(dodged, kBefore).reflected, 14);
  dodged.damageDealt = 9;  // the entry's own amount wins over its message
  EXPECT_EQ(resolveTurnResult(dodged, kBefore).reflected, 9);
  dodged.message = "Fox reflected it";
  dodged.damageDealt = 0;
  // With neither damage nor a readable number the reflected amount falls back to 0.
  EXPECT_EQ(resolveTurnResult(dodged, kBefore).reflected, 0);
  BattleLog shielded = entry(ActionType::zone, 4);
  shielded.message = "[shield absorbed 20]";
  EXPECT_EQ(resolveTurnResult(shielded, kBefore).shieldAbsorbed, 20);
  shielded.actionType = ActionType::buff;  // only attacks and zones read the shield
  EXPECT_EQ(resolveTurnResult(shielded, kBefore).shieldAbsorbed, std::nullopt);
  // The bounds hold in the helpers themselves: 10 - 25 stops at 0, and 95 + 10 stops at the
  // maximum of 100.
  EXPECT_EQ(afterDamage(10, 25), 0);
  EXPECT_EQ(afterHeal(95, 10, 100), 100);
}
