// Program entry: the guarded zone, the process set-up in its fixed order, and the window that
// runs the app root inside the state scope.

#include "ability_sfx.h"
#include "core/services/asset_delivery_service.h"
#include "core/services/audio_service.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/services/report_identifiers.h"
#include "core/state/providers.h"
#include "core/utils/device_info.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/large_blocks.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "core/window_host.h"
#include "grivvet/state/providers.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/lifecycle.h"
#include "grivvet/ui/render_box.h"
#include "grivvet/ui/ui_root.h"
#include "main/kit_wiring.h"
#include "main/skirmora_app.h"
#include "services/deep_links.h"

#include <QSocketNotifier>
#include <QWindow>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <cstdio>

using namespace grivvet;
using namespace grivvet::app;

namespace {

ui::WidgetPtr errorView(const QString& message) {
  return ui::ColoredBox(
      Qt::black,
      ui::Padding::make(
          {.padding = ui::EdgeInsets::all(16),
           .child = ui::Center(ui::Text::make({.text = QStringLiteral("Error: ") + message,
                                               .style = {.fontSize = 14, .color = QColor(Qt::red)},
                                               .textAlign = ui::TextAlign::Left}))}));
}

int quitPipe[2] = {-1, -1};

void onQuitSignal(int) {
  const char byte = 1;
  ssize_t ignored = ::write(quitPipe[1], &byte, 1);
  (void)ignored;
}

// Ctrl+C or a polite kill closes the window the normal way, so everything shuts down in order.
void quitOnTerminationSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitPipe) != 0) return;
  auto* notifier =
      new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  app::setUpProgramHeap();
  GuardedApplication application(argc, argv);
  GuardedZone::installProcessHandlers();
  quitOnTerminationSignals();
  QGuiApplication::setApplicationName(QStringLiteral("grivvet-league"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Grivvet League"));

  // A second launch hands its link to the running game and ends here.
  const ChallengeLinkConfig linkConfig = ChallengeLinkConfig::defaults();
  const LinkShape shape{linkConfig.appScheme, linkConfig.siteDomain};
  SingleInstanceLinks links(SingleInstanceLinks::socketNameFor(QStringLiteral("grivvet-league")),
                            shape, findLaunchLink(QCoreApplication::arguments(), shape));
  if (links.start() == SingleInstanceLinks::Role::Secondary) {
    // Said on the console, so that a launch that seems to do nothing has an explanation.
    std::printf("Grivvet League is already running: %s\n",
                links.launchLink() ? "the link went to it." : "asked it to show its window.");
    std::fflush(stdout);
    return 0;
  }
  ChallengeDeepLinkService::instance().bind(&links, linkConfig);

  std::printf("=== Skirmora MAIN() EXECUTING ===\n[Skirmora] Client version: %s\n", kClientVersion);
  std::fflush(stdout);

  WindowHost host;
  QWindow* window = host.window();
  window->setTitle(QStringLiteral("Grivvet League"));
  window->resize(1280, 720);

  app::DeviceInfo::initialize(window);
  std::printf("[Skirmora] Device: %s\n", qPrintable(app::DeviceInfo::summary()));
  std::fflush(stdout);

  // The pixel font comes from the bundled file only; nothing is fetched at run time.
  ui::Fonts::loadPixelFont();

  ui::ErrorReporting::hook() = [](const QString& message) {
    std::fprintf(stderr, "UI error: %s\n", qPrintable(message));
    GuardedZone::report(std::make_exception_ptr(std::runtime_error(message.toStdString())), {},
                        ErrorSource::uiToolkit);
  };
  ui::ErrorReporting::errorViewBuilder() = errorView;

  (void)AssetDeliveryService::instance();
  game::AbilitySfx::load();

  state::ProviderContainer container;
  ui::AppLifecycle lifecycle(window);
  auto audioDeps = std::make_shared<AudioDependencies>();
  audioDeps->lifecycle = &lifecycle;
  container.overrideWith(audioDependenciesProvider,
                         std::make_shared<std::shared_ptr<AudioDependencies>>(audioDeps));
  // Before the window's root (which may still show dialogs when it goes), after the container.
  KitWiring kitWiring(container);

  // The stored device id, taken only when sign-in has not set one yet.
  startUnawaited([](std::shared_ptr<ApiService> api) -> QCoro::Task<void> {
    auto id = co_await api->readDeviceId();
    if (!ReportIdentifiers::deviceId) ReportIdentifiers::deviceId = id;
  }(container.read(apiProvider)));

  links.onRaise = [window] {
    // show() would give a maximised window its normal size back: only un-minimise it.
    if (!window->isVisible()) window->setVisible(true);
    if (window->windowStates() & Qt::WindowMinimized)
      window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->raise();
    window->requestActivate();
  };

  ui::UiRoot root(
      state::ProviderScope::make(container, SkirmoraApp::make({.lifecycle = &lifecycle})));
  host.setClient(&root);
  // The idle screens change a few times a second while the frame clock runs at the display's rate.
  host.setNeedsRender([&root] { return root.frameOutOfDate(); });
  window->show();
  const int code = QGuiApplication::exec();
  std::printf("[Skirmora] Closing.\n");
  host.setClient(nullptr);
  container.read(audioServiceProvider).dispose();
  return code;
}
