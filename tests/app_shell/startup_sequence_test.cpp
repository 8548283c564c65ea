// The start-up sequence: its order, the 3 s retries while the server is down, time limits, and a
// Retry tap during the pause.

#include "support/app_on_standin.h"

#include "core/services/app_asset_loader.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/ability_frame.h"
#include "main/app_startup.h"
#include "main/skirmora_app.h"
#include "ui/screens/dashboard/fighter_dashboard.h"

#include <gmock/gmock.h>

#include <coroutine>
#include <stdexcept>

namespace grivvet::app {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// An awaitable that suspends until open() (a server call that has not answered yet). Copies share
// one state: GCC copies awaiters into the coroutine frame.
class StartupGate {
 public:
  // Once opened, the gate lets later awaits pass without suspending.
  bool await_ready() const { return s_->open; }
  // Holds one waiter; a second await before open() would replace the first handle, so use a gate
  // for one hanging call at a time.
  void await_suspend(std::coroutine_handle<> h) { s_->waiter = h; }
  void await_resume() const {}
  void open() {
    s_->open = true;
    // The handle is cleared before resuming, so a second open() resumes nothing. The coroutine
    // runs on inside this call, which lets a test check the outcome on the next line.
    if (auto h = std::exchange(s_->waiter, {})) h.resume();
  }

 private:
  struct State {
    bool open = false;
    std::coroutine_handle<> waiter;
  };
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

// Time moves only when a test advances the fake timers, and steps without a gate finish at once,
// so no event loop is needed.
struct StartupSequence : ::testing::Test {
  FakeWallTimers timers;
  std::vector<std::string> calls;
  std::vector<QString> lines;
  bool serverDown = false;
  // Null means that the step answers at once. The pointers are read when a step is called, so a
  // test can change them between attempts.
  StartupGate* accountGate = nullptr;
  StartupGate* assetsGate = nullptr;

  StartupSequence() {
    Debug::setConsoleSink([this](const QString& line) { lines.push_back(line); });
  }
  // The sink captures this and must be removed before lines is destroyed.
  ~StartupSequence() override { Debug::setConsoleSink(nullptr); }

  // The name is recorded before the gate is awaited, so a hanging step already counts as called.
  // The server flag comes as a pointer so that its value is read after the gate opens.
  QCoro::Task<void> step(std::string name, StartupGate* gate = nullptr,
                         const bool* down = nullptr) {
    calls.push_back(name);
    if (gate) co_await *gate;
    // The server is asked when the call is answered.
    if (down && *down) throw std::runtime_error("SocketException: Connection refused");
  }

  // Wires each step to the call log. Account is the one step that can throw here; sprites and
  // reporters are plain calls that are not awaited. The steps capture this, so the result must not
  // outlive the fixture.
  std::shared_ptr<AppStartup> make() {
    StartupSteps s;
    s.initDeepLinks = [this] { return step("links"); };
    s.loadRequiredAssets = [this] { return step("assets", assetsGate); };
    s.startSpritePreload = [this] { calls.push_back("sprites"); };
    s.initAccount = [this] { return step("account", accountGate, &serverDown); };
    s.accountReady = [this] { calls.push_back("reporters"); };
    s.loadFighters = [this] { return step("fighters"); };
    s.markUser = [this] { return step("user"); };
    s.resolvePendingChallenge = [this] { return step("challenge"); };
    return AppStartup::create(std::move(s), timers);
  }

  // Counts attempts by their log lines, so clearing lines also restarts this count.
  int attemptsLogged() const {
    int n = 0;
    for (const auto& l : lines)
      if (l.contains("Starting (Attempt ")) ++n;
    return n;
  }
  bool logged(const QString& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return l.contains(text); });
  }
};

TEST_F(StartupSequence, RunsTheStepsInOrderAndCompletes) {
  auto startup = make();
  int changes = 0;
  startup->onChanged = [&] { ++changes; };
  // The first attempt is started with retry() as well. No gate is set, so the whole sequence has
  // finished when it returns.
  startup->retry();
  EXPECT_THAT(calls, ElementsAre("links", "assets", "sprites", "account", "reporters", "fighters",
                                 "user", "challenge"));
  EXPECT_TRUE(startup->isInit());
  EXPECT_FALSE(startup->isInitializing());
  EXPECT_FALSE(startup->errorMessage());
  EXPECT_GE(changes, 2);
  EXPECT_TRUE(logged("_isInit set to true."));
  // Time limits set for the steps must not stay behind once the steps are done.
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(StartupSequence, RetriesEveryThreeSecondsWhileTheServerIsDownThenSucceeds) {
  serverDown = true;
  auto startup = make();
  startup->retry();
  EXPECT_FALSE(startup->isInit());
  EXPECT_EQ(startup->retryCount(), 1);
  // The user sees the short message, while the cause goes to the log.
  EXPECT_EQ(startup->errorMessage(), QStringLiteral("Connection failed"));
  EXPECT_TRUE(logged("Connection failed: SocketException: Connection refused"));
  // The steps after the failing one do not run.
  EXPECT_THAT(calls, ElementsAre("links", "assets", "sprites", "account"));

  // Pins the pause to the millisecond: nothing at 2999 ms, the second attempt at 3000 ms.
  timers.advance(2999ms);
  EXPECT_EQ(attemptsLogged(), 1);
  timers.advance(1ms);
  EXPECT_EQ(attemptsLogged(), 2);
  EXPECT_TRUE(logged("Starting (Attempt 2)..."));
  EXPECT_EQ(startup->retryCount(), 2);

  timers.advance(3s);
  EXPECT_TRUE(logged("Starting (Attempt 3)..."));
  // The third attempt failed at 6 s; the server is back before the fourth at 9 s.
  serverDown = false;
  timers.advance(3s);
  EXPECT_TRUE(logged("Starting (Attempt 4)..."));
  EXPECT_TRUE(startup->isInit());
  EXPECT_FALSE(startup->errorMessage());
  // Done: no further attempt is scheduled.
  timers.advance(30s);
  EXPECT_EQ(attemptsLogged(), 4);
}

TEST_F(StartupSequence, TheErrorClearsWhenTheNextAttemptBegins) {
  serverDown = true;
  StartupGate gate;
  auto startup = make();
  startup->retry();
  ASSERT_TRUE(startup->errorMessage());
  // Set after the first failure, so that the second attempt hangs and its state can be looked at
  // midway.
  accountGate = &gate;
  timers.advance(3s);
  EXPECT_TRUE(startup->isInitializing());
  EXPECT_FALSE(startup->errorMessage());  // the connecting dots come back
  // The server is still down when the call resumes, so this attempt fails too.
  gate.open();
  EXPECT_EQ(startup->errorMessage(), QStringLiteral("Connection failed"));
}

TEST_F(StartupSequence, HangingSignInAndAssetsFailAtTheirLimits) {
  struct Case {
    bool hangAssets;
    std::chrono::milliseconds limit;
  };
  // Sign-in may take 10 s and the assets 30 s; each case checks 1 ms before its limit and then the
  // limit itself.
  for (const Case c : {Case{false, 10'000ms}, Case{true, 30'000ms}}) {
    StartupGate gate;
    accountGate = c.hangAssets ? nullptr : &gate;
    assetsGate = c.hangAssets ? &gate : nullptr;
    // Both cases share one fixture, so the first case's timeout line would otherwise satisfy the
    // second.
    lines.clear();
    auto startup = make();
    startup->retry();
    timers.advance(c.limit - 1ms);
    EXPECT_TRUE(startup->isInitializing()) << c.limit.count();
    timers.advance(1ms);
    EXPECT_FALSE(startup->isInitializing()) << c.limit.count();
    EXPECT_EQ(startup->retryCount(), 1);
    EXPECT_TRUE(logged("Connection failed: TimeoutException")) << c.limit.count();
    // Stops the retry due 3 s later; otherwise this sequence could run on into the next case on
    // the shared timers. The minute that follows lets leftover timers run out.
    startup->detach();
    timers.advance(1min);
  }
}

TEST_F(StartupSequence, RetryTapDuringThePauseStartsAtOnceAndTheTimerStartsNone) {
  serverDown = true;
  auto startup = make();
  startup->retry();
  timers.advance(1s);
  StartupGate gate;
  accountGate = &gate;
  startup->retry();  // the Retry Connection button
  EXPECT_EQ(attemptsLogged(), 2);
  startup->retry();  // a second tap while the attempt runs does nothing
  EXPECT_EQ(attemptsLogged(), 2);
  // 1 s before the tap and 2 s here reach the 3 s at which the first pause ends.
  timers.advance(2s);  // the first pause ends while attempt 2 runs
  EXPECT_EQ(attemptsLogged(), 2);
  // Must come before the gate opens, because the step reads the flag when it resumes.
  serverDown = false;
  gate.open();
  EXPECT_TRUE(startup->isInit());
}

TEST_F(StartupSequence, NothingIsRetriedOrShownOnceDetached) {
  serverDown = true;
  auto startup = make();
  int changes = 0;
  startup->onChanged = [&] { ++changes; };
  startup->retry();
  // Taken after the failed attempt, so that just the changes made after detaching would count.
  const int before = changes;
  startup->detach();
  timers.advance(10s);
  EXPECT_EQ(attemptsLogged(), 1);
  EXPECT_EQ(changes, before);
}

// The app's asset step also readies what a hub page's first frame would otherwise decode; the
// ability sheets it already holds among the UI sheets are the same pixels, not a second decode.
TEST(StartupAssets, TheAssetStepLoadsTheAbilitySheets) {
  testing::ensureGuiApp();
  // Drops sheets that an earlier test in this process may have loaded, so the step has to load
  // them itself.
  kit::AbilityAssetLoader::resetForTests();
  QCoro::waitFor(loadRequiredAssets());
  const auto sheets = kit::AbilityAssetLoader::sheets();
  ASSERT_NE(sheets, nullptr);
  EXPECT_FALSE(kit::AbilityAssetLoader::frameSheet().isNull());
  const auto ui = AppAssetLoader::spriteSheets();
  ASSERT_NE(ui, nullptr);
  // An empty map would let the loop below pass without checking anything.
  ASSERT_FALSE(sheets->isEmpty());
  for (auto it = sheets->cbegin(); it != sheets->cend(); ++it) {
    ASSERT_TRUE(ui->contains(it.key())) << qPrintable(it.key());
    // Qt's cacheKey is shared by copies of the same pixels, while a separate decode would get a
    // different one.
    EXPECT_EQ(it.value().cacheKey(), ui->value(it.key()).cacheKey()) << qPrintable(it.key());
  }
}

TEST(StartupAssets, TheAssetStepDecodesTheDashboardsPictures) {
  testing::ensureGuiApp();
  // Emptied first, so that a picture held afterwards was put there by the asset step.
  kit::KitImages::clear();
  QCoro::waitFor(loadRequiredAssets());
  const QStringList pictures = dashboardPictures();
  ASSERT_FALSE(pictures.isEmpty());
  for (const QString& path : pictures) EXPECT_TRUE(kit::KitImages::holds(path)) << qPrintable(path);
}

}  // namespace
}  // namespace grivvet::app
