/*
 * Connects the start-up sequence to the real services and turns its state into widgets. The state
 * object fills a table of step callbacks, hands it to AppStartup and starts it without waiting;
 * each change it reports rebuilds the tree, which reads the readiness and the error message for
 * the start screen. Tapping Start calls startAppSession, which sets appStartedProvider; build
 * watches that flag and puts the home page in under a new navigator key. The steps and screens
 * hold the provider container as a raw pointer, so it has to outlive them and the coroutines they
 * start.
 */
#include "main/skirmora_app.h"

#include <QFontMetricsF>

#include "canvas/layer_buffers.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/services/error_reporter.h"
#include "core/services/ftue_tracker.h"
#include "core/services/session_tracker.h"
#include "core/services/sprite_preloader.h"
#include "core/state/app_flags.h"
#include "core/state/challenge_lookup.h"
#include "core/state/providers.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/large_blocks.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/lifecycle.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/text.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/dashboard_stats_panel.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "main/app_startup.h"
#include "protocol/sign_in_user_info.h"
#include "ui/screens/dashboard/fighter_dashboard.h"
#include "ui/screens/home/app_home.h"
#include "ui/screens/start/start_screen.h"

namespace grivvet::app {
namespace {

using namespace grivvet::ui;

const QString kSkirmoraAppLog = QStringLiteral("SkirmoraApp");

// The app root's current home (start screen or home page), handed to the navigator's first page,
// which the navigator itself builds only once.
class HomeSlot final : public InheritedWidget {
 public:
  HomeSlot(WidgetPtr home, WidgetPtr child)
      : InheritedWidget({}, std::move(child)), home(std::move(home)) {}
  bool updateShouldNotify(const InheritedWidget& old) const override {
    // Compared by identity, not by content: a home widget made anew counts as a change even if it
    // would look the same, which is how new callbacks and error texts reach the page.
    return static_cast<const HomeSlot&>(old).home != home;
  }
  WidgetPtr home;
};

class HomeView final : public StatelessWidget {
 public:
  WidgetPtr build(BuildContext& context) const override {
    // Registers the page as a dependant of the slot, so a new slot above the navigator rebuilds it
    // although the route stays the same.
    const auto* slot = context.dependOnInherited<HomeSlot>();
    return slot && slot->home ? slot->home : SizedBox::shrink();
  }
};

// Runs beside the rest of the start-up. A standard exception ends here as a log line, so missing
// sprites do not stop the player from starting.
QCoro::Task<void> preloadSprites(state::ProviderContainer* container) {
  try {
    co_await SpritePreloader::preloadAll(container->read(spritePreloadProvider));
    Debug::log(QStringLiteral("Sprite preload finished."), kSkirmoraAppLog);
  } catch (const std::exception& e) {
    Debug::error(QStringLiteral("Sprite preload failed (non-fatal)"), describeError(e));
  }
}

QCoro::Task<void> resolvePendingChallenge(state::ProviderContainer* container,
                                          std::shared_ptr<AppStartup> startup) {
  auto& links = ChallengeDeepLinkService::instance();
  if (!links.pendingCode) co_return;
  const auto code = links.consumePendingChallenge();
  if (!code || code->isEmpty() || !startup->attached()) co_return;
  // The lookup asks this callback whether its result is still wanted: the answer is no once the
  // start-up is detached or gone. The weak pointer keeps the callback itself from owning the
  // start-up.
  std::weak_ptr<AppStartup> weak = startup;
  auto lookUp = lookUpChallenge(container, *code, kSkirmoraAppLog, [weak] {
    auto s = weak.lock();
    return s && s->attached();
  });
  co_await std::move(lookUp);
}

// The app-wide scrollbar: an 8-wide square thumb shown only while scrolling, fading out 800 ms
// after scrolling stops.
ScrollbarStyle pixelScrollbar() {
  return ScrollbarStyle{.visible = true,
                        .thickness = 8,
                        .color = QColor(0xFF8B7355),
                        .mainAxisMargin = 2,
                        .fadeDelay = 0.8};
}

// The steps are made before the start-up that one of them needs, so `self` is an empty slot that
// initState fills after create(). Its weak pointer avoids a cycle in which the start-up owns steps
// that own the start-up.
StartupSteps realSteps(state::ProviderContainer* c,
                       std::shared_ptr<std::weak_ptr<AppStartup>> self) {
  StartupSteps s;
  s.initDeepLinks = [] { return ChallengeDeepLinkService::instance().initialize(); };
  s.loadRequiredAssets = [] { return loadRequiredAssets(); };
  s.startSpritePreload = [c] { startUnawaited(preloadSprites(c)); };
  s.initAccount = [c] { return c->read(apiProvider)->initAccount(); };
  s.accountReady = [c] {
    auto client = c->read(apiProvider)->client();
    CrashReporter::setClient(client);
    ErrorReporter::setClient(client);
    // From here on, errors logged through Debug are reported as well. A message "Load failed" with
    // the error text "timeout" goes out as "Load failed | timeout"; without an error the message
    // goes alone.
    Debug::setErrorHook([](const QString& message, const std::optional<ErrorInfo>& error) {
      ErrorReporter::reportHandledError(
          error ? message + QStringLiteral(" | ") + error->text : message,
          QStringLiteral("Debug.error"));
    });
  };
  s.loadFighters = [c] { return c->read(gameProvider).loadMyFighter(); };
  s.markUser = [c] {
    auto prefs = c->read(appEnvironmentProvider)->preferences;
    // An empty roster is what marks a new user, so the answer is only right after the fighters
    // have been loaded.
    return c->read(gameProvider).state().roster.empty() ? FtueTracker::markAsNewUser(prefs)
                                                        : FtueTracker::markAsReturningUser(prefs);
  };
  s.resolvePendingChallenge = [c, self]() -> QCoro::Task<void> {
    if (auto startup = self->lock()) co_await resolvePendingChallenge(c, startup);
  };
  return s;
}

class SkirmoraAppState final : public state::ConsumerState<SkirmoraApp> {
 public:
  void initState() override {
    container_ = &ref().container();
    WallTimers& timers = widget().args.timers ? *widget().args.timers : WallTimers::system();
    auto self = std::make_shared<std::weak_ptr<AppStartup>>();
    startup_ = AppStartup::create(realSteps(container_, self), timers);
    *self = startup_;
    // The callback holds a raw `this`, and the start-up can outlive this state through the start
    // screen's retry callback, so dispose() has to detach it.
    startup_->onChanged = [this] { setState(); };
    if (auto* lifecycle = widget().args.lifecycle) {
      lifecycleListener_ = lifecycle->addListener(
          [this, lifecycle] { didChangeAppLifecycleState(lifecycle->state()); });
      lifecycle_ = lifecycle;
    }
    // Started last, so that a change reported before the first suspension already finds onChanged
    // and the lifecycle listener in place.
    startUnawaited(startup_->initializeApp());
  }

  void dispose() override {
    startup_->detach();
    if (lifecycle_) lifecycle_->removeListener(lifecycleListener_);
  }

  WidgetPtr build(BuildContext&) override {
    const bool started = ref().watch(appStartedProvider).value();
    WidgetPtr home;
    if (started) {
      home = AppHome::make();
    } else {
      // The callbacks below capture the container and the start-up, not `this`, so they do not
      // depend on this state's lifetime. Until the start-up is ready, onStart is an empty function
      // and play cannot begin through it.
      auto* container = container_;
      auto startup = startup_;
      home = StartScreen::make({.onStart = startup_->isInit() ? std::function<void()>([container] {
                                  startAppSession(*container);
                                })
                                                              : std::function<void()>(),
                                .errorMessage = startup_->errorMessage(),
                                .onRetry = [startup] { startup->retry(); }});
    }
    // A new first page whenever the start screen and the home page trade places.
    auto navigator = Navigator::make(
        {.initialRoute = PageRoute::make(
             {.builder = [](BuildContext&) -> WidgetPtr { return std::make_shared<HomeView>(); },
              .transition = PageTransition::None,
              .duration = 0}),
         .key = Key(started ? "home" : "start")});
    const TextStyle base{.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
                         .color = Qt::white};
    // The repaint boundary lies inside the scaler and around the messenger, so a capture takes in
    // snack bars as well as the pages.
    return kit::FixedResolutionScaler::make(RepaintBoundary::make(
        ScaffoldMessenger::make(DefaultTextStyle::make(
            base, ScrollConfiguration::make(pixelScrollbar(),
                                            std::make_shared<HomeSlot>(home, navigator)))),
        Key(kit::DebugScreenshotServer::boundaryKey())));
  }

 private:
  void didChangeAppLifecycleState(AppLifecycleState state) {
    const bool resumed = state == AppLifecycleState::Resumed;
    // Only a change from not resumed to resumed refreshes the fighter. The flag starts as true, so
    // a first Resumed report after launch does nothing; Resumed, another state, Resumed refreshes
    // once, at the third report.
    if (resumed && !wasResumed_ && startup_->isInit()) {
      Debug::log(QStringLiteral("App resumed from background - refreshing active fighter"),
                 kSkirmoraAppLog);
      startUnawaited(container_->read(gameProvider).refreshActiveFighter());
    }
    // Updated even when the start-up is not ready, or a later report would be judged against an
    // old state.
    wasResumed_ = resumed;
  }

  state::ProviderContainer* container_ = nullptr;
  std::shared_ptr<AppStartup> startup_;
  AppLifecycle* lifecycle_ = nullptr;
  ListenerId lifecycleListener_{};
  bool wasResumed_ = true;
};

// The hub's texts set the pixel font at these sizes; the first text of a size loads its font
// engine (a fontconfig match and a face), milliseconds that the first dashboard frame would pay.
void warmPixelFontSizes() {
  // Nine sizes in two weights make 18 fonts. The ascent itself is not needed; asking for it is
  // what makes Qt load the engine.
  for (int pixels : {7, 8, 9, 10, 11, 12, 14, 16, 18})
    for (int weight : {400, 700}) {
      const TextStyle style{.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
                            .fontSize = pixels,
                            .fontWeight = weight};
      (void)QFontMetricsF(style.font()).ascent();
    }
}

}  // namespace

std::shared_ptr<State> SkirmoraApp::createState() const {
  return std::make_shared<SkirmoraAppState>();
}

QCoro::Task<void> loadRequiredAssets() {
  // The hub's first frame makes about 12 MB of layers (the dojo picture, panels, cells): fresh
  // pages, each a fault on first touch, would cost that frame tens of milliseconds.
  LayerBuffers::reserve(kLayerReserveBytes);
  // Has to finish before the sprite sheets are asked for below; while there are none, the stat
  // icons are not warmed.
  co_await AppAssetLoader::loadAssets();
  kit::AbilityAssetLoader::loadAbilitySheets();
  // The status badges' tinted sheets (4 MB a colour) are the battle HUD's: it makes those of its
  // battle's statuses as it is made.
  if (const auto sheets = AppAssetLoader::spriteSheets())
    kit::warmStatsPanelIcons(sheets->value(QStringLiteral("stats_icons")));
  warmDashboardRewardArt();
  warmPixelFontSizes();
  kit::warmStatsPanelValues();
  co_await kit::KitImages::preload(dashboardPictures());
}

void startAppSession(state::ProviderContainer& container) {
  auto& started = container.read(appStartedProvider);
  // A second tap finds the flag set and returns, so the session start is logged once.
  if (started.value()) return;
  auto api = container.read(apiProvider);
  auto prefs = container.read(appEnvironmentProvider)->preferences;
  startUnawaited(FtueTracker::logStep(api, prefs, QStringLiteral("ftue_start_tapped")));
  // Both ids stay empty without a current account, and the session start is logged all the same.
  std::optional<QString> accountId;
  std::optional<std::int64_t> userInfoId;
  if (const auto& account = api->currentAccount()) {
    accountId = QString::fromStdString(account->id.text());
    userInfoId = account->userInfoId;
  }
  startUnawaited(SessionTracker::logSessionStart(
      api->client(), container.read(appEnvironmentProvider)->api.secrets, accountId, userInfoId));
  // Set last, because it notifies the app root, which then swaps the start screen for the home
  // page.
  started.setValue(true);
}

}  // namespace grivvet::app
