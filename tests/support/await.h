#pragma once
// Driving a coroutine to its end from a test, on a local event loop. QCoro::waitFor alone never
// returns when the task throws: these catch inside and rethrow outside.

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <utility>

namespace grivvet::test_support {

// Runs a task to its end, rethrowing what it threw.
template <class T>
T await(QCoro::Task<T> task) {
  std::exception_ptr error;
  std::optional<T> out;
  QCoro::waitFor([&]() -> QCoro::Task<void> {
    try {
      out.emplace(co_await std::move(task));
    } catch (...) {
      error = std::current_exception();
    }
  }());
  if (error) std::rethrow_exception(error);
  return std::move(*out);
}

inline void await(QCoro::Task<void> task) {
  std::exception_ptr error;
  QCoro::waitFor([&]() -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
    }
  }());
  if (error) std::rethrow_exception(error);
}

// Waits for a task that may fail; the error, if any, instead of the value.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
  std::exception_ptr error;
  auto settle = [](QCoro::Task<T> t, std::exception_ptr& out) -> QCoro::Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      out = std::current_exception();
    }
  };
  QCoro::waitFor(settle(std::move(task), error));
  return error;
}

}  // namespace grivvet::test_support
