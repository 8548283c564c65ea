#pragma once
// SessionTracker: one "session_start" analytics event per process, when the player taps Start.
// The send is not awaited; nothing here throws.

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace grivvet {
class SecretStore;
namespace protocol {
class Client;
}
}  // namespace grivvet

namespace grivvet::app {

class SessionTracker {
 public:
  struct Event {
    std::optional<std::int64_t> userInfoId;
    nlohmann::ordered_json data;
  };
  // The event the first time in the process; none afterwards.
  static QCoro::Task<std::optional<Event>> buildSessionStartEvent(
      std::shared_ptr<SecretStore> secrets, std::optional<QString> accountId,
      std::optional<std::int64_t> userInfoId);
  static QCoro::Task<void> logSessionStart(std::shared_ptr<protocol::Client> client,
                                           std::shared_ptr<SecretStore> secrets,
                                           std::optional<QString> accountId,
                                           std::optional<std::int64_t> userInfoId);
  static void resetForTests();
};

}  // namespace grivvet::app
