#pragma once
// Completion: a one-shot event that coroutines can co_await (an animation or effect finishing).
//
//     co_await animation->completed();
//
// Waiters resume synchronously inside complete(). The awaitable shares the state, so awaiting it
// stays valid after its owner is gone; a completion whose owner is destroyed without completing
// never resumes its waiters (teardown).

#include <coroutine>
#include <memory>
#include <vector>

namespace grivvet {

class Completion {
  struct State {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
  };

 public:
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<State> s) : state_(std::move(s)) {}
    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> h) { state_->waiters.push_back(h); }
    void await_resume() const noexcept {}

   private:
    std::shared_ptr<State> state_;
  };

  Completion() : state_(std::make_shared<State>()) {}

  bool isDone() const { return state_->done; }
  // Marks done and resumes every waiter, once; later calls do nothing.
  void complete() {
    if (state_->done) return;
    state_->done = true;
    auto waiters = std::move(state_->waiters);
    state_->waiters.clear();
    for (auto h : waiters) h.resume();
  }
  // Starts over (for a restarted animation); current waiters stay with the old state.
  void reset() {
    if (state_->done) state_ = std::make_shared<State>();
  }
  Awaiter wait() const { return Awaiter(state_); }
  Awaiter operator co_await() const { return wait(); }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace grivvet
