#pragma once
// NextTurn: `co_await NextTurn{}` resumes the coroutine on a later turn of the application's event
// loop, so long work spreads over frames instead of stalling the one it was asked in. Without a
// running event loop (no application, or code driving frames by hand, as tools and most tests
// do) it does not wait: nobody would turn the loop, and work that others await must still end.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <coroutine>

namespace grivvet::fx {

struct NextTurn {
  bool await_ready() const noexcept {
    return QCoreApplication::instance() == nullptr || QThread::currentThread()->loopLevel() == 0;
  }
  void await_suspend(std::coroutine_handle<> h) const {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

}  // namespace grivvet::fx
