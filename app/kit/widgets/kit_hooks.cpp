/*
 * Keeps one set of hook sources for the whole program, replaced as a whole by set and reset. The
 * getters call their source at each request and fall back to empty hooks when it is not set.
 */
#include "kit/widgets/kit_hooks.h"

#include "kit/widgets/account_dialogs.h"
#include "kit/widgets/account_settings.h"
#include "kit/widgets/settings_controls.h"

namespace grivvet::kit {

namespace {
AppKitHooks& registered() {
  static AppKitHooks hooks;
  return hooks;
}
}  // namespace

void setAppKitHooks(AppKitHooks hooks) {
  registered() = std::move(hooks);
}
void resetAppKitHooks() {
  registered() = {};
}

NamingHooks appNamingHooks() {
  return registered().naming ? registered().naming() : NamingHooks{};
}

BugReportHooks appBugReportHooks() {
  return registered().bugReport ? registered().bugReport() : BugReportHooks{};
}

BattleSettingsHooks appBattleSettingsHooks() {
  return registered().battleSettings ? registered().battleSettings() : BattleSettingsHooks{};
}

std::shared_ptr<AccountHooks> appAccountHooks() {
  // A source that is set may still return null; callers get an object either way.
  std::shared_ptr<AccountHooks> hooks = registered().account ? registered().account() : nullptr;
  return hooks ? hooks : std::make_shared<AccountHooks>();
}

}  // namespace grivvet::kit
