#pragma once
// One app on the offscreen host for the screen benchmarks: secrets and preferences in memory, a
// silent audio engine, the kit wired, the art loaded, and wall timers that the frames drive.

#include <QCoreApplication>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>

#include "assets/asset_bundle.h"
#include "audio/fake_audio_engine.h"
#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/state/providers.h"
#include "core/wall_timers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "main/kit_wiring.h"
#include "services/preferences.h"
#include "services/secure_storage.h"

namespace grivvet::bench {

struct AppBenchRig {
  using TransportFactory = std::function<std::unique_ptr<protocol::Transport>()>;
  static constexpr double kFrameSeconds = 1.0 / 60;

  // Without a transport the app's server calls go to a closed local port.
  explicit AppBenchRig(TransportFactory transport = {}) {
    using namespace app;
    auto env = std::make_shared<AppEnvironment>();
    env->api.config = AppConfig::forServer(QStringLiteral("http://127.0.0.1:9"));
    env->api.secrets = std::make_shared<MemorySecretStore>();
    if (transport) env->api.transportFactory = std::move(transport);
    env->preferences = std::make_shared<MemoryPreferences>();
    container.overrideWith(appEnvironmentProvider,
                           std::make_shared<std::shared_ptr<AppEnvironment>>(env));
    auto audio = std::make_shared<AudioDependencies>();
    // Silent, but it finds every sound the app's engine finds in the bundle: a sound it missed
    // would cost each play a thrown error and a log line that a player's frames never pay.
    audio->makeEngine = [] {
      auto engine = std::make_unique<FakeAudioEngine>();
      for (const QString& key : AssetBundle::shared().listKeys(QStringLiteral("assets/audio/")))
        engine->assets.insert(key);
      return engine;
    };
    audio->console = [](const QString&) {};
    container.overrideWith(audioDependenciesProvider,
                           std::make_shared<std::shared_ptr<AudioDependencies>>(audio));
    wiring = std::make_unique<KitWiring>(container);
    QCoro::waitFor(AppAssetLoader::loadAssets());
    root.setTimers(&timers);
  }
  ~AppBenchRig() { host.setClient(nullptr); }
  AppBenchRig(const AppBenchRig&) = delete;
  AppBenchRig& operator=(const AppBenchRig&) = delete;

  void show(ui::WidgetBuilder first) {
    root.setApp(state::ProviderScope::make(
        container,
        ui::ScaffoldMessenger::make(kit::FixedResolutionScaler::make(ui::Navigator::make(
            {.initialRoute = ui::PageRoute::make({.builder =
                                                      [this, first](ui::BuildContext& c) {
                                                        page = &c;
                                                        return first(c);
                                                      },
                                                  .transition = ui::PageTransition::None,
                                                  .duration = 0}),
             .key = ui::Key(navKey)})))));
    host.setClient(&root);
  }
  ui::NavigatorState& nav() { return *dynamic_cast<ui::NavigatorState*>(navKey.currentState()); }
  // A context under the navigator (the first page's), for dialogs.
  ui::BuildContext& context() { return *page; }

  void pump(int frames) {
    for (int i = 0; i < frames; ++i) timedFrame();
  }
  // One frame; returns the milliseconds its build, layout and paint took.
  double timedFrame() {
    const auto t0 = std::chrono::steady_clock::now();
    host.pump(kFrameSeconds);
    const auto t1 = std::chrono::steady_clock::now();
    timers.advance(std::chrono::microseconds(16667));
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
  }

  state::ProviderContainer container;
  std::unique_ptr<app::KitWiring> wiring;
  FakeWallTimers timers;
  ui::GlobalKey navKey;
  ui::BuildContext* page = nullptr;
  ui::UiRoot root;
  OffscreenHost host{QSize(1280, 720)};
};

}  // namespace grivvet::bench
