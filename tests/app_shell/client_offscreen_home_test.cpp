// The home page on its own page stack, offscreen, against the stand-in server: a pending challenge
// is launched once per life of the home page, however often the pages pushed over it make the
// stack rebuild the covered home page; a failed launch returns to the start screen and the next
// life tries again.

#include "support/app_on_standin.h"
#include "support/standin_process.h"

#include "audio/fake_audio_engine.h"
#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/services/audio_service.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/ui_root.h"
#include "services/preferences.h"
#include "ui/screens/home/app_home.h"

#include <QGuiApplication>

#include <algorithm>

#include <gmock/gmock.h>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

int linesContaining(const ConsoleCapture& console, const QString& text) {
  int n = 0;
  for (const auto& l : console.lines()) n += l.contains(text) ? 1 : 0;
  return n;
}

// A signed-in player with one fighter, the home page as the first page of the root navigator.
class HomeOnStandin {
 public:
  HomeOnStandin() {
    ensureGuiApp();
    useStandinEnvironment(container, standin.base(), std::make_shared<MemorySecrets>());
  }
  ~HomeOnStandin() { host.setClient(nullptr); }

  // The challenger's code, and the player's own fighter loaded into the game state.
  std::string prepare() {
    ApiDependencies deps;
    deps.config = AppConfig::forServer(standin.base());
    deps.secrets = std::make_shared<MemorySecrets>();
    auto challenger = ApiService::create(std::move(deps));
    QCoro::waitFor(challenger->initAccount());
    auto alpha = QCoro::waitFor(challenger->recruitCharacter("Alpha", Species::wolf));
    auto info = alpha ? QCoro::waitFor(challenger->createChallenge(alpha->id)) : std::nullopt;
    auto api = container.read(apiProvider);
    QCoro::waitFor(api->initAccount());
    QCoro::waitFor(api->recruitCharacter("Beta", Species::fox));
    QCoro::waitFor(container.read(gameProvider).loadMyFighter());
    return info ? info->code : std::string();
  }

  // A new root navigator with the home page as its first page, as the app root makes one for each
  // life of the home page.
  void show() {
    navigatorKey = &navigatorKeys[lives++ % 2];
    root.setApp(state::ProviderScope::make(
        container,
        ui::Navigator::make({.initialRoute = ui::PageRoute::make(
                                 {.builder = [](ui::BuildContext&) { return AppHome::make(); },
                                  .transition = ui::PageTransition::None,
                                  .duration = 0}),
                             .key = ui::Key(*navigatorKey)})));
    if (!host.client()) host.setClient(&root);
  }

  bool pumpUntil(const std::function<bool()>& done) {
    return spinUntil([&] {
      host.pump(1.0 / 60);
      return done();
    });
  }
  std::size_t pages() const {
    auto* nav = dynamic_cast<ui::NavigatorState*>(navigatorKey->currentState());
    return nav ? nav->routes().size() : 0;
  }

  Standin standin;
  ConsoleCapture console;
  state::ProviderContainer container;
  ui::GlobalKey navigatorKeys[2];
  ui::GlobalKey* navigatorKey = nullptr;
  int lives = 0;
  ui::UiRoot root;
  OffscreenHost host{QSize(1280, 720)};
};

TEST(ClientOffscreenHome, APendingChallengeStartsOnceThoughThePagesOverTheHomeRebuildIt) {
  HomeOnStandin home;
  const auto code = home.prepare();
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(home.container.read(gameProvider).state().activeFighter);
  home.container.read(pendingChallengeProvider)
      .setValue(PendingChallengeInfo{QString::fromStdString(code), QStringLiteral("Alpha")});
  home.container.read(appStartedProvider).setValue(true);
  home.show();

  // The versus page goes over the launch screen once the server has answered.
  ASSERT_TRUE(home.pumpUntil([&] { return home.pages() == 2; }));
  std::optional<QPointF> fight;
  ASSERT_TRUE(home.pumpUntil([&] {
    fight = centreOf(home.host.image(), QColor(0xFF3F6340));
    return fight.has_value();
  }));
  // Its transition ends and the home page below it is hidden; every post-frame callback has run.
  home.host.pump(1.0 / 60, 60);
  EXPECT_EQ(linesContaining(home.console, "Starting challenge battle vs Alpha..."), 1);
  EXPECT_EQ(home.pages(), 2u);

  // FIGHT replaces the versus page by the battle; still one launch and two pages.
  fight = centreOf(home.host.image(), QColor(0xFF3F6340));
  ASSERT_TRUE(fight);
  home.host.tap(*fight);
  home.host.pump(1.0 / 60, 60);
  EXPECT_EQ(linesContaining(home.console, "Starting challenge battle vs Alpha..."), 1);
  EXPECT_EQ(linesContaining(home.console, "Challenge battle started:"), 1);
  EXPECT_EQ(home.pages(), 2u);
  EXPECT_TRUE(home.container.read(appStartedProvider).value());
  // The rebuilt home page below the battle still takes challenge links.
  EXPECT_TRUE(ChallengeDeepLinkService::instance().onChallengeCode);
}

TEST(ClientOffscreenHome, AFailedLaunchReturnsToTheStartScreenAndTheNextHomeLifeTriesAgain) {
  HomeOnStandin home;
  ASSERT_FALSE(home.prepare().empty());
  home.container.read(pendingChallengeProvider)
      .setValue(PendingChallengeInfo{QStringLiteral("NOSUCHCODE"), std::nullopt});
  auto& started = home.container.read(appStartedProvider);
  started.setValue(true);
  home.show();

  ASSERT_TRUE(home.pumpUntil([&] { return !started.value(); }));
  EXPECT_EQ(linesContaining(home.console, "Starting challenge battle vs null..."), 1);
  EXPECT_EQ(home.container.read(pendingChallengeProvider).value(),
            (PendingChallengeInfo{QStringLiteral("NOSUCHCODE"), std::nullopt}));
  EXPECT_EQ(home.pages(), 1u);

  // Accept Challenge again: a new life of the home page launches again, once.
  started.setValue(true);
  home.show();
  ASSERT_TRUE(home.pumpUntil([&] { return !started.value(); }));
  EXPECT_EQ(linesContaining(home.console, "Starting challenge battle vs null..."), 2);
}

// Up to the battle page: the launch, the versus page, FIGHT.
void fightPendingChallenge(HomeOnStandin& home) {
  const auto code = home.prepare();
  ASSERT_FALSE(code.empty());
  home.container.read(pendingChallengeProvider)
      .setValue(PendingChallengeInfo{QString::fromStdString(code), QStringLiteral("Alpha")});
  home.container.read(appStartedProvider).setValue(true);
  home.show();
  std::optional<QPointF> fight;
  ASSERT_TRUE(home.pumpUntil([&] {
    fight = home.pages() == 2 ? centreOf(home.host.image(), QColor(0xFF3F6340)) : std::nullopt;
    return fight.has_value();
  }));
  home.host.pump(1.0 / 60, 60);
  // Escape on the versus page: the battle is already fought on the server; nothing happens.
  home.host.sendKey({.kind = KeyEvent::Kind::Press, .key = Qt::Key_Escape});
  home.host.pump(1.0 / 60, 30);
  ASSERT_EQ(home.pages(), 2u);
  fight = centreOf(home.host.image(), QColor(0xFF3F6340));
  ASSERT_TRUE(fight);
  home.host.tap(*fight);
  home.host.pump(1.0 / 60, 60);
  ASSERT_TRUE(home.console.contains("Challenge battle started:"));
}

TEST(ClientOffscreenHome, EscapeInABattleLeavesThePlayerInTheBattle) {
  HomeOnStandin home;
  fightPendingChallenge(home);
  if (::testing::Test::HasFatalFailure()) return;
  home.host.sendKey({.kind = KeyEvent::Kind::Press, .key = Qt::Key_Escape});
  home.host.pump(1.0 / 60, 30);
  EXPECT_EQ(home.pages(), 2u);
  EXPECT_TRUE(home.container.read(appStartedProvider).value());
  EXPECT_NE(home.host.image().pixelColor(640, 300), QColor(0xFF1B0F0A));  // still the scene
}

TEST(ClientOffscreenHome, ALaunchScreenThatCanNoLongerFinishGoesBackToAcceptChallenge) {
  HomeOnStandin home;
  fightPendingChallenge(home);
  if (::testing::Test::HasFatalFailure()) return;
  // The battle's page goes without the battle's end (no result, the challenge still pending).
  auto* nav = dynamic_cast<ui::NavigatorState*>(home.navigatorKey->currentState());
  ASSERT_NE(nav, nullptr);
  nav->pop();
  auto& started = home.container.read(appStartedProvider);
  ASSERT_TRUE(home.pumpUntil([&] { return !started.value(); }));
  // Back on the start screen, where the challenge is still there to accept, and accepting it
  // launches it again.
  EXPECT_TRUE(home.container.read(pendingChallengeProvider).value().has_value());
  started.setValue(true);
  home.show();
  ASSERT_TRUE(home.pumpUntil([&] {
    return std::count_if(home.console.lines().begin(), home.console.lines().end(),
                         [](const QString& l) {
                           return l.contains("Starting challenge battle vs Alpha...");
                         }) == 2 &&
           home.pages() == 2;  // the launch has ended: the versus page is up
  }));
}

TEST(ClientOffscreenHome, AChallengeLinkToTheRunningGameIsLookedUpAsALaunchLinkIs) {
  HomeOnStandin home;
  const auto code = QString::fromStdString(home.prepare());
  ASSERT_FALSE(code.isEmpty());
  auto& started = home.container.read(appStartedProvider);
  started.setValue(true);
  home.show();
  home.host.pump(1.0 / 60, 5);
  auto& links = ChallengeDeepLinkService::instance();
  ASSERT_TRUE(links.onChallengeCode);
  links.pendingCode = code;  // as the link intake does before it hands the code over
  links.onChallengeCode(code);
  ASSERT_TRUE(home.pumpUntil(
      [&] { return home.container.read(pendingChallengeProvider).value().has_value(); }));
  EXPECT_FALSE(started.value());
  EXPECT_EQ(home.container.read(pendingChallengeProvider).value(),
            (PendingChallengeInfo{code, QStringLiteral("Alpha")}));
  EXPECT_TRUE(home.console.contains("Pending challenge stored: Alpha"));
  EXPECT_EQ(links.pendingCode, std::nullopt);

  // A code the server does not know leaves nothing to accept, as at launch.
  home.container.read(pendingChallengeProvider).clear();
  home.host.pump(1.0 / 60, 2);  // the old home page takes its rebuilds before it goes
  started.setValue(true);
  home.show();
  home.host.pump(1.0 / 60, 5);
  links.onChallengeCode(QStringLiteral("NOSUCHCODE"));
  ASSERT_TRUE(home.pumpUntil([&] { return home.console.contains("Challenge code invalid"); }));
  EXPECT_FALSE(started.value());
  EXPECT_FALSE(home.container.read(pendingChallengeProvider).value().has_value());
  links.resetForTests();
}

}  // namespace
}  // namespace grivvet::app

#endif
