#pragma once
// Test aids: the application object, and a transport whose calls never get an answer, so the
// local side of an operation can be checked before any server answer arrives.

#include "protocol/transport.h"
#include "services/secure_storage.h"

#include <map>
#include <optional>

#include <QCoreApplication>

#include <coroutine>
#include <memory>
#include <vector>

namespace grivvet::app::testing {

inline QCoreApplication& ensureApp() {
  static int argc = 1;
  static char name[] = "grivvet_app_core_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return *QCoreApplication::instance();
}

struct HeldCalls {
  std::vector<protocol::HttpPost> requests;
};

class HoldingTransport final : public protocol::Transport {
 public:
  explicit HoldingTransport(std::shared_ptr<HeldCalls> calls) : calls_(std::move(calls)) {}
  QCoro::Task<protocol::HttpAnswer> post(protocol::HttpPost request) override {
    calls_->requests.push_back(request);
    co_await std::suspend_always{};  // never resumed
    co_return protocol::HttpAnswer{};
  }

 private:
  std::shared_ptr<HeldCalls> calls_;
};

}  // namespace grivvet::app::testing

namespace grivvet::app::testing {

// Answers every call at once with 200 and an empty body, keeping what was sent.
class RecordingTransport final : public protocol::Transport {
 public:
  explicit RecordingTransport(std::shared_ptr<HeldCalls> calls) : calls_(std::move(calls)) {}
  QCoro::Task<protocol::HttpAnswer> post(protocol::HttpPost request) override {
    calls_->requests.push_back(request);
    co_return protocol::HttpAnswer{200, QByteArray()};
  }

 private:
  std::shared_ptr<HeldCalls> calls_;
};

}  // namespace grivvet::app::testing

namespace grivvet::app::testing {

// In-memory secure storage of the platform layer.
using MemorySecrets = MemorySecretStore;

}  // namespace grivvet::app::testing
