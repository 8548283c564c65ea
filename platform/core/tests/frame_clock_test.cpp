/*
 * Checks how FrameClock drives FrameTickers: who runs in a frame, when another frame is requested
 * and when post-frame callbacks fire. Frames are stepped by hand with tick, or with beginFrame and
 * endFrame where something must happen in between, so the expected times and counts are exact.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/frame_clock.h"

using namespace grivvet;

TEST(FrameClock, TickersRunWithEachFramesDtOnlyWhileActive) {
  FrameClock clock;
  std::vector<double> seen;
  FrameTicker ticker(clock, [&](double dt) { seen.push_back(dt); });
  clock.tick(0.5);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(clock.needsFrame());

  ticker.start();
  EXPECT_TRUE(clock.needsFrame());
  clock.tick(0.25);
  clock.tick(0.125);
  EXPECT_EQ(seen, (std::vector<double>{0.25, 0.125}));
  EXPECT_DOUBLE_EQ(ticker.elapsed(), 0.375);
  // The clock also counted the first frame, when no ticker was active: 0.5 + 0.25 + 0.125 = 0.875,
  // over three frames.
  EXPECT_DOUBLE_EQ(clock.now(), 0.875);
  EXPECT_EQ(clock.frameNumber(), 3u);

  ticker.stop();
  clock.tick(1);
  EXPECT_EQ(seen.size(), 2u);
  ticker.start();  // restarts elapsed
  clock.tick(0.5);
  EXPECT_DOUBLE_EQ(ticker.elapsed(), 0.5);
}

TEST(FrameClock, TickerStartedDuringAFrameFirstRunsInTheNext) {
  FrameClock clock;
  int lateRuns = 0;
  // Declared before early so that early's callback can capture it.
  FrameTicker late(clock, [&](double) { ++lateRuns; });
  FrameTicker early(clock, [&](double) { late.start(); });
  early.start();
  clock.tick(0.1);
  EXPECT_EQ(lateRuns, 0);
  clock.tick(0.1);
  EXPECT_EQ(lateRuns, 1);
}

TEST(FrameClock, TickerMayDestroyItselfOrAnotherDuringAFrame) {
  FrameClock clock;
  std::unique_ptr<FrameTicker> a, b;
  int aRuns = 0, bRuns = 0;
  a = std::make_unique<FrameTicker>(clock, [&](double) {
    ++aRuns;
    a.reset();
    b.reset();  // b comes later in this frame: it must not run
  });
  b = std::make_unique<FrameTicker>(clock, [&](double) { ++bRuns; });
  a->start();
  b->start();
  clock.tick(0.1);
  // The second frame shows that neither destroyed ticker is still called.
  clock.tick(0.1);
  EXPECT_EQ(aRuns, 1);
  EXPECT_EQ(bRuns, 0);
  EXPECT_FALSE(clock.needsFrame());
}

// There is no expectation here: the test passes if stop and start return normally once the clock
// is gone.
TEST(FrameClock, TickerOutlivingItsClockIsHarmless) {
  auto clock = std::make_unique<FrameClock>();
  FrameTicker t(*clock, [](double) {});
  t.start();
  clock.reset();
  t.stop();
  t.start();
}

TEST(FrameClock, FrameNeededIsSignalledOnceUntilTheFrameRuns) {
  FrameClock clock;
  int signals = 0;
  clock.onFrameNeeded = [&] { ++signals; };
  FrameTicker t(clock, [](double) {});
  clock.requestFrame();
  clock.requestFrame();
  t.start();
  // Two requests and a ticker start all come before the first frame, so they share one signal.
  EXPECT_EQ(signals, 1);
  clock.tick(0.016);  // the ticker still runs: the end of the frame asks again
  EXPECT_EQ(signals, 2);
  t.stop();
  // This runs the frame asked for by the second signal; with the ticker stopped, its end asks for
  // no more.
  clock.tick(0.016);
  EXPECT_EQ(signals, 2);
  EXPECT_FALSE(clock.needsFrame());
}

TEST(FrameClock, PostFrameCallbacksRunOnceAfterTheFrame) {
  FrameClock clock;
  std::vector<int> order;
  FrameTicker t(clock, [&](double) { order.push_back(1); });
  t.start();
  clock.schedulePostFrame([&] {
    order.push_back(2);
    clock.schedulePostFrame([&] { order.push_back(3); });  // runs after the next frame
  });
  clock.beginFrame(0.1);
  order.push_back(0);  // rendering happens here
  clock.endFrame();
  EXPECT_EQ(order, (std::vector<int>{1, 0, 2}));
  t.stop();
  // No ticker is active now, so the waiting callback alone keeps the clock asking for a frame.
  EXPECT_TRUE(clock.needsFrame());
  clock.tick(0.1);
  EXPECT_EQ(order, (std::vector<int>{1, 0, 2, 3}));
}
