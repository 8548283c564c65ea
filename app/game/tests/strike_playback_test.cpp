#include <gtest/gtest.h>

#include <cmath>

#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/standard_ability.h"
#include "engine/effect.h"
#include "scene_test_support.h"

namespace grivvet::game {
namespace {
using namespace testing;

// A scene whose own log waits behind the intro, so a strike started by hand plays alone for
// several seconds. Times are measured from the start of the strike's handler.
struct StrikeScene {
  std::shared_ptr<Fighter> left = fighterOf(Species::bear, "left");
  std::shared_ptr<Fighter> right = fighterOf(Species::fox, "right");
  std::unique_ptr<SceneRig> rig;
  BattleLog log;
  Component::Ref<StandardAbility> ability;
  std::optional<QCoro::Task<>> running;
  double t = 0;
  long long startHp = 0;
  int casterPriority = 0;
  int targetPriority = 0;

  StrikeScene(const char* id, long long damage, bool dodge = false, bool leftCasts = true) {
    BattleResult r;
    BattleLog idle;
    idle.fighterId = "left";
    idle.actionName = "Punch";
    idle.actionType = ActionType::attack;
    r.logs = {idle};
    r.winnerId = "left";
    rig = std::make_unique<SceneRig>(left, right, r, 7, /*skipIntro=*/false);
    const ActionPtr a = BattleAction::getById(id);
    log.fighterId = leftCasts ? "left" : "right";
    log.actionType = a->type;
    log.actionName = a->name;
    log.damageDealt = damage;
    log.isDodge = dodge;
    log.turn = 1;
    FighterComponent* caster = leftCasts ? g().p1View() : g().p2View();
    FighterComponent* target = leftCasts ? g().p2View() : g().p1View();
    auto made = std::make_unique<StandardAbility>(g(), log, caster, target);
    ability = g().add(std::move(made));
    rig->frame();
    startHp = hp();
    casterPriority = caster->priority();
    targetPriority = target->priority();
    ability->resolveAction();
    running.emplace(ability->onCastHoldDone());
  }
  BattleGame& g() { return *rig->game; }
  FighterComponent* caster() { return log.fighterId == "left" ? g().p1View() : g().p2View(); }
  FighterComponent* target() { return log.fighterId == "left" ? g().p2View() : g().p1View(); }
  long long hp() {
    return log.fighterId == "left" ? g().p2HpNotifier.value() : g().p1HpNotifier.value();
  }
  void frame() {
    rig->frame();
    t += 1.0 / 60;
  }
  // Runs frames until the condition holds; the time it first held, or -1.
  template <class F>
  double until(F done, double limit = 3.0) {
    while (t < limit) {
      if (done()) return t;
      frame();
    }
    return -1;
  }
  int sounds(const QString& name) const { return int(rig->audio.played().count(name)); }
};

TEST(MeleeStrike, ContactDodgeAndReturnTimes) {
  struct Case {
    const char* name;
    const char* id;
    bool dodge;
    double contact, dodgeAt, priorityBackAt;
  };
  const double frame = 1.0 / 60;
  for (const Case& c : {
           Case{"plain", "punch", false, 0.375, -1, 0.375 + 0.2 + 0.4},
           Case{"dodged", "punch", true, 0.375, 0.175, 0.375 + 0.2 + 0.4},
           Case{"otter_crack holds", "otter_crack", false, 0.375, -1, 0.375 + 1.13 + 0.4},
       }) {
    SCOPED_TRACE(c.name);
    StrikeScene s(c.id, 6, c.dodge);
    EXPECT_EQ(s.caster()->priority(), 10);
    EXPECT_EQ(s.target()->priority(), 5);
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
  auto shot = s.g().add(std::make_unique<StandardAbility>(s.g(), log, s.caster(), s.target()));
  s.frame();
  const long long before = s.hp();
  shot->resolveAction();
  auto running = shot->onCastHoldDone();
  s.frame();
  ASSERT_EQ(loops.size(), 1u);
  PositionComponent* flying = nullptr;
  for (const auto& c : s.g().children())
    if (!c->childrenOfType<MoveEffect>().empty() && c->priority() == 100)
      flying = dynamic_cast<PositionComponent*>(c.get());
  ASSERT_TRUE(flying);
  flying->removeFromParent();
  s.frame();
  EXPECT_TRUE(loops[0]->stopped);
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
    const double expectedX = c.lunges ? s.target()->x() - 100 : startX;
    EXPECT_NEAR(s.caster()->x(), expectedX, 3.0);
    EXPECT_EQ(s.hp(), s.startHp - 8);
  }
}

}  // namespace
}  // namespace grivvet::game
