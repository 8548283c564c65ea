/*
 * Drives effects on a sprite, and timers on a game, with chosen time steps, then compares the
 * state with values worked out by hand or read from the curve. The fixture's start() hangs an
 * effect on the mounted sprite and spends a zero-length tick on mounting it; run() then feeds
 * equal steps, so the time an effect has seen is known. The game time tests at the end use a bare
 * Game and cover time scale, pausing, repeated periods and a scene that steps its own tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "completion_flag.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/paint_effects.h"
#include "engine/sprite_component.h"
#include "engine/timer_component.h"

using namespace grivvet;

namespace {

// Leaves room for the rounding of summed steps such as 0.05, which have no exact binary form, and
// is still far below the distances checked.
constexpr double kTol = 1e-9;

using grivvet::test::flagWhenDone;

struct EffectFixture : ::testing::Test {
  Game game;
  SpriteComponent* target = nullptr;
  void SetUp() override {
    // The game takes its first tick before the sprite is added, so the second tick can mount the
    // sprite and tests start from a target already in the tree.
    game.tick(0);
    target = game.addNew<SpriteComponent>();
    game.tick(0);  // mounted
  }
  // Adds an effect and runs the step that mounts it (dt 0), so later steps are exact.
  template <class E>
  E* start(std::unique_ptr<E> effect) {
    // Ownership moves into the target here; the plain pointer that comes back lets a test query
    // the effect's own type afterwards.
    E* raw = target->add(std::move(effect));
    game.tick(0);
    return raw;
  }
  void run(double seconds, double dt) {
    // Rounds because the quotient can fall just short: 0.6 / 0.1 gives 5.999..., which truncation
    // would turn into 5 steps. Pass a multiple of dt, since run(0.5, 0.2) would take 3 steps and
    // cover 0.6 s.
    const int n = int(std::lround(seconds / dt));
    for (int i = 0; i < n; ++i) game.tick(dt);
  }
};

using Effects = EffectFixture;

TEST_F(Effects, MoveByFollowsItsCurveAtExactTimes) {
  target->setPosition({10, 20});
  start(MoveEffect::by({100, -40}, EffectTiming::curved(1.0, Curves::easeInOut)));
  run(0.25, 0.05);
  EXPECT_NEAR(target->x(), 10 + 100 * Curves::easeInOut(0.25), kTol);
  EXPECT_NEAR(target->y(), 20 - 40 * Curves::easeInOut(0.25), kTol);
  run(0.75, 0.05);
  EXPECT_NEAR(target->x(), 110, kTol);
  EXPECT_NEAR(target->y(), -20, kTol);
  EXPECT_TRUE(target->childrenOfType<Effect>().empty());  // removed itself
}

TEST_F(Effects, ConcurrentMovesAddUpAndMoveToReadsTheStartAfterItsDelay) {
  target->setPosition({0, 0});
  start(MoveEffect::by({10, 0}, {1.0}));
  // The offset is fixed when the delay runs out: (50, 50) - (5, 0) = (45, 50). It is then added to
  // what the other move still does, so x ends at 55 rather than 50.
  start(MoveEffect::to({50, 50}, EffectTiming{1.0}.delay(0.5)));
  run(0.5, 0.125);  // the first has moved 5; the second starts now, from (5, 0)
  EXPECT_NEAR(target->x(), 5, kTol);
  run(0.5, 0.125);
  // first done (+5 more); second half way from (5,0) to (50,50) -> +22.5, +25
  EXPECT_NEAR(target->x(), 10 + 22.5, kTol);
  EXPECT_NEAR(target->y(), 25, kTol);
  run(0.5, 0.125);
  EXPECT_NEAR(target->x(), 55, kTol);  // 10 from the first + 45 from the second
  EXPECT_NEAR(target->y(), 50, kTol);
}

TEST_F(Effects, AlternatingRepeatedEffectReturnsAndCountsCycles) {
  // A tremble: 3 cycles of +4 and back, 0.1 s each way.
  target->setPosition({0, 0});
  auto* e = start(MoveEffect::by({4, 0}, EffectTiming{0.1}.alternating(3)));
  // Three cycles of two 0.1 s legs each.
  EXPECT_NEAR(e->timing().totalDuration(), 0.6, kTol);
  game.tick(0.1);
  EXPECT_NEAR(target->x(), 4, kTol);
  game.tick(0.05);
  EXPECT_NEAR(target->x(), 2, kTol);
  // The cycles end at 0.2 and 0.4 s, so 0.5 s is 0.1 s into the third one, the far end of its
  // outward leg.
  game.tick(0.35);  // crosses two cycle ends in one step: 0.5 s total
  EXPECT_NEAR(target->x(), 4, kTol);
  EXPECT_FALSE(e->isFinished());
  game.tick(0.1);
  EXPECT_NEAR(target->x(), 0, kTol);
  EXPECT_TRUE(e->isFinished());
}

TEST_F(Effects, ScaleRotateAndOpacity) {
  target->setScale(QPointF(-2, 2));  // mirrored
  // Scaling "by" multiplies each axis: -2 * 1.5 = -3 and 2 * 0.5 = 1, so the sign that mirrors the
  // sprite survives.
  start(ScaleEffect::by({1.5, 0.5}, {0.5}));
  start(RotateEffect::by(std::numbers::pi, {1.0}));
  start(OpacityEffect::fadeOut({0.25}));
  // At 0.5 s the scale has just ended, the rotation is half way, and the fade, over since 0.25 s,
  // must hold its end value.
  run(0.5, 0.125);
  EXPECT_NEAR(target->scale().x(), -3, kTol);  // mirroring kept
  EXPECT_NEAR(target->scale().y(), 1, kTol);
  EXPECT_NEAR(target->angle(), std::numbers::pi / 2, kTol);
  EXPECT_NEAR(target->paint().opacity, 0, kTol);
  run(0.5, 0.125);
  EXPECT_NEAR(target->angle(), std::numbers::pi, kTol);
  start(ScaleEffect::to({1, 1}, {0.5}));
  run(0.5, 0.25);
  EXPECT_NEAR(target->scale().x(), 1, kTol);
}

TEST_F(Effects, OvershootingCurvesAreSampledNotClamped) {
  target->setPosition({0, 0});
  start(MoveEffect::by({100, 0}, EffectTiming::curved(1.0, Curves::easeOutBack)));
  run(0.6, 0.1);
  // The expected value comes from the curve itself. Clamping progress to 1 would stop the sprite
  // at 100 and lose the overshoot.
  const double expected = 100 * Curves::easeOutBack(0.6);
  EXPECT_GT(expected, 100);  // past the end at this point of the curve
  EXPECT_NEAR(target->x(), expected, 1e-6);
  run(0.4, 0.1);
  EXPECT_NEAR(target->x(), 100, 1e-6);
}

TEST_F(Effects, SequenceCarriesLeftoverTimeAndCompletes) {
  target->setPosition({0, 0});
  int completed = 0;
  auto seq = SequenceEffect::of(MoveEffect::by({10, 0}, {0.3}), MoveEffect::wait(0.2),
                                MoveEffect::by({0, 10}, {0.5}));
  seq->onComplete = [&] { ++completed; };
  auto* s = start(std::move(seq));
  game.tick(0.4);  // 0.3 of the first step, 0.1 of the wait
  EXPECT_NEAR(target->x(), 10, kTol);
  EXPECT_EQ(s->currentStep(), 1u);
  // The steps end at 0.3, 0.5 and 1.0 s. This tick reaches 0.75 s, half way through the last step,
  // so y is 5; dropping the leftover at a step's end would leave it short.
  game.tick(0.35);  // 0.1 of the wait left, then 0.25 of the last step
  EXPECT_NEAR(target->y(), 5, kTol);
  game.tick(0.25);
  EXPECT_NEAR(target->y(), 10, kTol);
  EXPECT_EQ(completed, 1);
  // One more tick after the end shows that the callback does not run again.
  game.tick(0.1);
  EXPECT_EQ(completed, 1);
}

TEST_F(Effects, AwaitableCompletionResolvesOnFinishAndOnEarlyRemoval) {
  auto* a = start(MoveEffect::by({1, 0}, {0.2}));
  auto* b = start(MoveEffect::by({0, 1}, {10.0}));
  bool aDone = false, bDone = false;
  auto waitA = flagWhenDone(a->completed(), &aDone);
  auto waitB = flagWhenDone(b->completed(), &bDone);
  game.tick(0.1);
  EXPECT_FALSE(aDone);
  game.tick(0.1);
  EXPECT_TRUE(aDone);
  // The second move still has most of its 10 s to go. Its completion must resolve on removal too,
  // with no further tick, or a coroutine awaiting it would never resume.
  target->removeChildrenOfType<MoveEffect>();  // removing all move effects of the target
  EXPECT_TRUE(bDone);
  EXPECT_TRUE(target->childrenOfType<Effect>().empty());
}

TEST_F(Effects, RemoveEffectRemovesItsTargetAfterTheDelay) {
  // A Ref turns false once its component is gone, so it can be tested after the removal, when the
  // plain target pointer must not be used.
  Component::Ref<SpriteComponent> ref = target;
  start(std::make_unique<RemoveEffect>(0.5));
  game.tick(0.25);
  EXPECT_TRUE(ref);
  game.tick(0.25);
  EXPECT_FALSE(ref);
}

TEST_F(Effects, ColorTintRunsToPeakAndBackThenRestoresThePreviousFilter) {
  const ColorFilter previous = ColorFilter::mode(QColor(0, 0, 255, 40), BlendMode::Modulate);
  target->paint().colorFilter = previous;
  auto* tint = start(
      std::make_unique<ColorEffect>(QColor(255, 0, 0), 0.8, EffectTiming{0.1}.alternating(2)));
  // Half of a 0.1 s leg gives half the peak, 0.8 / 2 = 0.4. The blend mode tells the tint's filter
  // from the Modulate one set before it.
  game.tick(0.05);
  ASSERT_TRUE(target->paint().colorFilter);
  EXPECT_EQ(target->paint().colorFilter->blendMode(), BlendMode::SrcATop);
  EXPECT_NEAR(tint->currentOpacity(), 0.4, kTol);
  game.tick(0.05);
  EXPECT_NEAR(tint->currentOpacity(), 0.8, kTol);
  EXPECT_EQ(target->paint().colorFilter->color().red(), 255);
  // Brings the total to 0.4 s, the end of two 0.2 s cycles.
  game.tick(0.3);
  EXPECT_TRUE(tint->isFinished());
  EXPECT_EQ(target->paint().colorFilter, previous);
}

TEST_F(Effects, OverlappingTintsRestoreTheFilterFromBeforeBoth) {
  target->paint().colorFilter.reset();
  start(std::make_unique<ColorEffect>(QColor(255, 0, 0), 0.8, EffectTiming{0.1}.alternating()));
  game.tick(0.05);
  // The sprite already wears the red filter when this tint starts. Taking that one as the filter
  // to restore would bring red back at the end.
  start(std::make_unique<ColorEffect>(QColor(0, 0, 255), 0.8, EffectTiming{0.2}.alternating()));
  game.tick(0.15);  // the first is over
  ASSERT_TRUE(target->paint().colorFilter);
  EXPECT_EQ(target->paint().colorFilter->color().blue(), 255);
  game.tick(0.3);
  EXPECT_FALSE(target->paint().colorFilter);  // no red left behind
}

TEST_F(Effects, ColorTintCanStayAfterFinishingAndResetRestores) {
  target->paint().colorFilter.reset();
  auto tint = std::make_unique<ColorEffect>(QColor(255, 255, 255), 1.0, EffectTiming{0.2}, true);
  // Keeps the finished effect in the tree, so that t is still there for the reset() below.
  tint->removeOnFinish = false;
  auto* t = start(std::move(tint));
  game.tick(0.2);
  ASSERT_TRUE(target->paint().colorFilter);
  // QColor stores alpha as an integer, hence the wider tolerance.
  EXPECT_NEAR(target->paint().colorFilter->color().alphaF(), 1.0, 1e-3);
  t->reset();
  EXPECT_FALSE(target->paint().colorFilter);
}

TEST_F(Effects, EffectOnTheWrongKindOfParentRemovesItself) {
  auto* plain = game.addNew<Component>();
  game.tick(0);
  // A bare Component has no position to move, so the effect must leave in the step that mounts it
  // instead of idling for its full second.
  plain->add(MoveEffect::by({1, 1}, {1.0}));
  game.tick(0);
  EXPECT_TRUE(plain->children().empty());
}

// --- Timers and game time ------------------------------------------------------------------

TEST(GameTime, TimersStretchWithTimeScaleAndStopWhilePaused) {
  Game game;
  game.tick(0);
  int fired = 0;
  Component::Ref<TimerComponent> timer = game.addNew<TimerComponent>(1.0, [&] { ++fired; });
  game.tick(0);
  game.setTimeScale(0.5);
  for (int i = 0; i < 3; ++i) game.tick(0.5);  // 0.75 s of game time
  EXPECT_EQ(fired, 0);
  game.pauseEngine();
  // Only game time stands still: realDt() still reports the whole step while elapsed() stays at
  // 0.75. Had the 10 s counted, the timer would have fired.
  game.tick(10.0);
  EXPECT_EQ(fired, 0);
  EXPECT_NEAR(game.elapsed(), 0.75, kTol);
  EXPECT_NEAR(game.realDt(), 10.0, kTol);
  game.resumeEngine();
  // The time scale outlasts the pause, so this adds 0.25 s and reaches the timer's 1.0 s.
  game.tick(0.5);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer);  // one-shot timers remove themselves
}

TEST(GameTime, RepeatingTimerFiresOncePerPeriodWithDecimalSteps) {
  Game game;
  game.tick(0);
  int fired = 0;
  game.addNew<TimerComponent>(
      0.3, [&] { ++fired; }, Repeat::Yes);
  game.tick(0);
  for (int i = 0; i < 9; ++i) game.tick(0.1);  // 0.1 * 9 sums to 0.8999..., still three periods
  EXPECT_EQ(fired, 3);
  // From 0.9 s to 1.55 s, past the period ends at 1.2 and 1.5 s.
  game.tick(0.65);  // two periods in one step fire twice
  EXPECT_EQ(fired, 5);
}

TEST(GameTime, SceneCanSubStepTheTree) {
  struct SubStepping : Game {
    int steps = 0;
    // Advances the tree in four equal parts for each tick, so components see dt / 4 at a time.
    void update(double dt) override {
      for (int i = 0; i < 4; ++i) {
        ++steps;
        advanceTree(dt / 4);
      }
    }
  };
  SubStepping game;
  game.tick(0);
  auto* sprite = game.addNew<SpriteComponent>();
  sprite->add(MoveEffect::by({8, 0}, {1.0}));
  game.tick(0);  // sprite and effect mount
  // The zero-length ticks above went through update() as well and were counted.
  game.steps = 0;
  game.tick(1.0);
  EXPECT_EQ(game.steps, 4);
  EXPECT_NEAR(sprite->x(), 8, kTol);
}

}  // namespace
