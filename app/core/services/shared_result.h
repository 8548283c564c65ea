#pragma once
// SharedResult: a value (or an error) produced once and awaited by any number of coroutines, for
// work that several callers join while it runs (the audio engine's start, the shared UI asset
// load). Waiters resume in the order they arrived, inside the call that settles the result.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace grivvet::app {

template <class T>
class SharedResult : public std::enable_shared_from_this<SharedResult<T>> {
 public:
  static std::shared_ptr<SharedResult> make() { return std::make_shared<SharedResult>(); }

  bool isDone() const { return value_.has_value() || error_ != nullptr; }
  void set(T value) {
    if (isDone()) return;
    value_.emplace(std::move(value));
    wakeAll();
  }
  void fail(std::exception_ptr error) {
    if (isDone()) return;
    error_ = std::move(error);
    wakeAll();
  }

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<SharedResult> r) : r_(std::move(r)) {}
    bool await_ready() const noexcept { return r_->isDone(); }
    void await_suspend(std::coroutine_handle<> h) { r_->waiters_.push_back(h); }
    T await_resume() const {
      if (r_->error_) std::rethrow_exception(r_->error_);
      return *r_->value_;
    }

   private:
    std::shared_ptr<SharedResult> r_;
  };
  // `T v = co_await result->wait();` rethrows the error when it failed.
  Awaiter wait() { return Awaiter(this->shared_from_this()); }

 private:
  void wakeAll() {
    auto keep = this->shared_from_this();
    auto waiters = std::exchange(waiters_, {});
    for (auto h : waiters) h.resume();
  }

  std::optional<T> value_;
  std::exception_ptr error_;
  std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace grivvet::app
