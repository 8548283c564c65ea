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
#include "support/await.h"
#include "support/console_capture.h"
#include "support/event_loop.h"
#include "support/standin_process.h"

#include <qcoro/qcoronetworkreply.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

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

using grivvet::test_support::ConsoleCapture;
using grivvet::test_support::failureOf;
using grivvet::test_support::spinUntil;

// The stand-in, started once the application object exists.
class Standin : public grivvet::test_support::Standin {
 public:
  explicit Standin(unsigned seed = 7) : grivvet::test_support::Standin((ensureApp(), seed)) {}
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

}  // namespace grivvet::app::testing
