/*
 * Builds JSON reports about errors and hands them to the analytics client as events. Handled and
 * unhandled errors take a similar path: a throttle check by key, a payload with the common stamp,
 * then sendAnalyticsEvent(), which starts a detached send. The two reporters keep separate clients
 * and throttle times in function-local statics but share one clock, so ErrorReporter::setClock()
 * also moves the crash throttle. recordAction() fills a short history that a handled report can
 * include.
 */
#include "core/services/error_reporter.h"

#include "core/services/report_identifiers.h"
#include "core/utils/await_alone.h"
#include "core/utils/device_info.h"
#include "core/utils/logging.h"
#include "protocol/analytics_event.h"
#include "protocol/client.h"
#include "services/device_info.h"

#include <cstdio>

namespace grivvet::app {

namespace {

using Json = nlohmann::ordered_json;
constexpr std::size_t kActionLogSize = 30;
constexpr auto kThrottle = std::chrono::seconds(5);

struct ErrorState {
  std::shared_ptr<protocol::Client> client;
  ErrorReporter::Clock clock;
  std::map<QString, std::chrono::system_clock::time_point> lastReportAt;
  std::deque<Json> actions;
};

ErrorState& errors() {
  static ErrorState s;
  return s;
}

struct CrashState {
  std::shared_ptr<protocol::Client> client;
  std::map<QString, std::chrono::system_clock::time_point> lastReportAt;
};

CrashState& crashes() {
  static CrashState s;
  return s;
}

// The first n UTF-16 code units.
QString cut(const QString& s, qsizetype n) {
  return s.size() > n ? s.left(n) : s;
}

// The client and event are taken by value, because the caller has gone on by the time the send
// finishes. Nobody awaits this task, so an exception has no one to reach and ends here.
QCoro::Task<void> sendDetached(std::shared_ptr<protocol::Client> client,
                               protocol::AnalyticsEvent event) {
  try {
    GRIVVET_AWAIT(, client->analytics.logEvent(std::move(event)));
  } catch (...) {
  }
}

const char* sourceName(ErrorSource s) {
  switch (s) {
    case ErrorSource::asyncZone:
      return "asyncZone";
    case ErrorSource::platformDispatcher:
      return "platformDispatcher";
    case ErrorSource::uiToolkit:
      return "uiToolkit";
  }
  // Reached only for a value outside the enum. Leaving out a default case lets compilers warn when
  // a new source has no name.
  return "asyncZone";
}

}  // namespace

std::string isoUtc(std::chrono::system_clock::time_point t) {
  return protocol::formatDateTime(std::chrono::time_point_cast<std::chrono::microseconds>(t));
}

void addReportStamp(Json& payload) {
  payload["version"] = kClientVersion;
  payload["platform"] = platformWord().toStdString();
  payload["device"] = DeviceInfo::toMap();
  // Unknown identifiers are left out of the payload and not sent as null or empty text.
  if (ReportIdentifiers::deviceId && !ReportIdentifiers::deviceId->isEmpty())
    payload["deviceId"] =
        ReportIdentifiers::hashDeviceId(*ReportIdentifiers::deviceId).toStdString();
  if (ReportIdentifiers::accountId && !ReportIdentifiers::accountId->isEmpty())
    payload["accountId"] = ReportIdentifiers::accountId->toStdString();
  if (ReportIdentifiers::userInfoId) payload["userInfoId"] = *ReportIdentifiers::userInfoId;
}

void sendAnalyticsEvent(const std::shared_ptr<protocol::Client>& client, const QString& eventType,
                        std::optional<std::int64_t> userInfoId,
                        std::optional<std::int64_t> fighterId, const Json& data) {
  if (!client) return;
  try {
    protocol::AnalyticsEvent event;
    event.eventType = eventType.toStdString();
    event.userInfoId = userInfoId;
    event.fighterId = fighterId;
    // dump() throws on text that is not valid UTF-8; the catch below then drops the event.
    event.data = data.dump();
    // The event time comes from the system clock, even when setClock() has replaced the clock used
    // for throttling.
    event.timestamp =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    sendDetached(client, std::move(event));
  } catch (...) {
  }
}

// --- ErrorReporter

std::chrono::system_clock::time_point ErrorReporter::now() {
  return errors().clock ? errors().clock() : std::chrono::system_clock::now();
}

void ErrorReporter::setClock(Clock clock) {
  errors().clock = std::move(clock);
}
void ErrorReporter::setClient(std::shared_ptr<protocol::Client> client) {
  errors().client = std::move(client);
}

void ErrorReporter::resetForTests() {
  errors().lastReportAt.clear();
  errors().actions.clear();
  errors().client.reset();
  errors().clock = nullptr;
}

Json ErrorReporter::buildHandledErrorData(const QString& error, const QString& context,
                                          const std::optional<Json>& extra, bool includeActionLog) {
  Json payload = Json::object();
  payload["error"] = cut(error, 500).toStdString();
  payload["context"] = context.toStdString();
  addReportStamp(payload);
  if (includeActionLog) {
    Json log = Json::array();
    for (const auto& a : errors().actions) log.push_back(a);
    payload["actionLog"] = std::move(log);
  }
  // Extra fields are written last, so one named "context" replaces the value set above. Anything
  // but an object is ignored.
  if (extra && extra->is_object())
    for (const auto& [key, value] : extra->items()) payload[key] = value;
  return payload;
}

void ErrorReporter::reportHandledError(const QString& error, const QString& context,
                                       const std::optional<Json>& extra, bool includeActionLog) {
  try {
    // The key uses only the first 120 characters, so two long messages in one context that differ
    // later count as the same error.
    const QString key = context + "|" + cut(error, 120);
    const auto at = now();
    auto& last = errors().lastReportAt;
    // A dropped report does not move the stored time: after a report at 0 s, a repeat at 4 s is
    // dropped and one at 6 s is sent, though only 2 s have passed since the last try.
    if (const auto it = last.find(key); it != last.end() && at - it->second < kThrottle) return;
    last[key] = at;
    const Json payload = buildHandledErrorData(error, context, extra, includeActionLog);
    sendAnalyticsEvent(errors().client, QStringLiteral("client_error"),
                       ReportIdentifiers::userInfoId, std::nullopt, payload);
  } catch (...) {
  }
}

void ErrorReporter::recordAction(const QString& action, const Json& details) {
  try {
    Json record = Json::object();
    record["t"] = isoUtc(now());
    record["action"] = action.toStdString();
    if (details.is_object())
      for (const auto& [key, value] : details.items()) record[key] = value;
    // With the 31st record the oldest is removed, so the log keeps the last 30, oldest first.
    errors().actions.push_back(std::move(record));
    while (errors().actions.size() > kActionLogSize) errors().actions.pop_front();
  } catch (...) {
  }
}

std::vector<Json> ErrorReporter::actionLog() {
  return {errors().actions.begin(), errors().actions.end()};
}

// --- CrashReporter

void CrashReporter::setClient(std::shared_ptr<protocol::Client> client) {
  crashes().client = std::move(client);
}

// The clock is left alone here, since it belongs to ErrorReporter and is reset there.
void CrashReporter::resetForTests() {
  crashes().lastReportAt.clear();
  crashes().client.reset();
}

Json CrashReporter::buildCrashReportData(const std::exception_ptr& error, const QString& stack,
                                         ErrorSource source) {
  const ErrorInfo info = describeError(error);
  Json payload = Json::object();
  payload["error"] = cut(info.text, 500).toStdString();
  payload["error_type"] = info.type.toStdString();
  payload["source"] = sourceName(source);
  payload["stack"] = cut(stack, 1500).toStdString();
  addReportStamp(payload);
  return payload;
}

void CrashReporter::reportError(const std::exception_ptr& error, const QString& stack,
                                ErrorSource source) {
  try {
    const ErrorInfo info = describeError(error);
    const QString key = info.type + "|" + cut(info.text, 120);
    const auto at = ErrorReporter::now();
    auto& last = crashes().lastReportAt;
    // The age is cut to whole seconds before the comparison: 4.9 s counts as 4 and is dropped, 5.0
    // s is let through.
    if (const auto it = last.find(key);
        it != last.end() &&
        std::chrono::duration_cast<std::chrono::seconds>(at - it->second) < kThrottle)
      return;
    last[key] = at;
    const QByteArray line = ("--- CRASH REPORTED: " + info.text + " ---").toUtf8();
    // Printed even when no client is set. The text goes in as an argument, so a percent sign in it
    // is not read as a format.
    std::printf("%s\n", line.constData());
    if (!stack.isEmpty()) std::printf("%s\n", stack.toUtf8().constData());
    // The flush gets the lines out even if the process ends abruptly right afterwards.
    std::fflush(stdout);
    if (crashes().client)
      sendAnalyticsEvent(crashes().client, QStringLiteral("client_crash"),
                         ReportIdentifiers::userInfoId, std::nullopt,
                         buildCrashReportData(error, stack, source));
  } catch (...) {
  }
}

}  // namespace grivvet::app
