#pragma once
// The account dialogs: the main settings dialog (Google sign-in and linking, sign out, delete
// account, audio, bug report, exit) and the sign-up prompt after the first naming. Server, key
// store and state access go through AccountHooks, which the app wires to its services.

#include "grivvet/ui/navigator.h"
#include "kit/widgets/account_dialogs.h"
#include "kit/widgets/settings_controls.h"

#include <QImage>

#include <map>
#include <variant>

namespace grivvet::kit {

struct SignedInUser {
  std::optional<long long> id;
  QString userName;
  QString email;
};

struct AccountHooks {
  // The browser sign-in: the callback's query parameters, or nothing. Bounded by the loopback
  // listener's time limit; accepts only the callback of the sign-in it started.
  std::function<QCoro::Task<std::optional<std::map<QString, QString>>>()> signInWithGoogle;
  std::function<QCoro::Task<void>(QString keyText)>
      storeKey;  // "<key id>:<key>" into the key store
  std::function<QCoro::Task<void>()> removeKey;
  std::function<QCoro::Task<void>()> reinitSession;  // the session re-read from the key store
  std::function<std::optional<SignedInUser>()> signedInUser;
  std::function<QCoro::Task<void>(long long googleUserId)> linkToGoogle;
  std::function<QCoro::Task<void>()> initAccount;
  std::function<QCoro::Task<int>()> fetchMyFighterCount;  // fighters of the loaded account
  std::function<int()> rosterSize;                        // fighters on this device now
  std::function<QCoro::Task<void>()> loadMyFighter;
  std::function<QCoro::Task<bool>()> resetAccount;
  std::function<void()> resetLocalState;  // the central state back to its first-run value
  std::function<QCoro::Task<void>()> removeDeviceId;
  std::function<void(const QString& step)> logStep;
  std::function<void(const QString&message)> log, logError;
  // Replaces every page with the start screen.
  std::function<void(ui::BuildContext& context)> goToStartScreen;
  BattleSettingsHooks audio;
  BugReportHooks bugReport;
  const ui::GlobalKey* screenshotBoundary = nullptr;
  // The loaded "stats_icons" and "ui_icons" sheets (null images until loaded).
  QImage statsIcons, uiIcons;
  // Notifies when the session or account changes.
  ui::Listenable* changed = nullptr;
};
// The hooks the app wired at start-up (empty ones before); never null.
std::shared_ptr<AccountHooks> appAccountHooks();

// The key text "<key id>:<key>" from the callback, or the failure reason.
std::variant<QString, QString> signInKeyFromCallback(const std::map<QString, QString>& params);
inline bool isKeyText(const std::variant<QString, QString>& v) {
  return v.index() == 0;
}

// The four-colour Google mark.
class GoogleLogoPainter final : public ui::CustomPainter {
 public:
  void paint(QPainter& painter, QSizeF size) override;
  bool shouldRepaint(const CustomPainter&) const override { return false; }
};
ui::WidgetPtr GoogleMark();

class AccountSignupPromptDialog final : public ui::StatefulWidget {
 public:
  AccountSignupPromptDialog(std::function<void()> onComplete, std::shared_ptr<AccountHooks> hooks)
      : onComplete(std::move(onComplete)), hooks(std::move(hooks)) {}
  // Opens it with the toolkit's dialog call; tapping outside does not close it.
  static ui::Future<std::any> show(ui::BuildContext& context, std::function<void()> onComplete,
                                   std::shared_ptr<AccountHooks> hooks = appAccountHooks());
  std::shared_ptr<ui::State> createState() const override;
  std::function<void()> onComplete;
  std::shared_ptr<AccountHooks> hooks;
};

class AuthSettingsModal final : public ui::StatefulWidget {
 public:
  explicit AuthSettingsModal(std::shared_ptr<AccountHooks> hooks = appAccountHooks())
      : hooks(std::move(hooks)) {}
  std::shared_ptr<ui::State> createState() const override;
  std::shared_ptr<AccountHooks> hooks;
};

}  // namespace grivvet::kit
