#pragma once
// NextTurn: `co_await NextTurn{}` resumes the coroutine on a later turn of the application's event
// loop (at once when there is no application object), so long work spreads over frames instead
// of stalling the one it was asked for in.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace grivvet::fx {

struct NextTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

}  // namespace grivvet::fx
