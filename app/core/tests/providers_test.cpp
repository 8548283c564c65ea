// The app core's providers: one server access service per scope, a controller that reads it at
// each call, and battle settings that start off.

#include "app_core_test_support.h"

#include "core/services/api_service.h"
#include "core/state/providers.h"
#include "protocol/client.h"
#include "services/preferences.h"

#include <gtest/gtest.h>

using namespace grivvet;
using namespace grivvet::app;

// Builds a provider container around a test environment and checks that reads share one service
// and one controller, and that changes reach listeners. A second test builds services directly and
// checks when they replace their client. The environment must be overridden before the first read,
// because the service is made from it.
TEST(Providers, OneServiceAndControllerPerScopeWithTheAppsEnvironment) {
  grivvet::app::testing::ensureApp();
  state::ProviderContainer container;
  auto env = std::make_shared<AppEnvironment>();
  env->api.config = AppConfig::forServer("http://127.0.0.1:9");
  env->api.secrets = std::make_shared<grivvet::app::testing::MemorySecrets>();
  env->preferences = std::make_shared<MemoryPreferences>();
  container.overrideWith(appEnvironmentProvider,
                         std::make_shared<std::shared_ptr<AppEnvironment>>(env));

  const auto api = container.read(apiProvider);
  // Compares pointers: a second read must give the same service, not an equal new one.
  EXPECT_EQ(container.read(apiProvider), api);
  EXPECT_EQ(api->baseUrl(), "http://127.0.0.1:9");

  GameController& game = container.read(gameProvider);
  EXPECT_TRUE(game.state().isFirstRun);
  EXPECT_TRUE(game.state().roster.empty());
  int notified = 0;
  // Listens before the change, so the single notification counted comes from completeFTUE.
  container.listenable(gameProvider)->addListener([&] { ++notified; });
  game.completeFTUE();
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(game.state().isFirstRun);

  BattleSettingsNotifier& settings = container.read(battleSettingsProvider);
  EXPECT_FALSE(settings.state().showBattleLog);
  settings.setShowBattleLog(true);
  EXPECT_TRUE(settings.state().showBattleLog);
}

TEST(ApiServiceEndpoint, ALocalAddressStaysAndAnyOtherSwitchesToTheProductionApi) {
  grivvet::app::testing::ensureApp();
  auto calls = std::make_shared<grivvet::app::testing::HeldCalls>();
  auto make = [&](const QString& base) {
    ApiDependencies deps;
    deps.config = AppConfig::forServer(base);
    deps.config.productionApiUrl = "https://api.grivvet.example";
    deps.secrets = std::make_shared<grivvet::app::testing::MemorySecrets>();
    deps.transportFactory = [calls] {
      return std::make_unique<grivvet::app::testing::HoldingTransport>(calls);
    };
    return ApiService::create(std::move(deps));
  };
  // Both spellings of the local machine count, with a port and with a trailing slash. The client
  // must stay the same object.
  for (const QString local : {"http://localhost:7000", "http://127.0.0.1:8766/"}) {
    auto api = make(local);
    const auto before = api->client();
    api->ensureApiEndpoint();
    EXPECT_EQ(api->client(), before) << local.toStdString();
  }
  auto remote = make("https://grivvet.example");
  const auto before = remote->client();
  remote->ensureApiEndpoint();
  // Switching builds a new client, so a client pointer taken earlier still refers to the old
  // address.
  EXPECT_NE(remote->client(), before);
  EXPECT_EQ(remote->baseUrl(), "https://api.grivvet.example");
  EXPECT_EQ(remote->client()->host(), "https://api.grivvet.example/");
  // Two calls must agree, so the fingerprint cannot contain anything random or timed.
  EXPECT_EQ(ApiService::generateFingerprint(), ApiService::generateFingerprint());
}
