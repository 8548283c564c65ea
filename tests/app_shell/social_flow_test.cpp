// The social hub against the stand-in with two accounts, offscreen: the history after a battle,
// the battle report with its rebuilt combat log, SHARE onto the clipboard, ADD FRIEND, REMATCH
// (one request for a double tap) and WATCH (the replay page over the hub).

#include "support/app_on_standin.h"
#include "support/standin_process.h"

#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "protocol/authentication_response.h"
#include "protocol/client.h"
#include "protocol/key_manager.h"
#include "protocol/records.h"
#include "services/clipboard.h"
#include "ui/screens/routes.h"

#include <gmock/gmock.h>

#include <QDir>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

ui::Element* findKeyed(ui::Element& element, const ui::Key& key) {
  if (element.widget() && element.widget()->key() == key) return &element;
  ui::Element* found = nullptr;
  element.visitChildren([&](ui::Element& child) {
    if (!found) found = findKeyed(child, key);
  });
  return found;
}

void shot(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(GRIVVET_SOCIAL_SHOTS);
  QDir().mkpath(dir);
  image.save(dir + "/" + name + ".png");
}

class SocialOnStandin {
 public:
  SocialOnStandin() {
    ensureGuiApp();
    useStandinEnvironment(container, standin.base(), std::make_shared<MemorySecrets>());
    auto env = container.read(appEnvironmentProvider);
    env->clipboard = clipboard;
  }
  ~SocialOnStandin() { host.setClient(nullptr); }

  // The player's fighter, and another account's fighter that it fought once.
  void signInAndFight() {
    auto api = container.read(apiProvider);
    QCoro::waitFor(api->initAccount());
    QCoro::waitFor(api->recruitCharacter("Hubby", Species::owl));
    QCoro::waitFor(container.read(gameProvider).loadMyFighter());
    container.read(appStartedProvider).setValue(true);
    me = container.read(gameProvider).state().activeFighter->id;

    protocol::Client anonymous(standin.base());
    const auto auth =
        QCoro::waitFor(anonymous.account.authenticate("rival-device", std::nullopt, "fp"));
    auto keys = std::make_shared<protocol::StoredKeyManager>(
        std::make_shared<protocol::MemorySecretStore>(), "production");
    QCoro::waitFor(keys->put(std::to_string(*auth.keyId) + ":" + *auth.key));
    rivalClient = std::make_unique<protocol::Client>(standin.base(), keys);
    const auto account =
        *QCoro::waitFor(rivalClient->account.login("rival-device", std::nullopt, std::nullopt));
    rival = QCoro::waitFor(
                rivalClient->fighter.recruit("Rival", protocol::Species::wolf, account.id, "DE"))
                ->uuid;
    standin.control("plant", {{"attackerId", me}, {"defenderId", rival}, {"seed", 11}});
  }

  void showHub() {
    root.setApp(state::ProviderScope::make(
        container, ui::ScaffoldMessenger::make(ui::Navigator::make(
                       {.initialRoute = ui::PageRoute::make(
                            {.builder = [](ui::BuildContext&) { return socialHubScreen(); },
                             .transition = ui::PageTransition::None,
                             .duration = 0}),
                        .key = ui::Key(navigatorKey)}))));
    host.setClient(&root);
    host.pump(1.0 / 60, 5);
  }

  ui::NavigatorState* nav() const {
    return dynamic_cast<ui::NavigatorState*>(navigatorKey.currentState());
  }
  ui::Element* keyed(const QString& key) {
    return nav() ? findKeyed(nav()->context(), ui::Key(key)) : nullptr;
  }
  bool pumpUntil(const std::function<bool()>& done) {
    return spinUntil([&] {
      host.pump(1.0 / 60);
      return done();
    });
  }
  bool waitFor(const QString& key) {
    return pumpUntil([&] { return keyed(key) != nullptr; });
  }
  void tapKey(const QString& key) {
    ui::Element* e = keyed(key);
    ASSERT_NE(e, nullptr) << key.toStdString();
    host.tap(e->findRenderBox()->globalRect().center());
  }
  int requestsTo(const std::string& route) {
    int n = 0;
    for (const auto& r : standin.requestLog()) n += r.value("route", "") == route ? 1 : 0;
    return n;
  }
  void openReport() {
    showHub();
    ASSERT_TRUE(waitFor("hub_history_0"));
    host.pump(1.0 / 60, 20);
    shot(host.image(), "hub_battles");
    tapKey("hub_history_0");
    ASSERT_TRUE(waitFor("report_share"));
    host.pump(1.0 / 60, 30);
  }

  Standin standin;
  ConsoleCapture console;
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  state::ProviderContainer container;
  ui::GlobalKey navigatorKey;
  ui::UiRoot root;
  OffscreenHost host{QSize(1280, 720)};
  std::string me, rival;
  std::unique_ptr<protocol::Client> rivalClient;
};

TEST(SocialFlow, TheReportSharesAddsAFriendAndRematchesOnce) {
  SocialOnStandin s;
  s.signInAndFight();
  s.openReport();
  if (::testing::Test::HasFatalFailure()) return;
  shot(s.host.image(), "report");

  s.tapKey("report_share");
  s.host.pump(1.0 / 60, 5);
  ASSERT_EQ(s.clipboard->written.size(), 1);
  EXPECT_THAT(s.clipboard->text().toStdString(), ::testing::HasSubstr("/replay/"));

  s.tapKey("report_friend");
  ASSERT_TRUE(s.pumpUntil([&] { return s.requestsTo("social.addFriend") == 1; }));
  s.host.pump(1.0 / 60, 20);
  const auto friends = QCoro::waitFor(s.container.read(apiProvider)->getFriends(s.me));
  ASSERT_EQ(friends.size(), 1u);
  EXPECT_EQ(friends[0].fighterId, s.rival);

  s.standin.control("clear");
  s.tapKey("report_rematch");
  s.tapKey("report_rematch");
  ASSERT_TRUE(s.pumpUntil([&] { return s.keyed("report_share") == nullptr; }));
  s.host.pump(1.0 / 60, 30);
  EXPECT_EQ(s.requestsTo("battle.startBattle"), 1);
  EXPECT_EQ(s.nav()->routes().size(), 2u);  // the hub and the match intro
}

TEST(SocialFlow, WatchPlaysTheReplayOverTheHub) {
  SocialOnStandin s;
  s.signInAndFight();
  s.openReport();
  if (::testing::Test::HasFatalFailure()) return;
  s.tapKey("report_watch");
  ASSERT_TRUE(s.pumpUntil([&] { return s.nav()->routes().size() == 2; }));
  s.host.pump(1.0 / 30, 120);
  shot(s.host.image(), "replay");
  EXPECT_EQ(s.keyed("report_share"), nullptr);
  EXPECT_EQ(s.requestsTo("battle.startBattle"), 0);
}

}  // namespace
}  // namespace grivvet::app

#endif
