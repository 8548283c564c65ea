// Zero-touch sign-in, session restore and the account-level operations against the stand-in.

#include "standin_session.h"

#include "core/services/geo_service.h"
#include "core/services/report_identifiers.h"
#include "core/wall_timers.h"
#include "protocol/client.h"

using namespace grivvet;
using namespace grivvet::app;
using namespace grivvet::app::testing;

namespace {

// Matches whole route names only. The cast to int lets callers compare the result with plain
// literals.
int count(const std::vector<std::string>& routes, const std::string& route) {
  return static_cast<int>(std::count(routes.begin(), routes.end(), route));
}

}  // namespace

TEST(SignIn, FreshDeviceSignsInWithoutInputAndTheNextStartRestoresTheSession) {
  Standin standin;
  Device device;
  // The capture starts before the service is created so that it also holds the earliest start-up
  // lines.
  ConsoleCapture console;

  auto first = device.startService(standin);
  QCoro::waitFor(first->initAccount());
  ASSERT_TRUE(first->currentAccount().has_value());
  const auto deviceId = device.secrets->values.at("device_id");
  // An empty id would also spoil the console scan below, since every line contains the empty
  // string.
  EXPECT_FALSE(deviceId.isEmpty());
  EXPECT_TRUE(
      console.contains("Using configured URL (" + standin.base() + "), skipping DNS setup"));
  EXPECT_TRUE(console.contains("No active session, attempting Zero-Touch login..."));
  EXPECT_TRUE(console.contains("Zero-Touch Login Successful."));
  EXPECT_TRUE(console.contains("Server version: "));
  // Credentials live in secure storage only and never reach the console.
  EXPECT_TRUE(device.preferences->keys().isEmpty());
  for (const auto& line : console.lines())
    EXPECT_FALSE(line.contains(deviceId)) << line.toStdString();
  EXPECT_EQ(count(standin.routes(), "account.authenticate"), 1);

  // A second run on the same device: the stored key still works, no new sign-in is made.
  auto second = device.startService(standin);
  QCoro::waitFor(second->initAccount());
  // The second service shares only the device's storage with the first. The same account id
  // together with an authenticate count still at 1 shows that the stored key alone brought the
  // session back.
  ASSERT_TRUE(second->currentAccount().has_value());
  EXPECT_EQ(second->currentAccount()->id, first->currentAccount()->id);
  EXPECT_TRUE(console.contains("Session restored for user: "));
  EXPECT_EQ(count(standin.routes(), "account.authenticate"), 1);
  EXPECT_EQ(device.secrets->values.at("device_id"), deviceId);
}

TEST(SignIn, AStaleKeySignsTheSameDeviceInAgain) {
  Standin standin;
  Device device;
  auto first = device.startService(standin);
  QCoro::waitFor(first->initAccount());
  ASSERT_TRUE(first->currentAccount().has_value());

  // The server no longer knows the stored key (as after a server reset).
  for (auto& [name, value] : device.secrets->values)
    if (name != "device_id" && value.contains(':') && !value.startsWith('{')) value = "999:stale";

  // The loop above spoils only values that contain a colon and do not start with a brace, and it
  // skips device_id by name. The device identity has to survive, because it is what leads the new
  // sign-in back to the same account.
  auto second = device.startService(standin);
  QCoro::waitFor(second->initAccount());
  ASSERT_TRUE(second->currentAccount().has_value());
  EXPECT_EQ(second->currentAccount()->id, first->currentAccount()->id);
  const auto routes = standin.routes();
  // One call comes from the first start and one from the recovery. A count of 1 would mean the
  // stale key was accepted, and 3 or more that sign-in was repeated.
  EXPECT_EQ(count(routes, "account.authenticate"), 2);
}

TEST(SignIn, OverlappingRunsRunOneAfterAnother) {
  Standin standin;
  Device device;
  auto api = device.startService(standin);
  // Both tasks are started before either is awaited, which is what makes the runs overlap.
  // Awaiting the first before creating the second would test nothing but two runs in sequence.
  auto a = api->initAccount();
  auto b = api->initAccount();
  QCoro::waitFor(std::move(a));
  QCoro::waitFor(std::move(b));
  ASSERT_TRUE(api->currentAccount().has_value());
  // The second run found the first run's session instead of signing in a second time.
  EXPECT_EQ(count(standin.routes(), "account.authenticate"), 1);
}

TEST(SignIn, ResetStartsAsANewDevice) {
  Standin standin;
  Device device;
  auto api = device.startService(standin);
  QCoro::waitFor(api->initAccount());
  // The account id and the device id are copied before the reset, which replaces both. The account
  // is read again right after the reset, so resetAccount has to complete the new sign-in before it
  // returns true.
  const auto oldAccount = api->currentAccount()->id;
  const auto oldDevice = device.secrets->values.at("device_id");
  EXPECT_TRUE(QCoro::waitFor(api->resetAccount()));
  ASSERT_TRUE(api->currentAccount().has_value());
  EXPECT_NE(api->currentAccount()->id, oldAccount);
  EXPECT_NE(device.secrets->values.at("device_id"), oldDevice);
}

TEST(SignIn, CountryCodesOfNewFightersAreFilledInBackground) {
  Standin standin;
  Device device;
  auto api = device.startService(standin);
  QCoro::waitFor(api->initAccount());
  ASSERT_TRUE(QCoro::waitFor(api->recruitCharacter("Bramble", Species::fox)).has_value());
  ASSERT_FALSE(QCoro::waitFor(api->fetchMyFightersFromServer()).empty());
  // The recruit carried the detected country already; nothing lacks one, so no sync call.
  QCoro::waitFor(api->syncCountryCode());
  EXPECT_EQ(count(standin.routes(), "fighter.updateCountryCode"), 0);
  EXPECT_EQ(QCoro::waitFor(api->fetchMyFightersFromServer()).front().countryCode,
            std::optional<std::string>("US"));
}

TEST(SignIn, FightersWithoutACountryGetTheDetectedOneAfterSignIn) {
  Standin standin;
  Device device;
  // A country remembered from an earlier test could let the recruit below carry one without asking
  // the server, and the canned 404 would then have no effect.
  GeoService::forgetForTests();
  auto api = device.startService(standin);
  QCoro::waitFor(api->initAccount());
  // With the lookup failing, the fighter is stored without a country. The lookup has to work again
  // by the time the second service starts, as that run is expected to detect US.
  standin.can("/country_code/", 404, "");
  ASSERT_TRUE(QCoro::waitFor(api->recruitCharacter("Nomad", Species::ram)).has_value());
  ConsoleCapture console;
  auto restarted = device.startService(standin);  // its account lists a fighter without a country
  QCoro::waitFor(restarted->initAccount());
  // The fill-in runs in the background and may still be under way when initAccount returns, so the
  // test waits for its log line before reading the fighter back.
  ASSERT_TRUE(spinUntil([&] { return console.contains("Synced country US for Nomad"); }));
  // Reads through the first service, which did not start the sync, so the value has to come from
  // what the server stored.
  EXPECT_EQ(QCoro::waitFor(api->fetchMyFightersFromServer()).front().countryCode,
            std::optional<std::string>("US"));
}

TEST(GameOperations, NeutralAndPassingErrors) {
  Standin standin;
  Device device;
  auto api = device.startService(standin);
  QCoro::waitFor(api->initAccount());
  standin.can("social.isNameAvailable", 500, "boom");
  standin.can("fighter.deleteFighter", 500, "boom");
  standin.can("battle.claimSingleOfflineBattle", 500, "boom");
  // The neutral answer differs by call: on a server error a name counts as available, while a
  // deletion or an offline claim counts as not done. None of the three lets the error out.
  EXPECT_TRUE(QCoro::waitFor(api->isNameAvailable("Anyone")));
  EXPECT_FALSE(QCoro::waitFor(api->deleteFighter("nope")));
  EXPECT_FALSE(QCoro::waitFor(api->claimSingleOfflineBattle(1, 0)));

  standin.can("social.updateFighterNameWithReason", 500, "boom");
  const auto error = failureOf(api->updateFighterName("x", "y"));
  // Rethrowing a null exception pointer is undefined, so the test must stop here if the call did
  // not fail.
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), protocol::ServerCallError);

  const auto fighter = QCoro::waitFor(api->recruitCharacter("Thorn", Species::wolf));
  ASSERT_TRUE(fighter.has_value());
  struct Case {
    std::string answer;
    std::optional<NameUpdateRejection> expected;
  };
  // The answers are JSON text, hence the inner quotes. A known reason maps to its own value, an
  // unknown one such as banana falls back to serverError, and ok gives an empty optional, meaning
  // that nothing was rejected.
  for (const Case& c :
       {Case{"\"name_taken\"", NameUpdateRejection::nameTaken},
        Case{"\"banana\"", NameUpdateRejection::serverError}, Case{"\"ok\"", std::nullopt}}) {
    standin.can("social.updateFighterNameWithReason", 200, c.answer);
    EXPECT_EQ(QCoro::waitFor(api->updateFighterName(fighter->id, "Other")), c.expected) << c.answer;
  }
  // A refused claim makes no second call.
  EXPECT_FALSE(QCoro::waitFor(api->claimReward(*fighter, 5)).has_value());
  const auto routes = standin.routes();
  // Any follow-up request after the refused claim would have been listed after it, so the claim
  // being last shows there was none.
  EXPECT_EQ(routes.back(), "battle.claim");
}

TEST(GameOperations, ABattleStartThatOutlastsItsLimitGivesNull) {
  Standin standin;
  Device device;
  // With fake timers the 15-second limit passes only when the test advances them, so the timeout
  // needs no real wait.
  FakeWallTimers timers;
  auto api = device.startService(standin, &timers);
  QCoro::waitFor(api->initAccount());
  const auto fighter = QCoro::waitFor(api->recruitCharacter("Slowpoke", Species::otter));
  ASSERT_TRUE(fighter.has_value());
  ConsoleCapture console;
  // The last argument holds the answer back for 16 seconds, one more than the limit, so the real
  // reply cannot arrive before the timeout is triggered.
  standin.can("battle.startBattle", 200, "null", 1, 16'000);
  // The outer optional says whether the coroutine has finished, the inner one whether a battle was
  // started. The expected end is a filled outer value around an empty inner one. It is declared
  // before the task that writes to it by reference, so it outlives that task.
  std::optional<std::optional<BattleStart>> result;
  // A lambda coroutine must not capture: its closure is gone after the first suspension.
  auto run = [](std::shared_ptr<ApiService> service, Fighter f,
                std::optional<std::optional<BattleStart>>& out) -> QCoro::Task<void> {
    auto start = service->startBattle(f);
    out = co_await std::move(start);
  }(api, *fighter, result);
  // The request must have reached the server before time moves on. Advancing earlier could pass
  // the deadline before the call was under way.
  ASSERT_TRUE(spinUntil([&] { return standin.routes().back() == "battle.startBattle"; }));
  timers.advance(std::chrono::seconds(15));
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }, 2'000));
  EXPECT_FALSE(result->has_value());
  EXPECT_TRUE(console.contains("startBattle timed out after 0:00:15.000000"));
}

TEST(GameOperations, CreateChallengeLogsInByDeviceFirst) {
  Standin standin;
  Device device;
  auto first = device.startService(standin);
  QCoro::waitFor(first->initAccount());
  const auto fighter = QCoro::waitFor(first->recruitCharacter("Vex", Species::moth));
  ASSERT_TRUE(fighter.has_value());

  // This service has run no initAccount, so createChallenge has to load the account itself; the
  // check on currentAccount below shows that it did.
  auto fresh = device.startService(standin);  // same device, account not loaded yet
  // The key is already stored, so calls are signed in; only the account is missing.
  const auto info = QCoro::waitFor(fresh->createChallenge(fighter->id));
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(fresh->currentAccount().has_value());
  EXPECT_FALSE(info->code.empty());
}
