/*
 * Plays one strike per StrikeScene, frame by frame, and checks when it makes contact, when a
 * dodging target jumps and when both fighters' priorities return. The scene's clock starts at 0
 * with the strike's handler and runs on through a test, so each until call continues where the
 * last one stopped. The ability's applied flag marks the contact, on a hit and on a dodge alike.
 */
#include <gtest/gtest.h>

#include "components/fighter_component.h"
#include "components/standard_ability.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "strike_scene.h"

namespace grivvet::game {
namespace {
using namespace testing;

constexpr double kStrikeFrame = 1.0 / 60;

// Hands back the handler's task unawaited, so StrikeScene keeps it in running as it does the one
// from onCastHoldDone.
QCoro::Task<> snapWithTongue(StandardAbility& a) {
  return a._handleTongueSnap(a.action().get());
}

TEST(SignatureStrike, ContactDodgeAndEndTimes) {
  struct Case {
    const char* id;
    double contact, dodgeAt, priorityBackAt;
    bool direct = false;       // the tongue snap without its art is routed elsewhere
    double dodgedBackAt = -1;  // when it differs from a hit
  };
  for (const Case& c : {
           Case{"earth_shatter", 0.7, 0.5, 1.1},
           Case{"thorn_seed", 1.02, 0.82, 1.42},
           Case{"lizard_lash", 0.23, 0.03, 0.63},
           Case{"hyper_beam", 0.12, 0.02, 1.8},
           Case{"chameleon_snap", 0.12, 0.02, 0.58, true},
           // No held rock: one is conjured and flies 0.55 s later; then the follow and the walk
           // home, which is no walk when a dodge left the homes where they were.
           Case{"brick", 0.95, 0.75, 0.95 + 0.45 + 0.4, false, 0.95 + 0.45},
       }) {
    for (const bool dodge : {false, true}) {
      SCOPED_TRACE(std::string(c.id) + (dodge ? " dodged" : ""));
      StrikeScene s(
          c.id, 6, dodge, true, {},
          c.direct ? std::function<QCoro::Task<>(StandardAbility&)>(snapWithTongue) : nullptr);
      EXPECT_EQ(s.caster()->priority(), 10);
      EXPECT_EQ(s.target()->priority(), 5);
      // The wait is capped at the contact. A hit shows no jump, so it runs out there with -1; a
      // dodge stops earlier, at the jump.
      const double dodgedAt =
          s.until([&] { return s.target()->currentPose() == FighterState::jump; }, c.contact);
      if (dodge) {
        EXPECT_NEAR(dodgedAt, c.dodgeAt, 2 * kStrikeFrame);
      } else {
        EXPECT_LT(dodgedAt, 0);
      }
      const double landed = s.until([&] { return *s.ability->appliedFlag(); });
      EXPECT_NEAR(landed, c.contact, 2 * kStrikeFrame);
      const double back = s.until([&] { return s.caster()->priority() != 10; });
      EXPECT_NEAR(back, dodge && c.dodgedBackAt >= 0 ? c.dodgedBackAt : c.priorityBackAt,
                  3 * kStrikeFrame);
      EXPECT_EQ(s.caster()->priority(), s.casterPriority);
      EXPECT_EQ(s.target()->priority(), s.targetPriority);
      if (!dodge) {
        EXPECT_EQ(s.hp(), s.startHp - 6);
      }
    }
  }
}

TEST(SignatureStrike, EarthShatterDodgeSoundButThornSeedDodgesSilently) {
  for (const auto& [id, sound] : {std::pair{"earth_shatter", 1}, std::pair{"thorn_seed", 0}}) {
    SCOPED_TRACE(id);
    StrikeScene s(id, 6, /*dodge=*/true);
    // 1.5 s lies past both contacts, 0.7 s and 1.02 s, so a count of 0 means the sound stayed out,
    // not that it is still to come.
    s.until([&] { return s.t > 1.5; });
    EXPECT_EQ(s.sounds("combat_dodge.mp3"), sound);
  }
}

TEST(SignatureStrike, AHeldRockOldEnoughLaunchesAtOnce) {
  // This hook runs before the handler starts, and rig->frame() leaves the scene's t at 0. The rock
  // is then older than the 0.55 s a new one waits, which leaves 0.95 - 0.55 = 0.4 s to the
  // landing.
  StrikeScene s("brick", 6, /*dodge=*/false, true, [](StrikeScene& s) {
    s.ability->talonslateRock = spawnTalonslateConjure(s.g(), s.caster(), 1);
    for (int i = 0; i < 40; ++i) s.rig->frame();  // about 0.67 s older than the strike
  });
  const double landed = s.until([&] { return *s.ability->appliedFlag(); });
  EXPECT_NEAR(landed, 0.4, 2 * kStrikeFrame);
  EXPECT_FALSE(s.ability->talonslateRock.get()) << "the strike takes the rock";
}

TEST(SignatureStrike, AStrikeWhoseCasterLeftClaimsTheEntryAtItsContact) {
  for (const auto& [id, contact] : {std::pair{"earth_shatter", 0.7}, std::pair{"lizard_lash", 0.23},
                                    std::pair{"hyper_beam", 0.12}}) {
    SCOPED_TRACE(id);
    StrikeScene s(id, 6);
    s.frame();
    s.caster()->removeFromParent();
    // The flag is set at the contact, so the scene's error path cannot apply it a second time.
    const double claimed = s.until([&] { return *s.ability->appliedFlag(); });
    EXPECT_NEAR(claimed, contact, 2 * kStrikeFrame);
    // No check follows: these frames let the rest of the handler run with its caster gone.
    s.until([&] { return s.t > 2.0; }, 2.1);
  }
}

}  // namespace
}  // namespace grivvet::game

namespace grivvet::game {
namespace {
using namespace testing;

int wrapsIn(BattleGame& g) {
  int n = 0;
  for (const auto& c : g.children())
    if (dynamic_cast<VineLashWrap*>(c.get())) ++n;
  return n;
}

TEST(SignatureStrike, VineHitsWrapTheTargetAtTheContactButNotBefore) {
  for (const auto& [id, contact] :
       {std::pair{"lizard_lash", 0.23}, std::pair{"thorn_seed", 1.02}}) {
    SCOPED_TRACE(id);
    StrikeScene s(id, 6);
    const int before = wrapsIn(s.g());
    s.until([&] { return *s.ability->appliedFlag(); });
    // The wait's own result is dropped, so the clock is read instead: had the flag stayed unset, t
    // would stand at about 3.0 and fail here.
    EXPECT_NEAR(s.t, contact, 2 * kStrikeFrame);
    s.frame();
    EXPECT_GT(wrapsIn(s.g()), before);
  }
}

}  // namespace
}  // namespace grivvet::game
