// Handled-error and crash report throttling, payload contents and the action log; analytics
// payloads carry only the hashed device id.

#include "app_core_test_support.h"
#include "core/services/error_reporter.h"
#include "core/services/ftue_tracker.h"
#include "core/services/report_identifiers.h"
#include "core/services/session_tracker.h"
#include "protocol/client.h"
#include "services/preferences.h"
#include "services/secure_storage.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

using namespace grivvet;
using namespace grivvet::app;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Checks what error, crash and analytics reports contain and how often they are sent. The payload
// tests call the builders directly and compare keys and cuts; the throttle and step tests send
// through a client whose transport records requests, and count them. The reporters and identifiers
// are static, so the fixture resets them around each test. Error reports take the time from now,
// which a test moves forward by hand instead of waiting.
class Reports : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorReporter::resetForTests();
    CrashReporter::resetForTests();
    ErrorReporter::setClock([this] { return now; });
    ReportIdentifiers::deviceId = QString("device-123");
    ReportIdentifiers::accountId = QString("acc-1");
    ReportIdentifiers::userInfoId = 42;
  }
  void TearDown() override {
    ErrorReporter::resetForTests();
    CrashReporter::resetForTests();
    ReportIdentifiers::deviceId.reset();
    ReportIdentifiers::accountId.reset();
    ReportIdentifiers::userInfoId.reset();
  }
  // This second is 2023-11-14T22:13:20Z, the time the action log test expects in its entries.
  std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
};

// The ordered JSON type keeps keys in the order they were added, so this shows the order in which
// a payload is written.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

}  // namespace

TEST_F(Reports, HandledErrorPayloadOrderCutsAndHashedDevice) {
  Json extra = Json::object();
  extra["fighterUuid"] = "f-1";
  // Also a standard key of the payload. The extra value replaces the standard one but keeps its
  // second place, while the unknown key fighterUuid goes to the end.
  extra["context"] = "overridden";
  const Json p =
      ErrorReporter::buildHandledErrorData(QString(2000, 'x'), "characterUpdate", extra, true);
  EXPECT_EQ(keysOf(p), (std::vector<std::string>{"error", "context", "version", "platform",
                                                 "device", "deviceId", "accountId", "userInfoId",
                                                 "actionLog", "fighterUuid"}));
  // 2000 characters go in and the first cut leaves 500, however long the error text is.
  EXPECT_EQ(p["error"].get<std::string>().size(), 500u);
  EXPECT_EQ(p["context"], "overridden");
  EXPECT_EQ(p["version"], "1.0.0+232");
  const std::string hashed = p["deviceId"];
  EXPECT_EQ(hashed.size(), 64u);
  EXPECT_EQ(hashed, ReportIdentifiers::hashDeviceId("device-123").toStdString());
  // Searches the whole payload, so the raw device id may not slip in through another field either.
  EXPECT_EQ(p.dump().find("device-123"), std::string::npos);
}

TEST_F(Reports, CrashPayloadCutsTheStackAt1500) {
  const auto error = std::make_exception_ptr(std::runtime_error("kaput"));
  // Exactly 1500 characters pass whole; the 1501 used below lose one, so both sides of the limit
  // are covered.
  Json p = CrashReporter::buildCrashReportData(error, QString(1500, 's'), ErrorSource::asyncZone);
  EXPECT_EQ(keysOf(p), (std::vector<std::string>{"error", "error_type", "source", "stack",
                                                 "version", "platform", "device", "deviceId",
                                                 "accountId", "userInfoId"}));
  EXPECT_EQ(p["stack"].get<std::string>().size(), 1500u);
  EXPECT_EQ(p["error_type"], "std::runtime_error");
  EXPECT_EQ(p["source"], "asyncZone");
  p = CrashReporter::buildCrashReportData(error, QString(1501, 's'),
                                          ErrorSource::platformDispatcher);
  EXPECT_EQ(p["stack"].get<std::string>().size(), 1500u);
}

TEST_F(Reports, ActionLogKeepsTheLastThirty) {
  // One more than the log holds: entry 1 drops out, which leaves 2 to 31 with the oldest in front.
  for (int i = 1; i <= 31; ++i) {
    Json d = Json::object();
    d["n"] = i;
    ErrorReporter::recordAction("reorder", d);
  }
  const auto log = ErrorReporter::actionLog();
  ASSERT_EQ(log.size(), 30u);
  EXPECT_EQ(log.front()["n"], 2);
  EXPECT_EQ(log.back()["n"], 31);
  EXPECT_EQ(keysOf(log.front()), (std::vector<std::string>{"t", "action", "n"}));
  EXPECT_EQ(log.front()["t"], "2023-11-14T22:13:20.000Z");
}

TEST_F(Reports, ThrottleAllowsOneReportPerKeyInFiveSeconds) {
  grivvet::app::testing::ensureApp();
  auto calls = std::make_shared<grivvet::app::testing::HeldCalls>();
  auto client = std::make_shared<protocol::Client>(
      "http://127.0.0.1:9/", nullptr, std::chrono::seconds(20),
      std::make_unique<grivvet::app::testing::RecordingTransport>(calls));
  ErrorReporter::setClient(client);
  ErrorReporter::reportHandledError("same error", "ctx");
  // At 4.9 seconds the same error and context are dropped. The other context has a key of its own
  // and is sent at once.
  now += 4900ms;
  ErrorReporter::reportHandledError("same error", "ctx");
  ErrorReporter::reportHandledError("same error", "other context");
  // Now 5.1 seconds after the first report, but only 0.2 after the dropped one. It is sent, so a
  // dropped report does not start the wait again. That makes three requests.
  now += 200ms;
  ErrorReporter::reportHandledError("same error", "ctx");
  // Lets the event loop run work queued by the reports before the requests are counted.
  QCoreApplication::processEvents();
  ASSERT_EQ(calls->requests.size(), 3u);
  const Json body = Json::parse(calls->requests[0].body.toStdString());
  EXPECT_NE(body.dump().find("client_error"), std::string::npos);
  EXPECT_EQ(body.dump().find("device-123"), std::string::npos);

  CrashReporter::setClient(client);
  // The texts differ only after 120 characters, past the part that belongs to the throttle key. Of
  // the three crashes a and c are sent, which brings the total from 3 to 5.
  const auto a = std::make_exception_ptr(std::runtime_error(std::string(120, 'a') + "tail one"));
  const auto b = std::make_exception_ptr(std::runtime_error(std::string(120, 'a') + "tail two"));
  const auto c = std::make_exception_ptr(std::logic_error(std::string(120, 'a') + "tail one"));
  CrashReporter::reportError(a);
  CrashReporter::reportError(b);  // same type and first 120 characters: dropped
  CrashReporter::reportError(c);  // another type: sent
  QCoreApplication::processEvents();
  EXPECT_EQ(calls->requests.size(), 5u);
}

TEST_F(Reports, SessionStartOncePerProcessAndFtueStepsOncePerDevice) {
  grivvet::app::testing::ensureApp();
  SessionTracker::resetForTests();
  FtueTracker::resetForTests();
  auto secrets = std::make_shared<grivvet::app::testing::MemorySecrets>();
  // The event builder reads the raw id from this store and must put only its hash into the event.
  secrets->values["device_id"] = "device-raw";
  const auto first =
      QCoro::waitFor(SessionTracker::buildSessionStartEvent(secrets, QString("acc"), 7));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(keysOf(first->data),
            (std::vector<std::string>{"platform", "version", "deviceId", "accountId", "device"}));
  EXPECT_EQ(first->data["deviceId"], ReportIdentifiers::hashDeviceId("device-raw").toStdString());
  // The same arguments give no event the second time, because the start was already built in this
  // process.
  EXPECT_FALSE(QCoro::waitFor(SessionTracker::buildSessionStartEvent(secrets, QString("acc"), 7))
                   .has_value());

  const Json step =
      FtueTracker::buildPayload("ftue_start_tapped", std::nullopt, QString("device-raw"));
  // A step carries the device but no account id or version, unlike the session event above.
  EXPECT_EQ(keysOf(step), (std::vector<std::string>{"step", "deviceId", "platform", "device"}));

  auto calls = std::make_shared<grivvet::app::testing::HeldCalls>();
  auto client = std::make_shared<protocol::Client>(
      "http://127.0.0.1:9/", nullptr, std::chrono::seconds(20),
      std::make_unique<grivvet::app::testing::RecordingTransport>(calls));
  auto prefs = std::make_shared<MemoryPreferences>();
  QCoro::waitFor(
      FtueTracker::logStepWithClient(client, secrets, prefs, std::nullopt, std::nullopt));
  EXPECT_TRUE(calls->requests.empty()) << "a device not marked new sends no step";
  QCoro::waitFor(FtueTracker::markAsNewUser(prefs));
  // The first mark wins: a later call for a returning user must not turn the stored flag back, or
  // the remaining steps of a new user would be lost.
  QCoro::waitFor(FtueTracker::markAsReturningUser(prefs));
  EXPECT_EQ(prefs->getBool("ftue_is_new_user"), std::optional<bool>(true));
  // The same step twice gives one request, since the first call notes it as sent.
  for (int i = 0; i < 2; ++i)
    QCoro::waitFor(
        FtueTracker::logStepWithClient(client, secrets, prefs, std::nullopt, std::nullopt));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls->requests.size(), 1u);
  FtueTracker::resetForTests();  // a restart: the stored set still holds the step
  QCoro::waitFor(
      FtueTracker::logStepWithClient(client, secrets, prefs, std::nullopt, std::nullopt));
  QCoreApplication::processEvents();
  // The reset forgot what was in memory, so the unchanged count shows that the preferences alone
  // prevent a repeat.
  EXPECT_EQ(calls->requests.size(), 1u);
}
