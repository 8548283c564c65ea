#pragma once
// Wall-clock one-shot timers behind an interface: QtWallTimers (QTimer) in the product,
// FakeWallTimers in tests, advanced by hand. Game-time delays do not belong here: they stretch
// with the game's time scale and stop with its pause (see the engine's timer components).
//
// All timers fire on the thread that owns the object (the UI thread).

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace grivvet {

class WallTimers {
 public:
  using TimerId = std::uint64_t;  // 0 is never a valid id

  virtual ~WallTimers() = default;

  // Calls fn once, `delay` from now (a negative delay counts as 0). Returns an id for cancel.
  virtual TimerId start(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // Stops a pending timer; unknown or already fired ids are ignored.
  virtual void cancel(TimerId id) = 0;
  virtual bool isPending(TimerId id) const = 0;
  // A monotonic time in microseconds (arbitrary origin).
  virtual std::int64_t nowMicros() const = 0;

  // Awaitable delay for coroutines: `co_await timers.delay(900ms);`. Destroying the suspended
  // coroutine cancels the timer, so it never resumes a dead frame. The timers object must
  // outlive the coroutines waiting on it.
  class DelayAwaiter;
  DelayAwaiter delay(std::chrono::milliseconds delay);

  // The process-wide QtWallTimers (created on first use, on the calling thread; never
  // destroyed).
  static WallTimers& system();
};

class WallTimers::DelayAwaiter {
 public:
  DelayAwaiter(WallTimers& timers, std::chrono::milliseconds delay)
      : timers_(timers), delay_(delay) {}
  // Movable only before it suspends (QCoro moves awaitables into the coroutine frame); the
  // pending timer refers to this object's address.
  DelayAwaiter(DelayAwaiter&& other) noexcept
      : timers_(other.timers_), delay_(other.delay_), id_(std::exchange(other.id_, 0)) {}
  DelayAwaiter(const DelayAwaiter&) = delete;
  DelayAwaiter& operator=(const DelayAwaiter&) = delete;
  DelayAwaiter& operator=(DelayAwaiter&&) = delete;
  ~DelayAwaiter() {
    if (id_ != 0) timers_.cancel(id_);
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    id_ = timers_.start(delay_, [this, handle] {
      id_ = 0;
      handle.resume();
    });
  }
  void await_resume() const noexcept {}

 private:
  WallTimers& timers_;
  std::chrono::milliseconds delay_;
  TimerId id_ = 0;
};

inline WallTimers::DelayAwaiter WallTimers::delay(std::chrono::milliseconds delay) {
  return DelayAwaiter(*this, delay);
}

// QTimer-backed timers: each start() is a single-shot QTimer owned by this object; destroying it
// cancels everything still pending.
class QtWallTimers : public WallTimers {
 public:
  QtWallTimers();
  ~QtWallTimers() override;

  TimerId start(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  bool isPending(TimerId id) const override;
  std::int64_t nowMicros() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Timers driven by hand: nothing fires until advance(). Timers due at the same moment fire in the
// order they were started; a timer started from a callback with delay 0 fires within the same
// advance() if its due time is reached.
class FakeWallTimers : public WallTimers {
 public:
  TimerId start(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  bool isPending(TimerId id) const override;
  std::int64_t nowMicros() const override { return nowMicros_; }

  // Moves the time forward by `by`, firing every timer that falls due, in due order, with the
  // time set to each one's due moment while it runs.
  void advance(std::chrono::microseconds by);
  // Number of timers not yet fired or cancelled.
  int pendingCount() const { return int(pending_.size()); }

 private:
  struct Entry {
    std::int64_t dueMicros;
    std::function<void()> fn;
  };
  std::int64_t nowMicros_ = 0;
  TimerId nextId_ = 1;
  std::map<TimerId, Entry> pending_;
};

// A microsecond stopwatch on the monotonic clock, or on a WallTimers' time (fakes in tests).
class Stopwatch {
 public:
  explicit Stopwatch(const WallTimers* timeSource = nullptr);
  // Restarts from 0.
  void restart();
  std::int64_t elapsedMicros() const;
  double elapsedSeconds() const { return double(elapsedMicros()) / 1e6; }

 private:
  std::int64_t now() const;

  const WallTimers* source_;
  std::int64_t startMicros_ = 0;
};

}  // namespace grivvet
