#pragma once
// The stand-in server on a free loopback port for one test, and an app core wired to it: the
// server access service over in-memory secure storage and preferences, and a game controller.

#include "core/config/app_config.h"
#include "core/services/api_service.h"
#include "core/state/game_controller.h"
#include "core/utils/logging.h"
#include "protocol/serializer.h"
#include "services/preferences.h"
#include "services/secure_storage.h"
#include "standin_process.h"

#include <qcoro/qcoronetworkreply.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace grivvet::app::testing {

using Json = nlohmann::ordered_json;

inline QCoreApplication& ensureApp() {
  static int argc = 1;
  static char name[] = "grivvet_app_core_flow_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return *QCoreApplication::instance();
}

// Runs the event loop until `done` holds or `limitMs` passes (network answers on loopback).
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 10'000) {
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(limitMs);
  while (!done() && deadline.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

class Standin : public grivvet::testing::StandinProcess {
 public:
  explicit Standin(unsigned seed = 7) : StandinProcess((ensureApp(), seed)) {}

  QString base() const { return origin(); }

  // A canned answer for one route ("fighter.characterUpdate"), `times` uses (-1: until cleared).
  void can(const std::string& route, int status, const std::string& body, int times = 1,
           int delayMs = 0) {
    control("canned", Json{{"route", route},
                           {"status", status},
                           {"body", body},
                           {"times", times},
                           {"delayMs", delayMs}});
  }
  // Routes of the requests so far, in order.
  std::vector<std::string> routes() {
    std::vector<std::string> out;
    for (const auto& e : requestLog()) out.push_back(e.value("route", ""));
    return out;
  }
};

// In-memory secure storage of the platform layer.
using MemorySecrets = MemorySecretStore;

// One device: its secure storage and preferences survive "restarts" (new services over them).
struct Device {
  std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
  std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();

  std::shared_ptr<ApiService> startService(const Standin& standin,
                                           WallTimers* timers = nullptr) const {
    ApiDependencies deps;
    deps.config = AppConfig::forServer(standin.base());
    deps.secrets = secrets;
    deps.timers = timers;
    return ApiService::create(std::move(deps));
  }
};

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
