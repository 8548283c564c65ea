/*
 * Races a QCoro task against a wall timer and resumes the caller for whichever ends first. The
 * caller, runRace and the timer callback meet in one shared RaceState: the first side to end sets
 * its flag, finished or timedOut, and wakes the waiter, and the other side does nothing once it
 * sees that flag. The caller reads the outcome only after it resumes.
 */
#pragma once
// Awaiting a task with a wall-clock limit. The task keeps running after the limit (a server call
// cannot be taken back); its late result is dropped.

#include "core/wall_timers.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace grivvet::app {

// Raised when the limit runs out first.
class TimeLimitExceeded : public std::runtime_error {
 public:
  explicit TimeLimitExceeded(std::chrono::milliseconds limit)
      : std::runtime_error("TimeoutException after " + std::to_string(limit.count()) + " ms"),
        limit_(limit) {}
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  std::chrono::milliseconds limit_;
};

namespace detail {

template <class T>
struct RaceState {
  std::optional<T> value;
  std::exception_ptr error;
  bool finished = false;
  bool timedOut = false;
  std::coroutine_handle<> waiter;
  WallTimers::TimerId timer = 0;

  // The handle is cleared before the resume, so a second wake finds none and cannot resume the
  // caller twice. A task that ends before anyone waits also lands here harmlessly; await_ready
  // then skips the suspension.
  void wake() {
    if (auto h = std::exchange(waiter, {})) h.resume();
  }
};

template <class T>
QCoro::Task<void> runRace(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state) {
  try {
    T value = co_await std::move(task);
    state->value.emplace(std::move(value));
  } catch (...) {
    state->error = std::current_exception();
  }
  if (state->timedOut) co_return;
  state->finished = true;
  state->wake();
}

template <class T>
struct RaceAwaiter {
  std::shared_ptr<RaceState<T>> state;
  WallTimers* timers;
  bool await_ready() const { return state->finished; }
  void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
  void await_resume() const {
    // The callback zeroes the id when it times out, so only a timer that has not done so is
    // cancelled.
    if (state->timer) timers->cancel(state->timer);
  }
};

struct Unit {};

}  // namespace detail

// The task's value; TimeLimitExceeded when `limit` passes first. The timers must outlive the call.
template <class T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, WallTimers& timers,
                             std::chrono::milliseconds limit) {
  using V = std::conditional_t<std::is_void_v<T>, detail::Unit, T>;
  auto state = std::make_shared<detail::RaceState<V>>();
  // The task is a parameter, not a capture, so the coroutine's own frame holds it. Void becomes
  // Unit because std::optional<void> cannot exist.
  auto wrapped = [](QCoro::Task<T> t) -> QCoro::Task<V> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(t);
      co_return detail::Unit{};
    } else {
      co_return co_await std::move(t);
    }
  };
  // Weak, so that a pending timer does not keep the state alive.
  std::weak_ptr<detail::RaceState<V>> weak = state;
  state->timer = timers.start(limit, [weak] {
    if (auto s = weak.lock(); s && !s->finished) {
      s->timedOut = true;
      s->timer = 0;
      s->wake();
    }
  });
  auto inner = wrapped(std::move(task));
  auto runner = detail::runRace<V>(std::move(inner), state);
  detail::RaceAwaiter<V> race{state, &timers};
  co_await race;
  if (state->timedOut) throw TimeLimitExceeded(limit);
  if (state->error) std::rethrow_exception(state->error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*state->value);
}

}  // namespace grivvet::app
