// The real app root, offscreen, against the stand-in server: it signs in without input, shows
// the server version, and Start leads to the home page (first-run selection on a fresh device).

#include "standin.h"

#include "services/preferences.h"

#include "audio/fake_audio_engine.h"
#include "core/offscreen_host.h"
#include "services/deep_links.h"
#include "grivvet/ui/ui_root.h"
#include "main/skirmora_app.h"
#include "services/audio_service.h"
#include "state/providers.h"
#include "ui/screens/app_flags.h"
#include "ui/screens/challenge_deep_link_service.h"

#include <QGuiApplication>

#include <gmock/gmock.h>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

TEST(ClientOffscreen, SignsInWithoutInputAndStartReachesTheHomePage) {
  static int argc = 1;
  static char name[] = "client_offscreen";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  Standin standin;
  ConsoleCapture console;

  state::ProviderContainer container;
  auto env = std::make_shared<AppEnvironment>();
  env->api.config = AppConfig::forServer(standin.base());
  env->api.secrets = std::make_shared<MemorySecrets>();
  env->preferences = std::make_shared<MemoryPreferences>();
  container.overrideWith(appEnvironmentProvider, std::make_shared<std::shared_ptr<AppEnvironment>>(env));
  auto audio = std::make_shared<AudioDependencies>();
  audio->makeEngine = [] { return std::make_unique<FakeAudioEngine>(); };
  audio->console = [](const QString&) {};
  container.overrideWith(audioDependenciesProvider, std::make_shared<std::shared_ptr<AudioDependencies>>(audio));
  // Launched by a challenge link whose code the server does not know.
  grivvet::FakeDeepLinkSource links;
  links.launch = QUrl(QStringLiteral("grivvet://fight/NOSUCHCODE"));
  ChallengeDeepLinkService::instance().bind(&links, {QStringLiteral("127.0.0.1"), QStringLiteral("grivvet")});

  OffscreenHost host(QSize(1280, 720));
  ui::UiRoot root(state::ProviderScope::make(container, SkirmoraApp::make({})));
  host.setClient(&root);

  auto pumpUntil = [&](const std::function<bool()>& done) {
    return spinUntil([&] {
      host.pump(1.0 / 60);
      return done();
    });
  };
  ASSERT_TRUE(pumpUntil([&] { return console.contains("_isInit set to true."); }));
  EXPECT_TRUE(console.contains("Zero-Touch Login Successful."));
  EXPECT_TRUE(container.read(apiProvider)->serverVersion().has_value());
  // The rejected code still lets start-up complete; Start, not Accept Challenge.
  EXPECT_TRUE(console.contains("Resolving pending challenge: NOSUCHCODE"));
  EXPECT_TRUE(console.contains("Challenge code invalid: "));
  EXPECT_FALSE(container.read(pendingChallengeProvider).value().has_value());
  host.pump(1.0 / 60);

  // The Start button: centred, 80 above the bottom, 52 high.
  host.tap(QPointF(640, 720 - 80 - 26));
  ASSERT_TRUE(pumpUntil([&] { return container.read(appStartedProvider).value(); }));
  host.pump(1.0 / 60, 30);
  EXPECT_TRUE(container.read(gameProvider).state().isFirstRun);
  // The home page's root on a fresh device: the first-run selection page (gold title on brown).
  const QImage& frame = host.image();
  EXPECT_EQ(frame.pixelColor(5, 5), QColor(0xFF1B0F0A));

  host.setClient(nullptr);
  ChallengeDeepLinkService::instance().resetForTests();
}

}  // namespace
}  // namespace grivvet::app

#endif
