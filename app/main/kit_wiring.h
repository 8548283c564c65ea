#pragma once
// KitWiring: joins the widget kit to the app's services for as long as it lives. The click sound
// plays through the audio service; the asset loader loads the kit's species configurations and
// display font; the naming, bug report, battle settings and account dialogs reach the server
// access service, the game controller, the audio service, the battle settings and the
// preferences of one provider container. Destroying it unwires all of it; it must go before the
// container and after every widget that may still show a dialog.

#include "core/services/desktop_auth_helper.h"

#include <memory>

namespace grivvet::state {
class ProviderContainer;
}
namespace grivvet::kit {
struct NamingHooks;
struct BugReportHooks;
struct BattleSettingsHooks;
struct AccountHooks;
}  // namespace grivvet::kit

namespace grivvet::app {

class KitWiring {
 public:
  // `signIn`: how the browser sign-in opens the browser and how long it waits.
  explicit KitWiring(state::ProviderContainer& container, DesktopAuthEnvironment signIn = {});
  ~KitWiring();
  KitWiring(const KitWiring&) = delete;
  KitWiring& operator=(const KitWiring&) = delete;

  // What the dialogs get (each reads the services at the moment of the call).
  kit::NamingHooks naming() const;
  kit::BugReportHooks bugReport() const;
  kit::BattleSettingsHooks battleSettings() const;
  std::shared_ptr<kit::AccountHooks> account() const;

  struct Shared;  // what outlives one set of hooks

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace grivvet::app
