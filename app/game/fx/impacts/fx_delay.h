#pragma once
// The one way an effect script waits: fxDelay suspends it for seconds of the battle scene's game
// time (hit-stop, speed-up and pauses stretch it); any other target waits on the wall clock.
//
// Effect scripts are FxScript coroutines: they start at once and own their frame. When the scene
// goes before a game-time delay fires, the waiting script's frame is destroyed with the pending
// timer, so its locals (claims, guards) are released and nothing resumes into freed components.
// Other coroutines awaiting an fxDelay simply never resume in that case.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace grivvet {
class Component;
class WallTimers;
}  // namespace grivvet

namespace grivvet::fx {

// A detached effect script; its frame ends itself when the body returns.
struct FxScript {
  struct promise_type {
    FxScript get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };
};

class FxDelay {
 public:
  struct State {
    bool done = false;
    std::coroutine_handle<> waiter;
    bool ownsWaiter = false;  // the waiter is an FxScript whose frame may be ended on teardown
  };
  // Completes the delay when called; when the last copy goes without having been called, an
  // FxScript still waiting is ended.
  using Completer = std::function<void()>;

  // A delay completed by whoever runs the completer (called at most once to any effect).
  static FxDelay manual(Completer& completer);

  bool isDone() const { return state_->done; }
  bool await_ready() const noexcept { return state_->done; }
  template <class Promise>
  void await_suspend(std::coroutine_handle<Promise> handle) {
    state_->waiter = handle;
    state_->ownsWaiter = std::is_same_v<Promise, FxScript::promise_type>;
  }
  void await_resume() const noexcept {}

 private:
  explicit FxDelay(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Whole milliseconds of a wall-clock delay: rounded half away from zero, never negative.
std::int64_t fxDelayWallMillis(double seconds);

// Seconds of game time when target is a battle scene (a component offering game-time delays),
// else seconds on the wall clock (`wall`, or the system timers).
FxDelay fxDelay(const Component* target, double seconds, WallTimers* wall = nullptr);

}  // namespace grivvet::fx
