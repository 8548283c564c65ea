#pragma once
// Turning the event loop until something has happened (network answers on loopback, frames).

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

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

}  // namespace grivvet::test_support
