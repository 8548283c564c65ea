#pragma once
// The stand-in server on a free loopback port for one test, in-memory secure storage, and console
// capture.

#include "core/utils/logging.h"
#include "services/secure_storage.h"
#include "standin_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <map>
#include <stdexcept>

namespace grivvet::app::testing {

// Runs the event loop until `done` holds or `limitMs` passes (network answers on loopback).
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 15'000) {
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(limitMs);
  while (!done() && deadline.isActive()) loop.processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class Standin : public grivvet::testing::StandinProcess {
 public:
  QString base() const { return origin(); }
};

// In-memory secure storage of the platform layer.
using MemorySecrets = MemorySecretStore;

// Collects console lines for the test's lifetime.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    Debug::setConsoleSink([this](const QString& line) { lines_.push_back(line); });
  }
  ~ConsoleCapture() { Debug::setConsoleSink(nullptr); }
  bool contains(const QString& text) const {
    for (const auto& l : lines_)
      if (l.contains(text)) return true;
    return false;
  }
  const std::vector<QString>& lines() const { return lines_; }

 private:
  std::vector<QString> lines_;
};

}  // namespace grivvet::app::testing
