#pragma once
// ErrorReporter: failures the app handled but wants to know about, sent as throttled
// "client_error" analytics events (5 s per context and error start), with the player's last 30
// loadout actions. CrashReporter: unhandled errors, sent as throttled "client_crash" events.
// Neither ever throws; before sign-in installs a client nothing is sent.

#include <nlohmann/json.hpp>

#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace grivvet::protocol {
class Client;
}

namespace grivvet::app {

inline constexpr const char* kClientVersion = "1.0.0+232";

// Fields every report carries after its own: version, platform, device and the report identifiers
// (the device id hashed).
void addReportStamp(nlohmann::ordered_json& payload);

class ErrorReporter {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  static void reportHandledError(const QString& error, const QString& context,
                                 const std::optional<nlohmann::ordered_json>& extra = std::nullopt,
                                 bool includeActionLog = false);
  static void recordAction(const QString& action, const nlohmann::ordered_json& details =
                                                      nlohmann::ordered_json::object());
  static std::vector<nlohmann::ordered_json> actionLog();

  static void setClient(std::shared_ptr<protocol::Client> client);
  static void setClock(Clock clock);  // tests; the system clock by default
  static std::chrono::system_clock::time_point now();
  // Forgets throttle times, the action log and the client (tests).
  static void resetForTests();
  // The payload as reportHandledError builds it (tests compare it).
  static nlohmann::ordered_json buildHandledErrorData(
      const QString& error, const QString& context,
      const std::optional<nlohmann::ordered_json>& extra, bool includeActionLog);
};

enum class ErrorSource { asyncZone, platformDispatcher, uiToolkit };

class CrashReporter {
 public:
  static void reportError(const std::exception_ptr& error, const QString& stack = {},
                          ErrorSource source = ErrorSource::asyncZone);
  static nlohmann::ordered_json buildCrashReportData(const std::exception_ptr& error,
                                                     const QString& stack, ErrorSource source);
  static void setClient(std::shared_ptr<protocol::Client> client);
  static void resetForTests();
};

// Sends an analytics event without waiting; any failure is ignored.
void sendAnalyticsEvent(const std::shared_ptr<protocol::Client>& client, const QString& eventType,
                        std::optional<std::int64_t> userInfoId,
                        std::optional<std::int64_t> fighterId, const nlohmann::ordered_json& data);

// ISO-8601 UTC with milliseconds, microseconds only when not zero, and "Z".
std::string isoUtc(std::chrono::system_clock::time_point t);

}  // namespace grivvet::app
