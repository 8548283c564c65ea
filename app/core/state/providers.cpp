#include "core/state/providers.h"

#include "core/wall_timers.h"
#include "services/preferences.h"
#include "services/secure_storage.h"

namespace grivvet::app {

const state::Provider<std::shared_ptr<AppEnvironment>> appEnvironmentProvider([](state::Ref&) {
  auto env = std::make_shared<AppEnvironment>();
  // The OS credential store when one answers (an existing install's credentials file is moved
  // into it), else the 0600 file; chosen at the first use of a credential.
  env->api.secrets =
      std::make_shared<OpeningSecretStore>([] { return openSecretStore(WallTimers::system()); });
  env->preferences = std::make_shared<SettingsPreferences>();
  return env;
});

const state::Provider<std::shared_ptr<ApiService>> apiProvider([](state::Ref& ref) {
  return ApiService::create(ref.read(appEnvironmentProvider)->api);
});

const state::NotifierProvider<GameController> gameProvider([](state::Ref& ref) {
  state::ProviderContainer* container = &ref.container();
  auto preferences = ref.read(appEnvironmentProvider)->preferences;
  // The service is read at each call; an operation still running when the container goes may
  // keep the controller alive, so it is told not to read the container again.
  auto controller = std::make_shared<GameController>(
      [container] { return container->read(apiProvider); }, std::move(preferences));
  ref.onDispose([weak = std::weak_ptr<GameController>(controller)] {
    if (const auto c = weak.lock()) c->dispose();
  });
  return controller;
});

const state::NotifierProvider<BattleSettingsNotifier> battleSettingsProvider([](state::Ref&) {
  return std::make_shared<BattleSettingsNotifier>();
});

}  // namespace grivvet::app
