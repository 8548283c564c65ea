#pragma once
// The dialogs' hooks as the app wires them once at start-up, so that screens open the dialogs
// without carrying services around. Each source is asked again at every opening (the account
// hooks carry the icon sheets, which arrive after start-up). Before wiring, and after
// resetAppKitHooks, the dialogs get empty hooks and do nothing on the server.

#include <functional>
#include <memory>

namespace grivvet::kit {

struct NamingHooks;
struct BugReportHooks;
struct BattleSettingsHooks;
struct AccountHooks;

struct AppKitHooks {
  std::function<NamingHooks()> naming;
  std::function<BugReportHooks()> bugReport;
  std::function<BattleSettingsHooks()> battleSettings;
  std::function<std::shared_ptr<AccountHooks>()> account;
};

void setAppKitHooks(AppKitHooks hooks);
void resetAppKitHooks();

}  // namespace grivvet::kit
