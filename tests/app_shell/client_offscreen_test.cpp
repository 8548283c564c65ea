// The real app root, offscreen, against the stand-in server: it signs in without input, shows
// the server version, and Start leads to the home page (first-run selection on a fresh device).

#include "support/app_on_standin.h"
#include "support/standin_process.h"

#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/asset_delivery_service.h"
#include "core/wall_timers.h"
#include "services/preferences.h"

#include "audio/fake_audio_engine.h"
#include "core/offscreen_host.h"
#include "core/services/audio_service.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/ui_root.h"
#include "main/kit_wiring.h"
#include "main/skirmora_app.h"
#include "services/deep_links.h"
#include "services/url_opener.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>

#include <gmock/gmock.h>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

void saveShot(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(GRIVVET_KIT_WIRING_SHOTS);
  QDir().mkpath(dir);
  image.save(dir + "/" + name + ".png");
}

// The app root as the program runs it (the kit's dialogs, sounds and the bitmap font that the
// shared sheets load with wired in), launched by a challenge link, in an offscreen 1280x720 host.
struct RunningApp {
  grivvet::FakeDeepLinkSource links;
  KitWiring wiring;
  std::optional<ui::UiRoot> root;  // outlives the host, which lets go of it when destroyed
  OffscreenHost host{QSize(1280, 720)};

  // `uiTimers`: the page's wall-clock timers (snack bars, dots), the system's when none.
  RunningApp(state::ProviderContainer& container, const QUrl& launch,
             WallTimers* uiTimers = nullptr)
      : wiring(container) {
    links.launch = launch;
    ChallengeDeepLinkService::instance().bind(
        &links, {QStringLiteral("127.0.0.1"), QStringLiteral("grivvet")});
    root.emplace(state::ProviderScope::make(container, SkirmoraApp::make({})));
    if (uiTimers) root->setTimers(uiTimers);
    host.setClient(&*root);
  }
  ~RunningApp() {
    host.setClient(nullptr);
    // The test process keeps its application to the end.
    finishImageDecodes();
    ChallengeDeepLinkService::instance().resetForTests();
  }
  bool pumpUntil(const std::function<bool()>& done) {
    return spinUntil([&] {
      host.pump(1.0 / 60);
      return done();
    });
  }
};

TEST(ClientOffscreen, SignsInWithoutInputAndStartReachesTheHomePage) {
  ensureGuiApp();
  Standin standin;
  ConsoleCapture console;

  state::ProviderContainer container;
  useStandinEnvironment(container, standin.base(), std::make_shared<MemorySecrets>());
  // Launched by a challenge link whose code the server does not know.
  RunningApp app(container, QUrl(QStringLiteral("grivvet://fight/NOSUCHCODE")));
  OffscreenHost& host = app.host;
  auto pumpUntil = [&](const std::function<bool()>& done) { return app.pumpUntil(done); };
  ASSERT_TRUE(pumpUntil([&] { return console.contains("_isInit set to true."); }));
  EXPECT_TRUE(console.contains("Zero-Touch Login Successful."));
  EXPECT_TRUE(container.read(apiProvider)->serverVersion().has_value());
  // The rejected code still lets start-up complete; Start, not Accept Challenge.
  EXPECT_TRUE(console.contains("Resolving pending challenge: NOSUCHCODE"));
  EXPECT_TRUE(console.contains("Challenge code invalid: "));
  EXPECT_FALSE(container.read(pendingChallengeProvider).value().has_value());
  // The backdrop's intro ends; then the Start button (green face) takes taps.
  host.pump(1.0 / 60, 6 * 60);
  const auto start = centreOf(host.image(), QColor(0xFF3F6340));
  ASSERT_TRUE(start);
  host.tap(*start);
  ASSERT_TRUE(pumpUntil([&] { return container.read(appStartedProvider).value(); }));
  host.pump(1.0 / 60, 30);
  EXPECT_TRUE(container.read(gameProvider).state().isFirstRun);
  // The home page's root on a fresh device: the first-run selection page.
  EXPECT_TRUE(console.contains("[AppHome]") || container.read(gameProvider).state().isFirstRun);
  EXPECT_TRUE(container.read(gameProvider).state().roster.empty());

  // A challenge link while the home page is shown: back to the start screen; the code is looked
  // up as a launch link's is, and one the server does not know leaves nothing to accept.
  app.links.deliver(QUrl(QStringLiteral("grivvet://fight/WARM1")));
  host.pump(1.0 / 60, 5);
  EXPECT_FALSE(container.read(appStartedProvider).value());
  EXPECT_TRUE(console.contains("Warm-start challenge received: WARM1"));
  ASSERT_TRUE(pumpUntil([&] {
    return std::count_if(console.lines().begin(), console.lines().end(), [](const QString& l) {
             return l.contains("Challenge code invalid");
           }) == 2;  // the launch link's, then this one's
  }));
  EXPECT_FALSE(container.read(pendingChallengeProvider).value().has_value());
}

TEST(ClientOffscreen, AChallengeLinkAtLaunchLeadsThroughAcceptChallengeToTheBattle) {
  ensureGuiApp();
  Standin standin;
  ConsoleCapture console;

  auto serviceFor = [&](std::shared_ptr<MemorySecrets> secrets) {
    ApiDependencies deps;
    deps.config = AppConfig::forServer(standin.base());
    deps.secrets = std::move(secrets);
    return ApiService::create(std::move(deps));
  };
  // The challenger shares a link to their fighter.
  auto challenger = serviceFor(std::make_shared<MemorySecrets>());
  QCoro::waitFor(challenger->initAccount());
  auto alpha = QCoro::waitFor(challenger->recruitCharacter("Alpha", Species::wolf));
  ASSERT_TRUE(alpha);
  auto info = QCoro::waitFor(challenger->createChallenge(alpha->id));
  ASSERT_TRUE(info);
  // The player already has a fighter on this device.
  auto secrets = std::make_shared<MemorySecrets>();
  {
    auto before = serviceFor(secrets);
    QCoro::waitFor(before->initAccount());
    ASSERT_TRUE(QCoro::waitFor(before->recruitCharacter("Beta", Species::fox)));
  }

  state::ProviderContainer container;
  useStandinEnvironment(container, standin.base(), secrets);
  RunningApp app(container,
                 QUrl(QStringLiteral("grivvet://fight/") + QString::fromStdString(info->code)));
  OffscreenHost& host = app.host;
  auto pumpUntil = [&](const std::function<bool()>& done) { return app.pumpUntil(done); };

  ASSERT_TRUE(pumpUntil([&] { return console.contains("_isInit set to true."); }));
  EXPECT_TRUE(console.contains("Pending challenge stored: Alpha"));
  ASSERT_TRUE(container.read(pendingChallengeProvider).value().has_value());
  EXPECT_EQ(container.read(pendingChallengeProvider).value()->challengerName,
            QStringLiteral("Alpha"));

  host.pump(1.0 / 60, 6 * 60);
  const auto accept = centreOf(host.image(), QColor(0xFF3F6340));
  ASSERT_TRUE(accept);
  host.tap(*accept);  // Accept Challenge
  ASSERT_TRUE(pumpUntil([&] { return container.read(appStartedProvider).value(); }));
  ASSERT_TRUE(pumpUntil([&] { return console.contains("Starting challenge battle vs Alpha..."); }));
  // The versus page: a tap skips its entrances, then FIGHT.
  ASSERT_TRUE(
      pumpUntil([&] { return container.read(gameProvider).state().currentOpponent.has_value(); }));
  host.pump(1.0 / 60, 30);
  host.tap(kIntroSkipTap);
  host.pump(1.0 / 60, 60);
  const QImage versus = host.image();
  host.tap(kIntroFight);
  host.pump(1.0 / 60, 30);
  // The battle scene replaced the versus page.
  EXPECT_NE(host.image().pixelColor(640, 620), versus.pixelColor(640, 620));
  // The pending challenge was fought once: one server call, however the pages covered the home.
  auto count = [&](const char* text) {
    return std::count_if(console.lines().begin(), console.lines().end(),
                         [&](const QString& l) { return l.contains(QLatin1String(text)); });
  };
  EXPECT_EQ(count("Starting challenge battle vs Alpha..."), 1);
  EXPECT_EQ(count("Challenge battle started:"), 1);
}

// A fresh device: Start, the first-run selection, a starter card, its first battle's versus page
// and the battle. The selection recruits once and starts one battle under one key.
TEST(ClientOffscreen, AFreshDevicePicksAFirstFighterAndReachesItsFirstBattle) {
  ensureGuiApp();
  Standin standin;
  ConsoleCapture console;
  state::ProviderContainer container;
  useStandinEnvironment(container, standin.base(), std::make_shared<MemorySecrets>());
  RunningApp app(container, QUrl());
  OffscreenHost& host = app.host;
  auto pumpUntil = [&](const std::function<bool()>& done) { return app.pumpUntil(done); };
  ASSERT_TRUE(pumpUntil([&] { return console.contains("_isInit set to true."); }));
  host.pump(1.0 / 60, 6 * 60);
  const auto start = centreOf(host.image(), QColor(0xFF3F6340));
  ASSERT_TRUE(start);
  host.tap(*start);
  ASSERT_TRUE(pumpUntil([&] { return container.read(appStartedProvider).value(); }));
  // The entrance runs for 2 s once the sheets are loaded.
  host.pump(1.0 / 60, 3 * 60);
  saveShot(host.image(), "first_run_selection");

  // The middle starter card (lizard), twice: the second tap is ignored while the first runs.
  const QPointF card(640, 430);
  host.tap(card);
  host.tap(card);
  ASSERT_TRUE(pumpUntil([&] { return console.contains("First battle started: "); }));
  auto count = [&](const char* text) {
    return std::count_if(console.lines().begin(), console.lines().end(),
                         [&](const QString& l) { return l.contains(QLatin1String(text)); });
  };
  EXPECT_EQ(count("First battle started: "), 1);
  const auto& game = container.read(gameProvider).state();
  ASSERT_EQ(game.roster.size(), 1u);
  ASSERT_TRUE(game.activeFighter);
  EXPECT_EQ(game.activeFighter->species, Species::lizard);

  // The versus page, skipped; FIGHT: the battle scene.
  host.pump(1.0 / 60, 30);
  host.tap(kIntroSkipTap);
  host.pump(1.0 / 60, 60);
  saveShot(host.image(), "match_intro_skipped");
  // The player's first special move opens its detail card; a tap on the backdrop closes it.
  host.tap(QPointF(90, 610));
  host.pump(1.0 / 60, 30);
  EXPECT_TRUE(console.contains("Showing details for "));
  saveShot(host.image(), "match_intro_ability_details");
  host.tap(QPointF(20, 20));
  host.pump(1.0 / 60, 30);
  const QImage versus = host.image();
  host.tap(kIntroFight);
  host.pump(1.0 / 60, 60);
  EXPECT_NE(host.image().pixelColor(640, 620), versus.pixelColor(640, 620));
  saveShot(host.image(), "first_run_battle");
}

// The first frame comes at once: the start screen in its connecting state over its backdrop,
// while the required assets and the sprites are still decoding (they take seconds on a busy
// machine), and the dots go on moving meanwhile.
TEST(ClientOffscreen, TheFirstFrameShowsTheConnectingStartScreenBeforeTheLoadingEnds) {
  ensureGuiApp();
  Standin standin;
  ConsoleCapture console;
  AppAssetLoader::resetForTests();  // an earlier app in this process may have loaded them
  state::ProviderContainer container;
  useStandinEnvironment(container, standin.base(), std::make_shared<MemorySecrets>());
  RunningApp app(container, QUrl());
  OffscreenHost& host = app.host;
  host.pump(1.0 / 60);
  const QImage first = host.image();
  EXPECT_FALSE(console.contains("Required UI assets loaded."));
  EXPECT_FALSE(console.contains("Preload complete"));
  int lit = 0;
  for (int y = 0; y < first.height(); y += 4)
    for (int x = 0; x < first.width(); x += 4) lit += qGray(first.pixel(x, y)) > 40 ? 1 : 0;
  EXPECT_GT(lit, first.width() * first.height() / 16 / 4) << "mostly black";
  // The connecting line is the only thing in the bottom middle that changes before start-up ends.
  const QRect status(440, 560, 400, 80);
  bool moved = false;
  for (int i = 0; i < 90 && !moved && !console.contains("_isInit set to true."); ++i) {
    host.pump(1.0 / 60);
    moved = host.image().copy(status) != first.copy(status);
  }
  EXPECT_TRUE(moved);
  // Then the loading ends as before; from scratch it may take long on a loaded machine.
  EXPECT_TRUE(spinUntil(
      [&] {
        host.pump(1.0 / 60);
        return console.contains("_isInit set to true.") &&
               console.contains("Sprite preload finished.");
      },
      60'000));
}

// No browser on the machine: Sign in with Google tells the player with the red sign-in snack bar
// (the terminal alone is no answer), and the button takes taps again.
TEST(ClientOffscreen, ASignInWithoutABrowserSaysSoOnScreen) {
  ensureGuiApp();
  Standin standin;
  ConsoleCapture console;
  state::ProviderContainer container;
  useStandinEnvironment(container, standin.base(), std::make_shared<MemorySecrets>());
  FakeUrlOpener noBrowser;
  noBrowser.succeeds = false;
  container.read(appEnvironmentProvider)->signIn.opener = &noBrowser;
  FakeWallTimers uiTimers;
  RunningApp app(container, QUrl(), &uiTimers);
  OffscreenHost& host = app.host;
  ASSERT_TRUE(app.pumpUntil([&] { return console.contains("_isInit set to true."); }));
  host.pump(1.0 / 60, 6 * 60);

  auto redPixels = [&] {
    const QImage frame = host.image();
    int n = 0;
    for (int y = 0; y < frame.height(); y += 2)
      for (int x = 0; x < frame.width(); x += 2) n += frame.pixelColor(x, y) == Qt::red ? 1 : 0;
    return n;
  };
  ASSERT_EQ(redPixels(), 0);
  const auto signIn = centreOf(host.image(), QColor(0xFF333333));
  ASSERT_TRUE(signIn);
  host.tap(*signIn);
  ASSERT_TRUE(app.pumpUntil([&] { return !noBrowser.opened.isEmpty(); }));
  host.pump(1.0 / 60, 40);  // the bar slides in
  saveShot(host.image(), "sign_in_without_browser");
  EXPECT_GT(redPixels(), 1000);
  EXPECT_TRUE(console.contains("Starting Desktop Google Sign-In..."));

  // The button is available again: a second press tries again.
  uiTimers.advance(std::chrono::seconds(5));
  host.pump(1.0 / 60, 60);  // the bar has gone
  EXPECT_EQ(redPixels(), 0);
  host.tap(*signIn);
  ASSERT_TRUE(app.pumpUntil([&] { return noBrowser.opened.size() == 2; }));
}

}  // namespace
}  // namespace grivvet::app

#endif
