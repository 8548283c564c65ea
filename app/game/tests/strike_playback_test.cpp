/*
 * Plays melee, projectile and prop strikes in a StrikeScene and checks their contact times, the
 * positions they reach and the hit points they take. Conditions are polled once a frame, hence the
 * tolerances of two or three frames. Two tests remove a component in mid-strike, the playback
 * itself or its flying projectile, and expect the damage to land exactly once all the same.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/standard_ability.h"
#include "engine/effect.h"
#include "scene_test_support.h"
#include "strike_scene.h"

namespace grivvet::game {
namespace {
using namespace testing;

TEST(MeleeStrike, ContactDodgeAndReturnTimes) {
  struct Case {
    const char* name;
    const char* id;
    bool dodge;
    double contact, dodgeAt, priorityBackAt;
  };
  const double frame = 1.0 / 60;
  // The return times add up to 0.975 s for punch and 1.905 s for otter_crack; the middle term, 0.2
  // against 1.13, is the whole difference. A dodgeAt of -1 is a filler that a row without a dodge
  // does not read.
  for (const Case& c : {
           Case{"plain", "punch", false, 0.375, -1, 0.375 + 0.2 + 0.4},
           Case{"dodged", "punch", true, 0.375, 0.175, 0.375 + 0.2 + 0.4},
           Case{"otter_crack holds", "otter_crack", false, 0.375, -1, 0.375 + 1.13 + 0.4},
       }) {
    SCOPED_TRACE(c.name);
    StrikeScene s(c.id, 6, c.dodge);
    EXPECT_EQ(s.caster()->priority(), 10);
    EXPECT_EQ(s.target()->priority(), 5);
    // The dodge has to be awaited before the contact, since the clock cannot go back: it is due at
    // 0.175 s, the contact at 0.375 s.
    const double dodgedAt =
        c.dodge ? s.until([&] { return s.sounds("combat_dodge.mp3") > 0; }) : -1;
    if (c.dodge) {
      EXPECT_NEAR(dodgedAt, c.dodgeAt, 2 * frame);
    }
    // The entry lands at the contact (a dodge shows its miss there too).
    const double landed = s.until([&] { return *s.ability->appliedFlag(); });
    EXPECT_NEAR(landed, c.contact, 2 * frame);
    const double back = s.until([&] { return s.caster()->priority() != 10; });
    EXPECT_NEAR(back, c.priorityBackAt, 3 * frame);
    EXPECT_EQ(s.caster()->priority(), s.casterPriority);
    EXPECT_EQ(s.target()->priority(), s.targetPriority);
    EXPECT_EQ(s.sounds("combat_dodge.mp3"), c.dodge ? 1 : 0);
    if (!c.dodge) {
      EXPECT_EQ(s.hp(), s.startHp - 6);
    }
  }
}

TEST(MeleeStrike, MoonshadeEndsBeyondTheTarget) {
  StrikeScene s("moonshade", 4);
  const double targetX = s.target()->x();
  const double width = s.target()->width();
  s.until([&] { return *s.ability->appliedFlag(); });
  EXPECT_NEAR(s.caster()->x(), targetX + 0.55 * width, 1.0);
}

TEST(MeleeStrike, CinderVolleyShowsEachShareOnce) {
  StrikeScene s("cinder_volley", 10);
  s.until([&] { return s.t > 1.2; });
  QStringList rows;
  // The rows are read at a single moment, so the expected ones must have appeared by 1.2 s and
  // still be in the stack. A row without a component is skipped.
  for (const auto& row : s.g().textStackFor(s.target()).rows())
    if (row.component && row.component->text().startsWith('-')) rows << row.component->text();
  // The contact's first share, then the extra hits' share and remainder.
  EXPECT_TRUE(rows.contains("-3"));
  EXPECT_TRUE(rows.contains("-4"));
  EXPECT_FALSE(rows.contains("-10"));
  EXPECT_EQ(s.hp(), s.startHp - 10);
}

TEST(MeleeStrike, LandsOnceAfterTheSceneHasRemovedThePlayback) {
  StrikeScene s("punch", 7);
  s.frame();
  // The scene drops the playback as soon as the dash is set up.
  s.ability->removeFromParent();
  // Runs far past punch's contact at 0.375 s, so that a second landing would show as 14 points
  // lost instead of 7.
  s.until([&] { return s.t > 1.5; });
  EXPECT_EQ(s.hp(), s.startHp - 7);
}

TEST(ProjectileStrike, FlightDodgeAndArrival) {
  StrikeScene s("fireball", 5, /*dodge=*/true);
  const double dodgeAt = s.until([&] { return s.target()->currentPose() == FighterState::jump; });
  EXPECT_NEAR(dodgeAt, 0.2, 2.0 / 60);
  const double landed = s.until([&] { return *s.ability->appliedFlag(); });
  EXPECT_NEAR(landed, 0.4, 2.0 / 60);
  // No dodge sound here, and no hop home for a dodged shot.
  EXPECT_EQ(s.sounds("combat_dodge.mp3"), 0);
}

TEST(ProjectileStrike, ARemovedProjectileStopsItsLoopAndTheEntryStillLandsOnce) {
  std::vector<std::shared_ptr<RecordingBattleAudio::Loop>> loops;
  StrikeScene s("punch", 0);  // a quiet first strike; the hook is set for the next one
  // Every slot gets a working loop handle, but just the travel loops are recorded, so the count of
  // one below is not disturbed by other slots.
  s.g().onAbilitySlotLoop = [&](const QString&, const QString& slot) {
    auto loop = std::make_shared<RecordingBattleAudio::Loop>();
    if (slot == "travel") loops.push_back(loop);
    return loop;
  };
  s.until([&] { return s.t > 1.5; });
  const ActionPtr fireball = BattleAction::getById("fireball");
  BattleLog log = s.log;
  log.actionName = fireball->name;
  log.actionType = fireball->type;
  log.damageDealt = 5;
  // Follows the order of StrikeScene's constructor: add the ability, run a frame, resolve the
  // action, then start the handler.
  auto shot = s.g().add(std::make_unique<StandardAbility>(s.g(), log, s.caster(), s.target()));
  s.frame();
  const long long before = s.hp();
  shot->resolveAction();
  auto running = shot->onCastHoldDone();
  s.frame();
  ASSERT_EQ(loops.size(), 1u);
  PositionComponent* flying = nullptr;
  // The projectile is told from the game's other children by its running MoveEffect together with
  // priority 100.
  for (const auto& c : s.g().children())
    if (!c->childrenOfType<MoveEffect>().empty() && c->priority() == 100)
      flying = dynamic_cast<PositionComponent*>(c.get());
  ASSERT_TRUE(flying);
  flying->removeFromParent();
  s.frame();
  EXPECT_TRUE(loops[0]->stopped);
  // The shot starts at about 1.5 s and a fireball flies for 0.4 s, so by the 3 s limit it has had
  // time to land, and to land twice if it could.
  s.until([&] { return s.t > 3.0; });
  EXPECT_EQ(s.hp(), before - 5);
}

TEST(PropStrike, SniperStaysBroadswordLungesAndBothLandAtTheContact) {
  struct Case {
    const char* id;
    double contact;
    bool lunges;
  };
  for (const Case& c : {Case{"sniper_shot", 0.75, false}, Case{"broadsword", 0.34, true}}) {
    SCOPED_TRACE(c.id);
    StrikeScene s(c.id, 8);
    const double startX = s.caster()->x();
    const double landed = s.until([&] { return *s.ability->appliedFlag(); });
    EXPECT_NEAR(landed, c.contact, 2.0 / 60);
    // The caster's place is compared in the frame of the contact: 100 short of the target for a
    // lunge, unmoved otherwise.
    const double expectedX = c.lunges ? s.target()->x() - 100 : startX;
    EXPECT_NEAR(s.caster()->x(), expectedX, 3.0);
    EXPECT_EQ(s.hp(), s.startHp - 8);
  }
}

}  // namespace
}  // namespace grivvet::game
