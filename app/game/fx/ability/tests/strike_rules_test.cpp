/*
 * Checks the strike rules: the timing, destination and trail of a melee dash, the split of a total
 * into hit rows, and the flight, launch point and pose of a projectile. The functions take plain
 * values, so no game is built and no state passes between tests. The id "x" fills rows whose
 * result should come from the effect name alone.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "fx/ability/strike_rules.h"

namespace grivvet::fx::ability {
namespace {

TEST(StrikeRules, MeleeTimingByAbilityAndEntry) {
  struct Case {
    const char* name;
    const char* id;
    bool dodge, leap;
    long long hits;
    bool jump;
    double dash, dodgeAt, hold, returnAfterContact;
  };
  // In these rows the dodge comes 0.2 s before the end of the dash: 0.375 - 0.2 = 0.175, and 0.6 -
  // 0.2 = 0.4 for a jump. A hold replaces the usual return delay of 0.2 s, and a dodge cancels
  // otter_crack's hold.
  for (const Case& c : {
           Case{"plain", "punch", false, false, 1, false, 0.375, 0.175, 0, 0.2},
           Case{"dodged", "punch", true, false, 1, false, 0.375, 0.175, 0, 0.2},
           Case{"jump", "bite", true, true, 1, true, 0.6, 0.4, 0, 0.2},
           Case{"otter_crack never jumps, holds", "otter_crack", false, true, 1, false, 0.375,
                0.175, 1.13, 1.13},
           Case{"otter_crack dodged", "otter_crack", true, false, 1, false, 0.375, 0.175, 0, 0.2},
           Case{"cinder_volley stays for its hits", "cinder_volley", false, false, 3, false, 0.375,
                0.175, 0, 0.8},
       }) {
    SCOPED_TRACE(c.name);
    const MeleeTiming t = meleeTimingFor(c.id, c.dodge, c.leap, c.hits);
    EXPECT_EQ(t.jump, c.jump);
    EXPECT_DOUBLE_EQ(t.dashSeconds, c.dash);
    EXPECT_NEAR(t.dodgeDelay, c.dodgeAt, 1e-12);
    EXPECT_DOUBLE_EQ(t.holdSeconds, c.hold);
    EXPECT_NEAR(t.returnDelay, c.returnAfterContact, 1e-12);
    EXPECT_DOUBLE_EQ(t.trailSeconds, c.jump ? 0.55 : 0.35);
  }
}

TEST(StrikeRules, DashEndsShortOfTheTargetOrBeyondIt) {
  // An ordinary dash stops 100 short of the target and moonshade ends 110 beyond it; dir -1
  // mirrors both.
  EXPECT_EQ(meleeDestination("punch", {900, 600}, 200, 1), QPointF(800, 600));
  EXPECT_EQ(meleeDestination("punch", {300, 600}, 200, -1), QPointF(400, 600));
  // The far side, away from the caster's home.
  EXPECT_EQ(meleeDestination("moonshade", {900, 600}, 200, 1), QPointF(1010, 600));
  EXPECT_EQ(meleeDestination("moonshade", {300, 600}, 200, -1), QPointF(190, 600));
}

TEST(StrikeRules, TrailOfADashStep) {
  using T = DashTrail;
  struct Case {
    std::optional<std::string> fx;
    const char* id;
    DashTrail expected;
  };
  // The id matters where the effect is aether_trail: moth_siphon gets sparkles, while owl_talon
  // and bite get talons. An unknown or absent effect falls back to afterimages.
  for (const Case& c :
       {Case{"fire_trail", "fire_punch", T::fire}, Case{"poison_trail", "x", T::poison},
        Case{"leech_trail", "x", T::leech}, Case{"poison_floor_trail", "x", T::poisonFloor},
        Case{"nature_trail", "x", T::nature}, Case{"shadow_phase", "x", T::shadow},
        Case{"aether_trail", "owl_talon", T::aetherTalon},
        Case{"aether_trail", "bite", T::aetherTalon},
        Case{"aether_rune_trail", "x", T::aetherTalon},
        Case{"aether_trail", "moth_siphon", T::aetherSparkle}, Case{"sky_trail", "x", T::sky},
        Case{"made_up_trail", "x", T::afterimages}, Case{std::nullopt, "x", T::afterimages}}) {
    SCOPED_TRACE(c.fx.value_or("(none)") + " " + c.id);
    EXPECT_EQ(dashTrailFor(c.fx, c.id), c.expected);
  }
}

TEST(StrikeRules, ExtraHitsShowTheirSharesAndTheRemainderLast) {
  // The first hit is left out: 10 / 3 gives shares of 3, so the second hit shows 3 and the third
  // 10 - 3 - 3 = 4.
  EXPECT_EQ(extraHitRows(10, 3), (std::vector<long long>{3, 4}));
  EXPECT_EQ(extraHitRows(9, 3), (std::vector<long long>{3, 3}));
  EXPECT_EQ(extraHitRows(0, 3), (std::vector<long long>{0, 0}));
  EXPECT_TRUE(extraHitRows(10, 1).empty());
}

TEST(StrikeRules, ProjectileFlightAndLaunchPoint) {
  using F = ProjectileFlight;
  struct Case {
    const char* id;
    ProjectileFlight flight;
    bool front;
  };
  // void_waker has a flight of its own yet does not launch from the front, so neither answer can
  // be derived from the other.
  for (const Case& c :
       {Case{"pyre_burst", F::fireball, true}, Case{"venom_spit", F::venomGlob, true},
        Case{"void_waker", F::shadowBolt, false}, Case{"revolver", F::aetherWave, true},
        Case{"punch", F::icon, false}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(projectileFlightFor(c.id), c.flight);
    EXPECT_EQ(launchesFromFront(c.id), c.front);
  }
  EXPECT_TRUE(hasTechProjectileTrail("gatling"));
  EXPECT_FALSE(hasTechProjectileTrail("iron_slam"));
  EXPECT_TRUE(hasShadowProjectileTrail("kunai"));
}

TEST(StrikeRules, ASheetSpriteFlyingLeftTurnsAroundAndStaysUpright) {
  const FlightPose right = projectileSpritePose({0, 0}, {100, 0});
  EXPECT_DOUBLE_EQ(right.angle, 0);
  EXPECT_FALSE(right.flippedY);
  // The heading is atan2(10, -100), about 3.04, within 0.11 of half a turn. Turned that far the
  // sprite would be upside down, hence the flip.
  const FlightPose left = projectileSpritePose({100, 0}, {0, 10});
  EXPECT_NEAR(std::abs(left.angle), std::numbers::pi, 0.11);
  EXPECT_TRUE(left.flippedY);
}

}  // namespace
}  // namespace grivvet::fx::ability
