#include "core/utils/serial_chain.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace grivvet::app {

void SerialChain::Turn::release() {
  if (!s_) return;
  std::shared_ptr<Shared> s = std::move(s_);
  s_.reset();
  if (s->waiters.empty()) {
    s->busy = false;
    return;
  }
  // The chain stays busy: the turn passes straight to the next waiter.
  const std::coroutine_handle<> next = s->waiters.front();
  s->waiters.pop_front();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

}  // namespace grivvet::app
