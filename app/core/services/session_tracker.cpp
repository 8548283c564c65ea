/*
 * Builds and sends the session-start event, with a static flag that lets only the first call
 * through until it is reset. The building step reads the device id from secure storage and
 * assembles the JSON. The logging step awaits it, hands the event to the analytics sender, and
 * turns a standard exception into a log line.
 */
#include "core/services/session_tracker.h"

#include "core/services/api_service.h"
#include "core/services/error_reporter.h"
#include "core/services/report_identifiers.h"
#include "core/utils/device_info.h"
#include "core/utils/logging.h"
#include "services/device_info.h"
#include "services/secure_storage.h"

namespace grivvet::app {

namespace {

using Json = nlohmann::ordered_json;

bool& sessionStartBuilt() {
  static bool built = false;
  return built;
}

}  // namespace

QCoro::Task<std::optional<SessionTracker::Event>> SessionTracker::buildSessionStartEvent(
    std::shared_ptr<SecretStore> secrets, std::optional<QString> accountId,
    std::optional<std::int64_t> userInfoId) {
  if (sessionStartBuilt()) co_return std::nullopt;
  // Set before the first suspension, so a second call made while the storage read is still running
  // gets no event. It stays set when the read fails, which means the event is then skipped, not
  // tried again.
  sessionStartBuilt() = true;
  std::optional<QString> deviceId;
  try {
    const QString key = QString::fromLatin1(ApiService::kDeviceIdKey);
    auto read = secrets->read(key);
    deviceId = co_await std::move(read);
  } catch (...) {
    co_return std::nullopt;
  }
  Json data = Json::object();
  data["platform"] = platformWord().toStdString();
  data["version"] = kClientVersion;
  // A missing or empty id leaves its key out of the JSON, so the payload does not carry the hash
  // of an empty string.
  if (deviceId && !deviceId->isEmpty())
    data["deviceId"] = ReportIdentifiers::hashDeviceId(*deviceId).toStdString();
  if (accountId && !accountId->isEmpty()) data["accountId"] = accountId->toStdString();
  data["device"] = DeviceInfo::toMap();
  co_return Event{userInfoId, std::move(data)};
}

QCoro::Task<void> SessionTracker::logSessionStart(std::shared_ptr<protocol::Client> client,
                                                  std::shared_ptr<SecretStore> secrets,
                                                  std::optional<QString> accountId,
                                                  std::optional<std::int64_t> userInfoId) {
  try {
    auto build = buildSessionStartEvent(std::move(secrets), std::move(accountId), userInfoId);
    const auto event = co_await std::move(build);
    if (!event) co_return;
    sendAnalyticsEvent(client, QStringLiteral("session_start"), event->userInfoId, std::nullopt,
                       event->data);
    Debug::log(QStringLiteral("session_start logged"), QStringLiteral("SessionTracker"));
  } catch (const std::exception& e) {
    Debug::log(QStringLiteral("session_start logging failed: ") + QString::fromUtf8(e.what()),
               QStringLiteral("SessionTracker"));
  }
}

void SessionTracker::resetForTests() {
  sessionStartBuilt() = false;
}

}  // namespace grivvet::app
