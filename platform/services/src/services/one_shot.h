#pragma once
// A value that is set once and awaited once: the first of several racing events (an answer, a
// time limit) settles it; later ones are ignored. Shared by the event sources through shared_ptr,
// so a late event after the awaiting coroutine has gone touches nothing of it.

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace grivvet {

template <typename T>
class OneShot {
 public:
  static std::shared_ptr<OneShot> make() { return std::make_shared<OneShot>(); }

  // Returns false when already settled.
  bool set(T value) {
    if (value_) return false;
    value_.emplace(std::move(value));
    if (auto waiter = std::exchange(waiter_, {})) waiter.resume();
    return true;
  }
  bool isSet() const { return value_.has_value(); }

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<OneShot> shot) : shot_(std::move(shot)) {}
    ~Awaiter() {
      if (shot_) shot_->waiter_ = {};
    }
    bool await_ready() const noexcept { return shot_->value_.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { shot_->waiter_ = h; }
    T await_resume() { return std::move(*shot_->value_); }

   private:
    std::shared_ptr<OneShot> shot_;
  };

 private:
  std::optional<T> value_;
  std::coroutine_handle<> waiter_;
};

// `co_await wait(shot)`: suspends until the shot is set.
template <typename T>
typename OneShot<T>::Awaiter wait(std::shared_ptr<OneShot<T>> shot) {
  return typename OneShot<T>::Awaiter(std::move(shot));
}

}  // namespace grivvet
