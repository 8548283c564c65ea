#pragma once
// The whole client offscreen against a stand-in server: the app's state, a root navigator under
// the app root and the host that draws and taps it. The flow tests of the hub, the loadout and
// the social hub stand on it.

#include "support/app_on_standin.h"
#include "support/standin_process.h"

#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"

#include <functional>
#include <string>

namespace grivvet::app::testing {

class ClientOnStandin {
 public:
  explicit ClientOnStandin(const QStringList& standinArgs = {}) : standin(7, standinArgs) {
    ensureGuiApp();
    useStandinEnvironment(container, standin.base(), std::make_shared<MemorySecrets>());
  }
  ~ClientOnStandin() { host.setClient(nullptr); }

  // A fresh account whose one fighter is an owl named `name`, loaded; the app has started.
  void signInWithOwl(const char* name) {
    auto api = container.read(apiProvider);
    QCoro::waitFor(api->initAccount());
    QCoro::waitFor(api->recruitCharacter(name, Species::owl));
    QCoro::waitFor(container.read(gameProvider).loadMyFighter());
    container.read(appStartedProvider).setValue(true);
  }

  // The app with a root navigator whose first page is `page`, shown at once.
  void showFirstPage(std::function<ui::WidgetPtr()> page) {
    root.setApp(state::ProviderScope::make(
        container, ui::ScaffoldMessenger::make(ui::Navigator::make(
                       {.initialRoute = ui::PageRoute::make(
                            {.builder = [page](ui::BuildContext&) { return page(); },
                             .transition = ui::PageTransition::None,
                             .duration = 0}),
                        .key = ui::Key(navigatorKey)}))));
    host.setClient(&root);
  }

  ui::NavigatorState* nav() const {
    return dynamic_cast<ui::NavigatorState*>(navigatorKey.currentState());
  }
  bool pumpUntil(const std::function<bool()>& done) {
    return spinUntil([&] {
      host.pump(1.0 / 60);
      return done();
    });
  }
  int requestsTo(const std::string& route) {
    int n = 0;
    for (const auto& r : standin.requestLog()) n += r.value("route", "") == route ? 1 : 0;
    return n;
  }

  Standin standin;
  ConsoleCapture console;
  state::ProviderContainer container;
  ui::GlobalKey navigatorKey;
  ui::UiRoot root;
  OffscreenHost host{QSize(1280, 720)};
};

}  // namespace grivvet::app::testing
