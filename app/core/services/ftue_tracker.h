#pragma once
// FtueTracker: the first-time-user funnel. Each named step is sent once per device, and only on a
// device marked as a new user at its first start. Sends are not awaited; nothing here throws.

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace grivvet {
class PreferenceStore;
class SecretStore;
namespace protocol {
class Client;
}
}  // namespace grivvet

namespace grivvet::app {

class ApiService;

class FtueTracker {
 public:
  static constexpr const char* kIsNewUserKey = "ftue_is_new_user";
  static constexpr const char* kCompletedStepsKey = "ftue_completed_steps";
  static constexpr const char* kFirstBattleEnded = "ftue_first_battle_ended";

  static QCoro::Task<void> markAsNewUser(std::shared_ptr<PreferenceStore> prefs);
  static QCoro::Task<void> markAsReturningUser(std::shared_ptr<PreferenceStore> prefs);
  // The account, client and device id come from the service.
  static QCoro::Task<void> logStep(std::shared_ptr<ApiService> api,
                                   std::shared_ptr<PreferenceStore> prefs, QString step);
  static QCoro::Task<void> logStepWithClient(std::shared_ptr<protocol::Client> client,
                                             std::shared_ptr<SecretStore> secrets,
                                             std::shared_ptr<PreferenceStore> prefs,
                                             std::optional<QString> accountId,
                                             std::optional<std::int64_t> userInfoId);
  // "step", "accountId" (when known), "deviceId" (hashed, when stored), "platform", "device".
  static nlohmann::ordered_json buildPayload(const QString& step,
                                             const std::optional<QString>& accountId,
                                             const std::optional<QString>& deviceId);
  static void resetForTests();
};

}  // namespace grivvet::app
