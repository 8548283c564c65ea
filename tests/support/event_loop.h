#pragma once
// Turning the event loop until something has happened (network answers on loopback, frames).

#include <qcoro/qcorotask.h>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace grivvet::test_support {

// Runs the event loop until `done` holds or `limitMs` passes. The limit only ends a test that
// hangs: an app's start-up decodes its images on worker threads while its frames go on, which
// takes a while from scratch on a loaded machine.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 60'000) {
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(limitMs);
  while (!done() && deadline.isActive()) loop.processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Runs a task to its end by turning the event loop (spinUntil), for a task whose answers come from
// another process over loopback; throws when it has not ended by the limit.
template <class T>
T runSpinning(QCoro::Task<T> task) {
  std::optional<T> out;
  auto body = [](QCoro::Task<T> t, std::optional<T>* o) -> QCoro::Task<void> {
    o->emplace(co_await std::move(t));
  };
  auto running = body(std::move(task), &out);
  if (!spinUntil([&] { return out.has_value(); }))
    throw std::runtime_error("the task did not finish");
  return std::move(*out);
}

}  // namespace grivvet::test_support
