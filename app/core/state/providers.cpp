#include "core/state/providers.h"

#include "services/preferences.h"
#include "services/secure_storage.h"

namespace grivvet::app {

const state::Provider<std::shared_ptr<AppEnvironment>> appEnvironmentProvider([](state::Ref&) {
  auto env = std::make_shared<AppEnvironment>();
  env->api.secrets = std::make_shared<FileSecretStore>(FileSecretStore::defaultPath());
  env->preferences = std::make_shared<SettingsPreferences>();
  return env;
});

const state::Provider<std::shared_ptr<ApiService>> apiProvider([](state::Ref& ref) {
  return ApiService::create(ref.read(appEnvironmentProvider)->api);
});

const state::NotifierProvider<GameController> gameProvider([](state::Ref& ref) {
  state::ProviderContainer* container = &ref.container();
  auto preferences = ref.read(appEnvironmentProvider)->preferences;
  // The container outlives the controller it holds; the service is read at each call.
  return std::make_shared<GameController>([container] { return container->read(apiProvider); },
                                          std::move(preferences));
});

const state::NotifierProvider<BattleSettingsNotifier> battleSettingsProvider([](state::Ref&) {
  return std::make_shared<BattleSettingsNotifier>();
});

}  // namespace grivvet::app
