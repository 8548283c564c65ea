/*
 * Runs prop strikes in a small real scene and checks their cues, contact, poses, ghosts and
 * completion. Stage owns a Game holding one PropStrikeComponent and records what its callbacks
 * report. Tests then either advance time with frames() and game.tick(), or call _apply with an
 * absolute strike time to read a pose without running the clock. A tick of 0 mounts newly added
 * components before they are counted. The last tests cover what spawnPropStrike and
 * spawnShotStreak put in a scene.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "engine/game.h"
#include "engine/sprite_component.h"
#include "fx/ability/prop_fx.h"
#include "fx/tech/sniper_fx.h"
#include "simulation/battle_action.h"

namespace grivvet::game {
namespace {

namespace ab = fx::ability;
using ab::AbilityProp;
using ab::PropMotion;

// The arguments are not in time order: flight comes last here but runs between strike and follow.
// A thrown row(0.3, 0.5) therefore lasts 0.3 + 0.4 + 0.5 = 1.2 s.
AbilityProp row(PropMotion motion, double strike, double follow, double flight = 0.4) {
  AbilityProp p;
  p.motion = motion;
  p.size = 100;
  p.strikeSeconds = strike;
  p.flightSeconds = flight;
  p.followSeconds = follow;
  return p;
}

Sprite artSprite() {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::yellow);
  return Sprite(img);
}

// A scene of 1280 x 720 holding one strike from (300, 400) to (800, 400).
struct Stage {
  Game game;
  // Borrowed: the game owns the component once it is added.
  PropStrikeComponent* strike = nullptr;
  std::vector<QString> cues;
  std::vector<double> contactTimes;
  // Taken while the strike is alive, so done() can be asked later without touching the strike
  // pointer.
  std::optional<Completion::Awaiter> doneWait;

  explicit Stage(AbilityProp prop, bool withArt = false, double dir = 1, QPointF to = {800, 400},
                 QSizeF view = {1280, 720}) {
    game.resize(view);
    // The callbacks capture this, so a Stage has to stay at the address where it was built.
    auto s = std::make_unique<PropStrikeComponent>(
        prop, withArt ? std::optional<Sprite>(artSprite()) : std::nullopt, dir,
        fx::abilityPalette("tech"), [this](const QString& cue) { cues.push_back(cue); },
        [this] { contactTimes.push_back(strike->t()); }, std::nullopt, QPointF(300, 400), to);
    // Tests tell the parts apart by priority: the strike at 9, its ghosts at 8, its contact
    // squares at 10.
    s->setPriority(9);
    strike = s.get();
    game.add(std::move(s));
    // Mounts the strike with its clock still at 0, so frames(n) afterwards means n/60 s of strike
    // time.
    game.tick(0);
    game.tick(0);
    doneWait = strike->done();
  }
  bool done() const { return doneWait->await_ready(); }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) game.tick(dt);
  }
  template <class T>
  int count(int priority) const {
    int n = 0;
    for (const auto& c : game.children())
      if (dynamic_cast<T*>(c.get()) && c->priority() == priority) ++n;
    return n;
  }
};

TEST(PropStrike, CueScheduleByMotion) {
  AbilityProp returning = row(PropMotion::thrown, 0.3, 0.5);
  returning.returns = true;
  struct Case {
    const char* name;
    AbilityProp prop;
    std::vector<std::pair<double, std::string>> expected;
  };
  // Swing, thrust and slam sound at 0.55 of strikeSeconds, so broadsword's 0.34 gives 0.187 s.
  // Lock-on fires 0.09 s before strikeSeconds but not before 0: 0.05 - 0.09 is held at 0. A
  // returning throw is caught 0.04 s before its end at 1.2 s; without a return there is no catch.
  for (const Case& c :
       {Case{"swing", *ab::abilityPropFor("broadsword"), {{0, "ready"}, {0.55 * 0.34, "swing"}}},
        Case{"thrust", *ab::abilityPropFor("horn_strike"), {{0, "ready"}, {0.55 * 0.28, "thrust"}}},
        Case{"slam", row(PropMotion::slam, 0.4, 0.3), {{0, "ready"}, {0.55 * 0.4, "drop"}}},
        Case{"lock-on", *ab::abilityPropFor("sniper_shot"), {{0, "lock"}, {0.75 - 0.09, "shot"}}},
        Case{"lock-on, quick", row(PropMotion::lockOn, 0.05, 0.2), {{0, "lock"}, {0, "shot"}}},
        Case{"thrown, returning", returning, {{0, "throw"}, {1.2 - 0.04, "catch"}}},
        Case{"thrown", row(PropMotion::thrown, 0.3, 0.5), {{0, "throw"}}}}) {
    SCOPED_TRACE(c.name);
    // The schedule depends on the prop alone, so the component needs no palette, callbacks or game
    // here.
    PropStrikeComponent s(c.prop, std::nullopt, 1, nullptr, {}, {}, std::nullopt, {}, {});
    const auto got = s._schedule();
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-12);
      EXPECT_EQ(got[i].second, c.expected[i].second);
    }
  }
}

TEST(PropStrike, AFrameJumpingPastTheEndContactsFiresCuesAndEnds) {
  Stage s(*ab::abilityPropFor("broadsword"));
  // One frame covers the whole strike; the cues and the contact that fall inside it still have to
  // be reported, once each.
  s.game.tick(2.0);
  ASSERT_EQ(s.contactTimes.size(), 1u);
  EXPECT_EQ(s.cues, (std::vector<QString>{"ready", "swing"}));
  EXPECT_TRUE(s.strike->finished());
  EXPECT_TRUE(s.done());
  EXPECT_EQ(s.count<PropStrikeComponent>(9), 0);
}

TEST(PropStrike, ContactAndEndComeAtTheirTimesAndCuesFireOnce) {
  Stage s(*ab::abilityPropFor("broadsword"));
  s.frames(20);  // 0.333 s: before the contact at 0.34
  EXPECT_TRUE(s.contactTimes.empty());
  EXPECT_EQ(s.cues, (std::vector<QString>{"ready", "swing"}));
  s.frames(1);
  ASSERT_EQ(s.contactTimes.size(), 1u);
  EXPECT_FALSE(s.done());
  s.frames(19);  // 0.666 s
  EXPECT_TRUE(s.done());
  EXPECT_EQ(s.contactTimes.size(), 1u);
  EXPECT_EQ(s.cues.size(), 2u);
}

TEST(PropStrike, SwingPoses) {
  Stage s(*ab::abilityPropFor("katana"));
  PropStrikeComponent& p = *s.strike;
  // Poses are offsets from the target: the katana starts 130 back and 170 above it and ends 105
  // beyond and 85 below.
  p._apply(0);
  EXPECT_NEAR(p.x(), 800 - 130, 1e-9);
  EXPECT_NEAR(p.y(), 400 - 170, 1e-9);
  p._apply(0.26);  // the contact: the prop is on the target
  EXPECT_NEAR(p.x(), 800, 1e-6);
  EXPECT_NEAR(p.y(), 400, 1e-6);
  p._apply(0.52);  // the end of the follow-through
  EXPECT_NEAR(p.x(), 905, 1e-6);
  EXPECT_NEAR(p.y(), 485, 1e-6);
  // Mirrored: the swing comes from the other side.
  Stage left(*ab::abilityPropFor("katana"), false, -1, {300, 400});
  // With dir -1 the sideways offset changes sign: 300 + 130 = 430.
  left.strike->_apply(0);
  EXPECT_NEAR(left.strike->x(), 300 + 130, 1e-9);
}

TEST(PropStrike, ThrownWithoutReturnEndsPastTheTargetAndFades) {
  AbilityProp p = row(PropMotion::thrown, 0.3, 0.5);
  p.arcHeight = 60;
  Stage s(p, true);
  s.strike->_apply(0.1);
  EXPECT_EQ(QPointF(s.strike->position()), QPointF(300, 400));
  // Flight runs from 0.3 to 0.7 s, so 0.5 is its middle: x is halfway from 300 to 800 and y is 400
  // - 60.
  s.strike->_apply(0.3 + 0.2);  // mid-flight: 60 above the line
  EXPECT_NEAR(s.strike->x(), 550, 1e-9);
  EXPECT_NEAR(s.strike->y(), 340, 1e-9);
  // At 0.3 + 0.4 + 0.5 s the prop has drifted 90 beyond and 40 below the target and is fully
  // transparent.
  s.strike->_apply(1.2);
  EXPECT_NEAR(s.strike->x(), 890, 1e-9);
  EXPECT_NEAR(s.strike->y(), 440, 1e-9);
  EXPECT_NEAR(s.strike->art()->paint().opacity, 0, 1e-9);
}

TEST(PropStrike, LockOnStaysOnTheTargetAndLeavesNoGhosts) {
  // A target in the corner: a moving prop would be pulled into the frame, a reticle is not.
  Stage s(row(PropMotion::lockOn, 0.75, 0.45), true, 1, {5, 5});
  s.frames(60);
  EXPECT_EQ(QPointF(s.strike->position()), QPointF(5, 5));
  EXPECT_EQ(s.count<SpriteComponent>(8), 0);

  Stage swing(row(PropMotion::swing, 0.3, 0.3), true, 1, {5, 5});
  swing.strike->_apply(0.3);
  // Half the diagonal of a square of side 100 is about 70.72; with a margin of 4 the centre stays
  // 74.72 from each edge, so the art fits at any rotation.
  const double h = 0.7072 * 100 + 4;
  EXPECT_NEAR(swing.strike->x(), h, 1e-9);
  EXPECT_NEAR(swing.strike->y(), h, 1e-9);
}

TEST(PropStrike, LargeArtInASmallFrameIsLeftWhereItIs) {
  // A 100 art needs a frame above 2 x (0.7072 x 100 + 4) = 149.44 on both sides.
  Stage s(row(PropMotion::swing, 0.3, 0.3), true, 1, {5, 5}, {149, 400});
  // In a width of 149 the lower limit 74.72 would lie above the upper limit 149 - 74.72 = 74.28,
  // so neither axis is moved, though the height of 400 has room.
  s.strike->_apply(0.3);
  EXPECT_EQ(QPointF(s.strike->position()), QPointF(5, 5));
}

TEST(PropStrike, GhostsFollowAMovingPropAfterTheStartOfItsSwing) {
  Stage s(row(PropMotion::swing, 0.5, 0.3), true);
  s.frames(11);  // 0.18 s: the ghost clock runs, but the prop is before 0.4 x 0.5
  s.game.tick(0);
  EXPECT_EQ(s.count<SpriteComponent>(8), 0);
  s.frames(2);  // past 0.2 s: the first ghost at once
  s.game.tick(0);
  ASSERT_EQ(s.count<SpriteComponent>(8), 1);
  for (const auto& c : s.game.children())
    if (auto* g = dynamic_cast<SpriteComponent*>(c.get()); g && c->priority() == 8) {
      EXPECT_NEAR(g->paint().opacity, 0.42, 1e-9);
      EXPECT_EQ(g->size(), QSizeF(100, 100));
    }
  // 16 frames are 0.267 s in all. Even with the first ghost at 0.2 s, a third would need 0.29 s.
  s.frames(3);  // 0.05 s more: one more ghost (every 0.045 s)
  s.game.tick(0);
  EXPECT_EQ(s.count<SpriteComponent>(8), 2);
}

TEST(PropStrike, ContactBurstsSevenSquaresInThePalette) {
  Stage s(row(PropMotion::thrust, 0.1, 0.3));
  s.frames(7);
  s.game.tick(0);
  std::vector<double> sides;
  for (const auto& c : s.game.children())
    if (auto* r = dynamic_cast<RectangleComponent*>(c.get()); r && c->priority() == 10)
      sides.push_back(r->width());
  EXPECT_EQ(sides, (std::vector<double>{5, 8, 11, 5, 8, 11, 5}));
  s.frames(20);
  EXPECT_EQ(s.count<RectangleComponent>(10), 0);
}

TEST(PropStrike, RemovedEarlyCompletesWithoutContactOrLaterCues) {
  Stage s(*ab::abilityPropFor("sniper_shot"));
  // 0.167 s: after the lock cue at 0, before the shot cue at 0.66 s. The 60 further frames would
  // pass both that cue and the contact if the strike still ran.
  s.frames(10);
  s.strike->removeFromParent();
  s.frames(60);
  EXPECT_TRUE(s.done());
  EXPECT_TRUE(s.contactTimes.empty());
  EXPECT_EQ(s.cues, (std::vector<QString>{"lock"}));
}

// Whoever waits on a strike (the playback, then the turn) runs the battle on: a removal releases
// it, a game being destroyed must not.
TEST(PropStrike, ReleasesItsWaiterOnARemovalButNotWhenDestroyedWithItsGame) {
  enum class End { removedBeforeMount, removedMounted, gameGoneMounted, gameGonePending };
  struct Case {
    const char* name;
    End end;
    bool released;
  };
  for (const Case& c : {Case{"removed before it mounted", End::removedBeforeMount, true},
                        Case{"removed while mounted", End::removedMounted, true},
                        Case{"mounted, game destroyed", End::gameGoneMounted, false},
                        Case{"pending, game destroyed", End::gameGonePending, false}}) {
    SCOPED_TRACE(c.name);
    auto game = std::make_unique<Game>();
    game->resize({1280, 720});
    game->tick(0);
    auto* strike = game->addNew<PropStrikeComponent>(
        *ab::abilityPropFor("broadsword"), std::nullopt, 1, fx::abilityPalette("tech"),
        PropCueCallback{}, std::function<void()>{}, std::nullopt, QPointF(300, 400),
        QPointF(800, 400));
    // Read only this awaiter after the end: game.reset() destroys the strike and leaves its
    // pointer dangling.
    const Completion::Awaiter done = strike->done();
    const bool mounted = c.end == End::removedMounted || c.end == End::gameGoneMounted;
    if (mounted) game->tick(1.0 / 60);
    // An added component stays pending until the game ticks; this guards that the case ends in the
    // state it names.
    ASSERT_EQ(strike->isMounted(), mounted);
    if (c.end == End::removedBeforeMount || c.end == End::removedMounted)
      strike->removeFromParent();
    else
      game.reset();
    EXPECT_EQ(done.await_ready(), c.released);
  }
}

TEST(PropStrike, SniperRowBringsReticleScaledByTheFighterBox) {
  const ActionPtr sniper = BattleAction::getById("sniper_shot");
  // The action is dereferenced below, so a missing id must end the test here.
  ASSERT_TRUE(sniper);
  for (auto [box, scale] : {std::pair<std::optional<double>, double>{100.0, 1.5},
                            std::pair<std::optional<double>, double>{std::nullopt, 3.0}}) {
    Game game;
    game.resize({1280, 720});
    game.tick(0);
    spawnPropStrike(game, *sniper, {800, 400}, {}, {}, {300, 400}, 1, fx::abilityPalette("tech"), 9,
                    *ab::abilityPropFor("sniper_shot"), box);
    game.tick(0);
    auto reticles = game.childrenOfType<SniperReticleFx>();
    ASSERT_EQ(reticles.size(), 1u);
    EXPECT_DOUBLE_EQ(reticles[0]->texel(), scale);
    EXPECT_EQ(game.childrenOfType<SniperRifleFx>().size(), 1u);
    EXPECT_EQ(game.childrenOfType<PropStrikeComponent>().size(), 1u);
  }
}

TEST(ShotStreak, TwoBarsFromTheMuzzleThatFadeAway) {
  Game game;
  game.resize({1280, 720});
  game.tick(0);
  spawnShotStreak(game, {0, 0}, fx::abilityPalette("tech"), 20, {100, 0});
  game.tick(0);
  auto bars = game.childrenOfType<RectangleComponent>();
  ASSERT_EQ(bars.size(), 2u);
  // In priority order: the glow behind, the white core in front.
  EXPECT_EQ(bars[0]->size(), QSizeF(100, 15));
  EXPECT_EQ(bars[0]->priority(), 19);
  EXPECT_EQ(bars[1]->size(), QSizeF(100, 7));
  EXPECT_EQ(bars[1]->paint().color, QColor(Qt::white));
  EXPECT_EQ(bars[1]->absolutePositionOfAnchor(Anchor::centerLeft), QPointF(0, 0));
  // The two bars have different lives: one is gone by 0.17 s, the other by 13 x 0.017 = 0.221 s.
  for (int i = 0; i < 10; ++i) game.tick(0.017);  // 0.17 s
  EXPECT_EQ(game.childrenOfType<RectangleComponent>().size(), 1u);
  for (int i = 0; i < 3; ++i) game.tick(0.017);
  EXPECT_TRUE(game.childrenOfType<RectangleComponent>().empty());
}

}  // namespace
}  // namespace grivvet::game
