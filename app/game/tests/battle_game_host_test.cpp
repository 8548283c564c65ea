/*
 * Feeds a battle scene exact frame times by hand, so that game time can be compared with counted
 * real frames. Most tests build a scene, whose first tick of zero loads and mounts it, then tick
 * on and look at delayed callbacks, camera shake, tree lookups or painted pixels. The frame time
 * is scaled by the time scale and the turn's speed multiplier before the delays count it. The
 * static step and speed rules are checked without a scene.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <qcoro/qcorotask.h>

#include "battle_game.h"
#include "engine/sprite_component.h"
#include "fx/fx_host.h"
#include "log/diagnostic_log.h"

using namespace grivvet;
using grivvet::game::BattleGame;

namespace {

// A scene driven frame by frame with an exact real dt.
struct Scene {
  std::unique_ptr<BattleGame> game = std::make_unique<BattleGame>();
  Scene() { game->tick(0); }  // first frame: load and mount
  void frames(double dt, int count) {
    for (int i = 0; i < count; ++i) game->tick(dt);
  }
  // Real seconds until flag turns true, stepping 1/60 s.
  double secondsUntil(const bool& flag, int limit = 10000) {
    // The flag is read afresh each pass, as a callback sets it during a tick. One that never turns
    // true ends the loop at the limit, 10000 / 60 or about 167 seconds, so the caller's comparison
    // fails instead of hanging.
    int n = 0;
    while (!flag && n < limit) {
      game->tick(1.0 / 60);
      ++n;
    }
    return n / 60.0;
  }
};

}  // namespace

TEST(BattleGameHost, SubStepsSplitTheScaledFrame) {
  EXPECT_EQ(BattleGame::subStepsFor(1.0 / 30), 2);
  EXPECT_EQ(BattleGame::subStepsFor(1.0 / 240), 1);
  EXPECT_EQ(BattleGame::subStepsFor(0.3 / 60), 1);
  EXPECT_EQ(BattleGame::subStepsFor(0), 1);

  Scene s;
  std::vector<double> steps;
  s.game->onSubStep = [&](double sub) { steps.push_back(sub); };
  s.game->tick(1.0 / 30);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_NEAR(steps[0], 1.0 / 60, 1e-12);
  steps.clear();
  s.game->setTimeScale(0.3);
  s.game->tick(1.0 / 60);
  ASSERT_EQ(steps.size(), 1u);
  // The step is cut from scaled time: 0.3 / 60 = 0.005, short enough for one step.
  EXPECT_NEAR(steps[0], 0.005, 1e-12);
}

TEST(BattleGameHost, SpeedMultiplierByTurn) {
  // Both ends of each speed band, so a threshold moved by one turn fails.
  const std::pair<int, double> table[] = {{1, 1},    {2, 1},     {3, 1.25},  {5, 1.25}, {6, 1.5},
                                          {13, 1.5}, {14, 1.75}, {18, 1.75}, {19, 2},   {99, 2}};
  for (auto [turn, mult] : table)
    EXPECT_EQ(BattleGame::speedMultiplierForTurn(turn), mult) << "turn " << turn;
  BattleGame g;
  EXPECT_EQ(g.speedMultiplier(), 1.0);
  g.setPlaybackTurn(19);
  EXPECT_EQ(g.speedMultiplier(), 2.0);
  // A knockout overrides the turn: 19 alone would still give 2.
  g.setKnockedOut(true);
  EXPECT_EQ(g.speedMultiplier(), 1.0);
}

TEST(BattleGameHost, ZeroDelayRunsOnTheNextTreeUpdateNotAtOnce) {
  Scene s;
  bool ran = false;
  s.game->addGameDelayed(0, [&] { ran = true; });
  EXPECT_FALSE(ran);
  s.game->tick(1.0 / 60);
  EXPECT_TRUE(ran);
}

TEST(BattleGameHost, DelaysRunInGameTime) {
  {
    Scene s;
    s.game->setTimeScale(0.3);
    bool ran = false;
    s.game->addGameDelayed(1.0, [&] { ran = true; });
    // One game second at scale 0.3 takes 1 / 0.3, about 3.33 real seconds or 200 frames, with two
    // frames of leeway.
    EXPECT_NEAR(s.secondsUntil(ran), 1.0 / 0.3, 2.0 / 60);
  }
  {
    Scene s;
    s.game->setPlaybackTurn(19);  // multiplier 2
    bool ran = false;
    s.game->addGameDelayed(1.0, [&] { ran = true; });
    EXPECT_NEAR(s.secondsUntil(ran), 0.5, 2.0 / 60);
  }
}

TEST(BattleGameHost, PauseHoldsDelays) {
  Scene s;
  bool ran = false;
  s.game->addGameDelayed(1.0, [&] { ran = true; });
  // Uses up half of the one-second delay, leaving the 0.5 seconds expected after the resume.
  s.frames(1.0 / 60, 30);
  // The log is shared by the process, and the checks below read its entries by index.
  DiagnosticLog::instance().clear();
  s.game->pauseGame();
  s.frames(1.0 / 60, 600);  // ten seconds
  EXPECT_FALSE(ran);
  s.game->resumeGame();
  const auto log = DiagnosticLog::instance().entries();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].source, "BattleGame");
  EXPECT_EQ(log[0].message, "pauseGame() called. Pausing engine.");
  EXPECT_EQ(log[1].message, "resumeGame() called. Resuming engine.");
  EXPECT_NEAR(s.secondsUntil(ran), 0.5, 2.0 / 60);
}

TEST(BattleGameHost, RemovedSceneRunsNoPendingCallbacks) {
  // Declared outside the scene's scope, so it can still be read after the scene is destroyed.
  bool ran = false;
  {
    Scene s;
    s.game->addGameDelayed(0.1, [&] { ran = true; });
    s.game->tick(1.0 / 60);
  }
  EXPECT_FALSE(ran);
}

namespace {
QCoro::Task<> awaitDelay(BattleGame& g, bool& done) {
  co_await g.gameDelay(0.5);
  done = true;
}
}  // namespace

TEST(BattleGameHost, GameDelayCompletesAfterGameTime) {
  Scene s;
  bool done = false;
  // The coroutine runs up to its first wait at this call, so the delay is counted from here. It
  // holds references to the game and the flag, which must outlive it.
  auto task = awaitDelay(*s.game, done);
  EXPECT_NEAR(s.secondsUntil(done), 0.5, 2.0 / 60);
}

TEST(BattleGameHost, ShakeLimitsAndDecay) {
  BattleGame g;
  g.shakeCamera(10);
  EXPECT_EQ(g.shakeAmount(), 5);
  // Neither a negative nor a weaker request lowers a shake under way.
  g.shakeCamera(-1);
  EXPECT_EQ(g.shakeAmount(), 5);
  g.shakeCamera(1);
  EXPECT_EQ(g.shakeAmount(), 5);

  Scene s;
  s.game->_triggerCameraShake(3);
  EXPECT_EQ(s.game->shakeAmount(), 2);
  s.frames(1.0 / 60, 23);
  EXPECT_GT(s.game->shakeAmount(), 0);
  s.frames(1.0 / 60, 1);  // 24 frames = 0.4 s
  EXPECT_NEAR(s.game->shakeAmount(), 0, 1e-9);
  EXPECT_EQ(s.game->shakeOffset(), QPointF(0, 0));
}

TEST(BattleGameHost, HostIsFoundThroughTheTree) {
  Scene s;
  auto* child = s.game->addNew<PositionComponent>();
  s.game->tick(1.0 / 60);
  EXPECT_EQ(fx::fxHostOf(child), static_cast<fx::FxHost*>(s.game.get()));
  EXPECT_FALSE(fx::fxHostOf(child)->sandbox());

  // A plain game is no effect host, so the lookup has to end in null.
  Game plain;
  auto* other = plain.addNew<PositionComponent>();
  plain.tick(0);
  plain.tick(0);
  EXPECT_EQ(fx::fxHostOf(other), nullptr);
}

TEST(BattleGameHost, StageTransformAndScreenSpace) {
  struct ScreenBox : RectangleComponent, ScreenSpaceFx {
    using RectangleComponent::RectangleComponent;
  };
  Scene s;
  s.game->resize(QSizeF(40, 20));
  s.game->addNew<RectangleComponent>(QPointF(0, 0), QSizeF(2, 2), QColor(Qt::red));
  s.game->addNew<ScreenBox>(QPointF(0, 10), QSizeF(2, 2), QColor(Qt::blue));
  s.game->tick(1.0 / 60);
  s.game->stageOffset().set(10, 0);
  s.game->setStageZoom(2);
  QImage img(40, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    s.game->paint(p);
  }
  // The offset is not zoomed: the red box spans 10 + 0 * 2 to 10 + 2 * 2, so x 10 to 14 and y 0 to
  // 4.
  EXPECT_EQ(img.pixelColor(11, 1), QColor(Qt::red));  // zoomed and moved
  EXPECT_EQ(img.pixelColor(13, 3), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(1, 1).alpha(), 0);
  // Under the stage transform this box would start at y 20, below the image.
  EXPECT_EQ(img.pixelColor(1, 11), QColor(Qt::blue));  // screen space escapes the stage
}
