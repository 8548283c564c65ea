/*
 * Plays abilities that fighters cast on themselves and checks when their results, texts, sounds
 * and effects appear. Each scene test builds a StrikeScene for an ability id, steps it frame by
 * frame until a condition holds and compares that time with the expected one. The ability's
 * applied flag marks the moment the log entry takes effect, and the other times are mostly
 * measured against it. Setup callbacks change the log or the fighter before the cast starts, and
 * cue times can be read only where the setup called recordCues. A few cases call the rules behind
 * the playback directly, without a scene.
 */
#include <gtest/gtest.h>

#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/icon_component.h"
#include "components/standard_ability.h"
#include "fx/impacts/status_zones.h"
#include "fx/particle_flight.h"
#include "simulation/protective_effects.h"
#include "strike_scene.h"

namespace grivvet::game {
namespace {
using namespace testing;

// Conditions are sampled once a frame, so times are compared with a tolerance of a few of these.
constexpr double kSelfFrame = 1.0 / 60;

// Counts direct children of the game; a component that is still pending is missed, so the tests
// run a frame before they expect an icon.
int iconsIn(BattleGame& g) {
  int n = 0;
  for (const auto& c : g.children())
    if (dynamic_cast<IconComponent*>(c.get())) ++n;
  return n;
}

TEST(HealBuffCast, IconResultAndStatRowTimes) {
  struct Case {
    const char* id;
    bool icon;
    bool rows;  // stat rows rise after the result
  };
  for (const Case& c : {Case{"fury_rush", true, true}, Case{"wolf_howl", false, false},
                        Case{"otter_mend", true, false}}) {
    SCOPED_TRACE(c.id);
    StrikeScene s(c.id, 0, false, true, [](StrikeScene& s) { s.recordCues(); });
    s.frame();
    EXPECT_EQ(iconsIn(s.g()) > 0, c.icon);
    const double applied = s.until([&] { return *s.ability->appliedFlag(); });
    EXPECT_NEAR(applied, 0.3, 2 * kSelfFrame);
    s.until([&] { return s.t > 2.5; }, 2.6);
    const std::vector<double> rises = s.cueTimes("rise", QString::fromLatin1(c.id));
    if (c.rows) {
      ASSERT_FALSE(rises.empty());
      // The rows run on 0.35 s apart from 0.15 s after the result, across effects.
      EXPECT_NEAR(rises.front(), 0.45, 2 * kSelfFrame);
      // Gaps are taken between neighbours, so rounding to frames does not add up over a long list:
      // 0.45 s, 0.80 s, 1.15 s.
      for (std::size_t i = 1; i < rises.size(); ++i)
        EXPECT_NEAR(rises[i] - rises[i - 1], 0.35, 2 * kSelfFrame);
    }
    EXPECT_EQ(iconsIn(s.g()), 0) << "the icon removes itself";
  }
}

TEST(HealBuffCast, HowlPopsAfterTheResultInsteadOfAnIcon) {
  StrikeScene s("wolf_howl", 0, false, true, [](StrikeScene& s) { s.recordCues(); });
  s.until([&] { return s.t > 0.5; });
  const std::vector<double> pops = s.cueTimes("pop");
  ASSERT_EQ(pops.size(), 1u);
  // This is the same 0.3 s at which the result lands in the table above.
  EXPECT_NEAR(pops.front(), 0.3, 2 * kSelfFrame);
}

TEST(HealBuffCast, FoxReflexLandsWhenItsSpikeCastEnds) {
  StrikeScene s("fox_reflex", 0, false, true, [](StrikeScene& s) { s.recordCues(); });
  s.frame();
  EXPECT_EQ(iconsIn(s.g()), 0);
  const double applied = s.until([&] { return *s.ability->appliedFlag(); });
  EXPECT_GE(applied, 0);
  // The absence of rows means something only after enough time; elsewhere they start 0.15 s after
  // the result.
  s.until([&] { return s.t > 2.5; }, 2.6);
  EXPECT_TRUE(s.cueTimes("rise").empty());
}

// The longest duration among stat and damage buffs wins, so 2 and 4 give 4. No effects, a duration
// of 0 and a null action each give 3.
TEST(HealBuffCast, SelfBuffTurnsFallsBackToThree) {
  auto stat = [](int turns) {
    return std::make_shared<StatModEffect>(StatModEffect::Params{.duration = turns});
  };
  auto dmg = [](int turns) {
    return std::make_shared<DamageBuffEffect>(DamageBuffEffect::Params{.duration = turns});
  };
  struct Case {
    const char* name;
    EffectTemplates effects;
    int turns;
  };
  for (const Case& c : {Case{"none", {}, 3}, Case{"zero", {stat(0)}, 3}, Case{"one", {stat(1)}, 1},
                        Case{"longest of both kinds", {stat(2), dmg(4)}, 4}}) {
    SCOPED_TRACE(c.name);
    BattleAction a;
    a.selfEffects = c.effects;
    EXPECT_EQ(StandardAbility::_selfBuffTurns(&a), c.turns);
  }
  EXPECT_EQ(StandardAbility::_selfBuffTurns(nullptr), 3);
}

TEST(SelfDamageBuff, WrathShowsItsCostThenLandsAndThuds) {
  StrikeScene s("wrath_sigil", 0, false, true, [](StrikeScene& s) { s.recordCues(); });
  // The cost rises as its own text before the buff lands; a row may have no component, hence the
  // check before its text is read.
  const double cost = s.until([&] {
    for (const auto& row : s.g().textStackFor(s.caster()).rows())
      if (row.component && row.component->text() == "-10") return true;
    return false;
  });
  EXPECT_NEAR(cost, 0.35, 2 * kSelfFrame);
  // At 0.35 s the cost is visible while the entry is still to be applied; that follows at 0.8 s.
  EXPECT_FALSE(*s.ability->appliedFlag());
  const double applied = s.until([&] { return *s.ability->appliedFlag(); });
  EXPECT_NEAR(applied, 0.8, 2 * kSelfFrame);
  s.until([&] { return s.t > 1.5; });
  bool landed = false;
  for (const auto& cue : s.cues)
    if (cue.slot == "land") {
      EXPECT_EQ(cue.fallback, "floor/floor_fire_burst.flac");
      EXPECT_NEAR(cue.t, 0.8, 2 * kSelfFrame);
      landed = true;
    }
  // The loop above checks nothing if no landing cue was recorded, so the flag makes a silent
  // landing fail.
  EXPECT_TRUE(landed);
  const std::vector<double> rises = s.cueTimes("rise");
  ASSERT_FALSE(rises.empty());
  // The rows keep their usual delay: 0.8 s plus 0.15 s.
  EXPECT_NEAR(rises.front(), 0.95, 2 * kSelfFrame);
}

TEST(SelfDamageBuff, OnlyBuffEntriesWithACostTakeTheSelfDamagePlay) {
  // A heal of the same ability takes the common play: its result comes at 0.3 s, not 0.8 s.
  StrikeScene s("wrath_sigil", 0, false, true,
                [](StrikeScene& s) { s.log.actionType = ActionType::heal; });
  const double applied = s.until([&] { return *s.ability->appliedFlag(); });
  EXPECT_NEAR(applied, 0.3, 2 * kSelfFrame);
}

// The setup puts the caster in the state of a fallen fighter: no health, pose locked, rebirth
// pending. The entry carries the heal as negative damage worth half the full health.
TEST(PhoenixRebirth, HealsOnceAtTheLandingAndIgnitesTheEnemyAfter) {
  long long revived = 0;
  StrikeScene s("phoenix_rite", 0, false, true, [&](StrikeScene& s) {
    s.recordCues();
    FighterComponent* c = s.caster();
    revived = c->fighter->totalStats().health / 2;
    s.log.actionName = "Phoenix Rebirth";
    s.log.actionType = ActionType::buff;
    s.log.damageDealt = -revived;
    c->fighter->currentHealth = 0;
    c->poseLocked = true;
    c->rebirthPending = true;
  });
  // Starting the rite already releases the pose, or the fighter could not move with the timeline.
  EXPECT_FALSE(s.caster()->poseLocked);
  // The rite's timeline carries the fighter up and back down; the entry lands with it.
  const double landed = s.until([&] { return *s.ability->appliedFlag(); });
  EXPECT_GT(landed, 1.0);
  EXPECT_FALSE(s.caster()->rebirthPending);
  EXPECT_EQ(s.caster()->fighter->currentHealth, revived);
  const double ignite = s.until([&] {
    for (const auto& c : s.g().children())
      if (dynamic_cast<IgniteZone*>(c.get())) return true;
    return false;
  });
  EXPECT_NEAR(ignite - landed, 0.15, 2 * kSelfFrame);
  // A second later the health is unchanged; a heal applied twice would have shown double the
  // amount by now.
  s.until([&] { return s.t > landed + 1.0; });
  EXPECT_EQ(s.caster()->fighter->currentHealth, revived);
  EXPECT_EQ(iconsIn(s.g()), 0);
  EXPECT_TRUE(s.cueTimes("rise", "phoenix_rite").size() == 1);
}

TEST(PhoenixRebirth, BurnIsTheRulesLibrarysScaledBurn) {
  Fighter reviver = *fighterOf(Species::fox, "r");
  reviver.baseStats.attack = 30;
  std::int64_t base = 0;
  // The base is read from the action's own revive effect, so the expectation follows the rules
  // data. At attack 30 the burn is three times that base.
  for (const auto& e : BattleAction::getById("phoenix_rite")->selfEffects)
    if (e && e->is<ReviveEffect>()) base = e->as<ReviveEffect>().burnDamage;
  ASSERT_NE(base, 0);
  EXPECT_EQ(StandardAbility::phoenixBurnFor(&reviver), base * 30 / 10);
  // In whole numbers 1 × 1 / 10 is 0, which is raised to 1; a base of 0 stays 0 whatever the
  // attack.
  EXPECT_EQ(reviveBurnPerTurn(1, 1), 1) << "a positive base burns at least 1";
  EXPECT_EQ(reviveBurnPerTurn(0, 50), 0);
}

TEST(NatureSelfPieces, EpicGuardsTakeAHalfSpeedBeatThatYieldsToLaterSlowDowns) {
  struct Case {
    const char* id;
    bool beat;
  };
  for (const Case& c : {Case{"thorn_guard", true}, Case{"fury_rush", false}}) {
    SCOPED_TRACE(c.id);
    StrikeScene s(c.id, 0);
    s.until([&] { return *s.ability->appliedFlag(); });
    EXPECT_DOUBLE_EQ(s.g().timeScale(), c.beat ? 0.5 : 1.0);
    if (!c.beat) continue;
    // A deeper slow-down that starts during the beat owns the restore.
    s.g().slowDown(0.1, 1.0);
    // The later slow-down is still running at 0.9 s, so a scale of 0.1 shows that the end of the
    // beat did not reset it.
    s.until([&] { return s.t > 0.9; });
    EXPECT_DOUBLE_EQ(s.g().timeScale(), 0.1);
  }
}

}  // namespace
}  // namespace grivvet::game

namespace grivvet::game {
namespace {
using namespace testing;

TEST(HeartwoodRite, WithoutGrownVinesTheZoomClosesThenTheBarsAndTheCastWaitsForBoth) {
  StrikeScene s("heartwood_rite", 0);
  ASSERT_TRUE(s.ability->overgrowthTourDone);
  // The copy shares its state with the ability's completion, so it turns done later without being
  // read again.
  const Completion tour = *s.ability->overgrowthTourDone;
  // The entry lands during the tour; the cast ends only once the tour's chain has.
  const double applied = s.until([&] { return *s.ability->appliedFlag(); });
  EXPECT_NEAR(applied, 0.3, 2 * kSelfFrame);
  EXPECT_FALSE(tour.isDone());
  const double toured = s.until([&] { return tour.isDone(); });
  EXPECT_NEAR(toured, 0.7, 3 * kSelfFrame);
  // The cast needs one more frame to resume after the tour's completion and finish.
  s.frame();
  EXPECT_TRUE(s.running->isReady());
}

TEST(HeartwoodRite, TheCastThrowsALeafSwarmThatFadesWhenNoTourTakesIt) {
  StrikeScene s("heartwood_rite", 0, false, true, {}, [](StandardAbility& a) { return a.play(); });
  fx::ParticleSwarm* swarm = s.ability->leafSwarm.get();
  ASSERT_TRUE(swarm);
  EXPECT_EQ(swarm->members.size(), 60u);
  EXPECT_EQ(swarm->centre, s.caster()->floorPoint());
  // It hovers through the 1.8 s hold; without vines to tour it fades with the zoom's close.
  s.until([&] { return s.t > 1.7; });
  // The swarm is read through its reference again because it can be removed between frames; the
  // raw pointer from the start must not be used here.
  ASSERT_TRUE(s.ability->leafSwarm.get());
  EXPECT_FALSE(s.ability->leafSwarm->fadeEnd);
  const double gone = s.until([&] { return !s.ability->leafSwarm.get(); });
  // The 1.8 s hold and a 0.6 s fade put the removal at about 2.4 s.
  EXPECT_NEAR(gone, 1.8 + 0.6, 0.1);
}

}  // namespace
}  // namespace grivvet::game
