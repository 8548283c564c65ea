#pragma once
// SerialChain: turns taken one after another by coroutines. `auto turn = co_await chain.next();`
// resumes when every earlier turn has been released; destroying the Turn releases it. The next
// waiter is resumed from the event loop, never inside the releasing coroutine. The chain's state
// is shared with its waiters, so dropping the chain's owner while turns wait is safe; waiters
// must still check their own owner after the await.

#include <coroutine>
#include <deque>
#include <memory>

namespace grivvet::app {

class SerialChain {
  struct Shared {
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiters;
  };

 public:
  class Turn {
   public:
    Turn() = default;
    explicit Turn(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    Turn(Turn&& o) noexcept : s_(std::move(o.s_)) {}
    Turn& operator=(Turn&& o) noexcept {
      if (this != &o) {
        release();
        s_ = std::move(o.s_);
      }
      return *this;
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { release(); }
    void release();

   private:
    std::shared_ptr<Shared> s_;
  };

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    bool await_ready() {
      if (s_->busy) return false;
      s_->busy = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> h) { s_->waiters.push_back(h); }
    Turn await_resume() { return Turn(s_); }

   private:
    std::shared_ptr<Shared> s_;
  };

  Awaiter next() { return Awaiter(s_); }
  // True while a turn is held or waited for.
  bool busy() const { return s_->busy; }

 private:
  std::shared_ptr<Shared> s_ = std::make_shared<Shared>();
};

}  // namespace grivvet::app
