#pragma once
// The app core's providers of the root state scope. The app root overrides appEnvironmentProvider
// with what start-up opened (the secure store it chose, the preference file); without an override
// the environment uses the build's configuration, the per-user preference file and the 0600
// credentials file.

#include "core/services/api_service.h"
#include "core/services/desktop_auth_helper.h"
#include "core/state/game_controller.h"
#include "grivvet/state/providers.h"

#include <memory>

namespace grivvet {
class Clipboard;
class PreferenceStore;
}  // namespace grivvet

namespace grivvet::app {

struct AppEnvironment {
  ApiDependencies api;
  std::shared_ptr<PreferenceStore> preferences;
  // The start screen's browser sign-in (the system browser by default).
  DesktopAuthEnvironment signIn;
  // Where copied links go; the system clipboard when null.
  std::shared_ptr<Clipboard> clipboard;
};

extern const state::Provider<std::shared_ptr<AppEnvironment>> appEnvironmentProvider;
extern const state::Provider<std::shared_ptr<ApiService>> apiProvider;
extern const state::NotifierProvider<GameController> gameProvider;
extern const state::NotifierProvider<BattleSettingsNotifier> battleSettingsProvider;

}  // namespace grivvet::app
