/*
 * These tests pin down which clock a delay runs on and what becomes of a coroutine waiting on it.
 * A delay on the game scene advances with the game's ticks and so follows its time scale and
 * pauses; with a plain component or no target it uses wall timers, which the tests replace with a
 * fake clock. Completion resumes the waiter once. If the scene is destroyed first, waiting code is
 * never resumed.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "battle_game.h"
#include "core/wall_timers.h"
#include "engine/component.h"
#include "fx/impacts/fx_delay.h"

using namespace grivvet;
using namespace grivvet::fx;
using grivvet::game::BattleGame;

namespace {

struct Scene {
  std::unique_ptr<BattleGame> game = std::make_unique<BattleGame>();
  Scene() { game->tick(0); }
  // Returns how many frames it took. The limit keeps a delay that never ends from hanging the
  // test; the caller's check on the count then fails.
  int framesUntil(const bool& flag, int limit = 2000) {
    int n = 0;
    while (!flag && n < limit) {
      game->tick(1.0 / 60);
      ++n;
    }
    return n;
  }
};

FxScript waitThenSet(const Component* target, double seconds, bool& done,
                     WallTimers* wall = nullptr) {
  co_await fxDelay(target, seconds, wall);
  done = true;
}

// Counts live instances: a script's locals must be released when its scene goes first.
struct Guard {
  int* live;
  explicit Guard(int* l) : live(l) { ++*live; }
  ~Guard() { --*live; }
};

FxScript guardedWait(const Component* target, int* live, bool* resumed) {
  // Lives in the coroutine frame, so the count drops only when that frame is destroyed.
  Guard guard(live);
  co_await fxDelay(target, 1.0);
  *resumed = true;
}

QCoro::Task<> taskWait(const Component* target, bool* resumed) {
  co_await fxDelay(target, 1.0);
  *resumed = true;
}

}  // namespace

TEST(FxDelay, SceneTargetWaitsInGameTime) {
  Scene s;
  bool done = false;
  waitThenSet(s.game.get(), 0.5, done);
  // Set after the wait has begun, so a running delay must pick up the new scale: 0.5 s at half
  // speed takes 60 frames.
  s.game->setTimeScale(0.5);
  EXPECT_NEAR(s.framesUntil(done), 60, 2);  // 0.5 s of game time is 1 s of frames

  Scene paused;
  bool held = false;
  waitThenSet(paused.game.get(), 0.1, held);
  paused.game->pauseGame();
  // Two seconds of paused ticks against a delay of 0.1 s; once resumed, six frames should do, and
  // eight are allowed.
  for (int i = 0; i < 120; ++i) paused.game->tick(1.0 / 60);
  EXPECT_FALSE(held);
  paused.game->resumeGame();
  EXPECT_LE(paused.framesUntil(held), 8);
}

TEST(FxDelay, ZeroOrNegativeGameDelayRunsAtTheNextUpdate) {
  for (double seconds : {0.0, -1.0}) {
    Scene s;
    bool done = false;
    waitThenSet(s.game.get(), seconds, done);
    // Even a delay of zero suspends first, so the caller never sees the script finish inside the
    // starting call.
    EXPECT_FALSE(done) << seconds;
    s.game->tick(1.0 / 60);
    EXPECT_TRUE(done) << seconds;
  }
}

TEST(FxDelay, OtherTargetsWaitOnTheWallClockUnaffectedByHitStop) {
  Scene s;
  s.game->setTimeScale(0.1);
  Component plain;
  for (const Component* target :
       {static_cast<const Component*>(&plain), static_cast<const Component*>(nullptr)}) {
    FakeWallTimers wall;
    bool done = false;
    waitThenSet(target, 0.25, done, &wall);
    // A whole second of ticks must not count towards this delay; only the fake clock moves it, to
    // 249 ms and then to 250 ms.
    s.game->tick(1.0);
    wall.advance(std::chrono::milliseconds(249));
    EXPECT_FALSE(done);
    wall.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(done);
  }
}

TEST(FxDelay, WallMillisRoundHalfAwayFromZero) {
  const struct {
    double seconds;
    std::int64_t ms;
  } cases[] = {{0.0004, 0}, {0.0015, 2}, {0.5, 500}, {0, 0}, {-0.3, 0}, {1.9994, 1999}};
  for (const auto& c : cases) EXPECT_EQ(fxDelayWallMillis(c.seconds), c.ms) << c.seconds;
}

TEST(FxDelay, CompletingTwiceChangesNothing) {
  FxDelay::Completer complete;
  FxDelay delay = FxDelay::manual(complete);
  int resumes = 0;
  // The lambda captures nothing and takes its state as parameters, which are kept in the coroutine
  // frame; the closure itself is a temporary that dies when this statement ends.
  [](FxDelay d, int& n) -> FxScript {
    co_await d;
    ++n;
  }(delay, resumes);
  complete();
  complete();
  EXPECT_TRUE(delay.isDone());
  EXPECT_EQ(resumes, 1);
}

TEST(FxDelay, SceneGoingFirstEndsWaitingScriptsWithoutResuming) {
  int live = 0;
  bool scriptResumed = false, taskResumed = false;
  // Declared outside the scene's block, so the task is still owned when the scene goes and can be
  // seen not to resume.
  std::optional<QCoro::Task<>> task;
  {
    Scene s;
    guardedWait(s.game.get(), &live, &scriptResumed);
    task.emplace(taskWait(s.game.get(), &taskResumed));
    // Half of the 1 s delay, so both coroutines are suspended when the scene is destroyed.
    s.game->tick(0.5);
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);  // the script's frame went with the scene
  EXPECT_FALSE(scriptResumed);
  EXPECT_FALSE(taskResumed);
}
