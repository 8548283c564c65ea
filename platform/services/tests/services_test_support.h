#pragma once
// Test helpers: one offscreen QGuiApplication, running tasks to their end, pumping the event loop.

#include "support/await.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <exception>
#include <functional>
#include <optional>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace grivvet::test {

inline void ensureApp() {
  static int argc = 1;
  static char name[] = "services_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
}

// Runs a task to its end on a local event loop, rethrowing what it threw.
using grivvet::test_support::await;

// Processes events until done() or a generous real-time guard (sockets need the loop to move).
inline bool pumpUntil(const std::function<bool()>& done, int guardMs = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > guardMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Runs a task in the background, keeping what it gave or threw for the test to look at.
template <typename T>
struct Running {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
};

template <typename T>
std::shared_ptr<Running<T>> launch(QCoro::Task<T> task) {
  auto state = std::make_shared<Running<T>>();
  [](QCoro::Task<T> t, std::shared_ptr<Running<T>> s) -> QCoro::Task<void> {
    try {
      s->value.emplace(co_await std::move(t));
    } catch (...) {
      s->error = std::current_exception();
    }
    s->done = true;
  }(std::move(task), state);
  return state;
}

}  // namespace grivvet::test
