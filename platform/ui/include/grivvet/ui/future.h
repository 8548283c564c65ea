#pragma once
// A value that arrives later (a page's pop result, a dialog's answer): co_await it in a
// QCoro::Task, or attach then() callbacks. Completing resumes the waiters on the next turn of the
// event loop, never inside the code that completed it.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace grivvet::ui {

template <class T>
class Future {
 public:
  struct Shared {
    std::optional<T> value;
    std::vector<std::coroutine_handle<>> waiters;
    std::vector<std::function<void(const T&)>> thens;
  };
  Future() : s_(std::make_shared<Shared>()) {}
  explicit Future(std::shared_ptr<Shared> s) : s_(std::move(s)) {}

  bool isCompleted() const { return s_->value.has_value(); }
  const T& value() const { return *s_->value; }
  void then(std::function<void(const T&)> fn) const {
    if (s_->value) {
      fn(*s_->value);
    } else {
      s_->thens.push_back(std::move(fn));
    }
  }

  bool await_ready() const noexcept { return s_->value.has_value(); }
  void await_suspend(std::coroutine_handle<> h) const { s_->waiters.push_back(h); }
  T await_resume() const { return *s_->value; }

 private:
  std::shared_ptr<Shared> s_;
};

// The writing end of a Future. Completing twice keeps the first value.
template <class T>
class Completer {
 public:
  Completer() : s_(std::make_shared<typename Future<T>::Shared>()) {}
  Future<T> future() const { return Future<T>(s_); }
  bool isCompleted() const { return s_->value.has_value(); }
  void complete(T value) {
    if (s_->value) return;
    s_->value = std::move(value);
    auto s = s_;
    auto run = [s] {
      auto thens = std::move(s->thens);
      auto waiters = std::move(s->waiters);
      for (auto& f : thens) f(*s->value);
      for (auto h : waiters) h.resume();
    };
    if (QCoreApplication::instance()) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), run, Qt::QueuedConnection);
    } else {
      run();
    }
  }

 private:
  std::shared_ptr<typename Future<T>::Shared> s_;
};

}  // namespace grivvet::ui
