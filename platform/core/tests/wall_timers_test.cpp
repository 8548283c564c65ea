/*
 * Exercises timers on two time sources: a fake one that moves only when a test advances it, so
 * order and due times can be checked exactly, and a Qt one that needs a running event loop.
 * Callbacks and coroutines append letters to a shared string, and each test compares that string
 * with the expected order. Delays are awaited from two coroutine types, a bare one that a test can
 * destroy while suspended and a QCoro task.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <string>

#include "core/wall_timers.h"

#include <qcoro/qcorotask.h>

using namespace grivvet;
using namespace std::chrono_literals;

namespace {

// A fire-and-forget coroutine, enough to drive an awaiter.
struct Detached {
  struct promise_type {
    Detached get_return_object() {
      return {std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    // The body runs inside the call itself up to its first co_await, so "a" is logged before any
    // time passes.
    std::suspend_never initial_suspend() noexcept { return {}; }
    // Staying suspended at the end keeps the frame, and so the handle, valid until destroy() is
    // called.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  std::coroutine_handle<promise_type> handle;
};

// Both references are kept in the coroutine frame, so the timers and the log must outlive it.
Detached waitThenLog(WallTimers& timers, std::string& log) {
  log += "a";
  co_await timers.delay(1500ms);
  log += "b";
  co_await timers.delay(900ms);
  log += "c";
}

QCoro::Task<int> qcoroWait(WallTimers& timers, std::string& log) {
  log += "a";
  co_await timers.delay(25ms);
  log += "b";
  co_return 7;
}

}  // namespace

TEST(FakeWallTimers, FiresInDueOrderAtTheirDueTime) {
  FakeWallTimers timers;
  std::string log;
  std::vector<std::int64_t> at;
  timers.start(30ms, [&] {
    log += "3";
    at.push_back(timers.nowMicros());
  });
  timers.start(10ms, [&] {
    log += "1";
    at.push_back(timers.nowMicros());
    // Started from inside a callback while the clock reads 10 ms, so it must still fire within the
    // same advance, ahead of the 30 ms timers.
    timers.start(5ms, [&] {
      log += "2";
      at.push_back(timers.nowMicros());
    });  // due at 15
  });
  const auto cancelled = timers.start(20ms, [&] { log += "x"; });
  timers.start(30ms, [&] { log += "4"; });  // same due time: after the earlier start
  timers.cancel(cancelled);
  EXPECT_FALSE(timers.isPending(cancelled));

  timers.advance(9ms);
  EXPECT_EQ(log, "");
  timers.advance(21ms);
  EXPECT_EQ(log, "1234");
  // Only three entries, as the callback that logs "4" records no time.
  EXPECT_EQ(at, (std::vector<std::int64_t>{10000, 15000, 30000}));
  EXPECT_EQ(timers.nowMicros(), 30000);
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(FakeWallTimers, AwaitableDelayResumesAndCancelsWithItsCoroutine) {
  FakeWallTimers timers;
  std::string log;
  auto task = waitThenLog(timers, log);
  EXPECT_EQ(log, "a");
  timers.advance(1499ms);
  EXPECT_EQ(log, "a");
  timers.advance(1ms);
  EXPECT_EQ(log, "ab");
  EXPECT_EQ(timers.pendingCount(), 1);
  // Destroying the suspended coroutine cancels its timer.
  task.handle.destroy();
  EXPECT_EQ(timers.pendingCount(), 0);
  timers.advance(10s);
  EXPECT_EQ(log, "ab");
}

// The app's tasks are QCoro tasks, whose promise moves the awaiter into the frame.
TEST(FakeWallTimers, AwaitableDelayInsideAQCoroTask) {
  FakeWallTimers timers;
  std::string log;
  auto task = qcoroWait(timers, log);
  EXPECT_EQ(log, "a");
  timers.advance(24ms);
  EXPECT_FALSE(task.isReady());
  timers.advance(1ms);
  EXPECT_EQ(log, "ab");
  EXPECT_TRUE(task.isReady());
}

TEST(Stopwatch, MeasuresOnItsTimeSource) {
  FakeWallTimers timers;
  timers.advance(5ms);
  Stopwatch watch(&timers);
  // The clock already stood at 5000 when the watch was made, so 1234 shows that it counts from its
  // own start.
  timers.advance(std::chrono::microseconds(1234));
  EXPECT_EQ(watch.elapsedMicros(), 1234);
  watch.restart();
  EXPECT_EQ(watch.elapsedMicros(), 0);
}

TEST(QtWallTimers, FiresOnTheEventLoopAndCancels) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  QtWallTimers timers;
  std::string log;
  const auto dropped = timers.start(1ms, [&] { log += "x"; });
  timers.start(0ms, [&] { log += "a"; });
  timers.cancel(dropped);
  QEventLoop loop;
  timers.start(5ms, [&] {
    log += "b";
    loop.quit();
  });
  // If the 5 ms timer never fired, this ends the loop and the log check fails instead of the test
  // hanging.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // guard only
  loop.exec();
  EXPECT_EQ(log, "ab");
  EXPECT_FALSE(timers.isPending(dropped));
}
