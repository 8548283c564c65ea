/*
 * Connects the kit's widgets to the app's services by filling hook structs with lambdas. The
 * constructor installs the sound player, the asset hooks and the four hook factories, and the
 * destructor takes them out again. A hook looks its service up in the container when it is called,
 * so it follows a replaced controller, and hands work that must wait to a free coroutine. The
 * coroutines that are given shared finish by notifying accountChanged, which the account hooks
 * expose through their changed pointer. Shared holds the notifiers and is kept alive by the
 * account hooks as well as by this object.
 */
#include "main/kit_wiring.h"

#include "core/utils/guarded_zone.h"

#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/services/desktop_auth_helper.h"
#include "core/services/ftue_tracker.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "core/utils/logging.h"
#include "grivvet/state/providers.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/account_dialogs.h"
#include "kit/widgets/account_settings.h"
#include "kit/widgets/kit_hooks.h"
#include "kit/widgets/settings_controls.h"
#include "protocol/client.h"
#include "protocol/key_manager.h"
#include "protocol/session_manager.h"
#include "protocol/sign_in_user_info.h"
#include "services/preferences.h"
#include "services/secure_storage.h"
#include "visuals/bitmap_font.h"
#include "visuals/species_visual_config.h"

#include <stdexcept>
#include <vector>

namespace grivvet::app {

using state::ProviderContainer;

// State that outlives any one set of hooks: the notifiers the dialogs listen to.
struct KitWiring::Shared {
  // The container is kept as a bare pointer, so it must outlive this object and every hook or
  // coroutine that uses it.
  Shared(ProviderContainer& c, DesktopAuthEnvironment signIn)
      : container(&c),
        signIn(signIn),
        settingsChanged({&c.read(audioServiceProvider), &c.read(battleSettingsProvider)}) {}
  ProviderContainer* container;
  DesktopAuthEnvironment signIn;
  // Told after every account operation that may change the session or the account.
  ui::ChangeNotifier accountChanged;
  // Merges the audio and battle settings notifiers read in the constructor, so that one listener
  // covers both.
  ui::MergedListenable settingsChanged;
  // Controllers replaced by a reset stay alive: widgets may still be subscribed to them.
  std::vector<std::shared_ptr<GameController>> retired;
};

namespace {

const QString kAccountLog = QStringLiteral("AuthSettingsModal");

std::shared_ptr<ApiService> apiOf(ProviderContainer* c) {
  return c->read(apiProvider);
}

// The hooks' coroutines are free functions taking everything by value: a lambda coroutine's
// captures would be gone after its first suspension.

// A browser that never opened (or a sign-in that broke off) is thrown, so the dialogs tell the
// player as they do any sign-in error; a sign-in that simply gave nothing stays quiet.
QCoro::Task<std::optional<DesktopAuthHelper::Params>> browserSignIn(QString baseUrl,
                                                                    DesktopAuthEnvironment env) {
  // Held by shared_ptr because the callback travels inside env, which is moved into the helper,
  // while this coroutine still needs to read the message afterwards.
  auto failure = std::make_shared<std::optional<QString>>();
  env.onFailure = [failure](const QString& message) { *failure = message; };
  auto signIn = DesktopAuthHelper::signInWithGoogle(std::move(baseUrl), std::move(env));
  auto params = co_await std::move(signIn);
  // Parameters that did arrive win over a reported failure; no parameters and no message gives an
  // empty result.
  if (!params && *failure) throw std::runtime_error(failure->value().toStdString());
  co_return params;
}

QCoro::Task<bool> nameAvailable(std::shared_ptr<ApiService> api, QString name) {
  auto ask = api->isNameAvailable(name.toStdString());
  co_return co_await std::move(ask);
}

// An empty result means the rename was accepted; otherwise it is the text to show for the
// rejection.
QCoro::Task<std::optional<QString>> renameFighter(ProviderContainer* c, QString fighterId,
                                                  QString name, int cost) {
  auto rename =
      c->read(gameProvider).updateFighterName(fighterId.toStdString(), name.toStdString(), cost);
  const auto rejection = co_await std::move(rename);
  if (!rejection) co_return std::nullopt;
  co_return kit::nameRejectionMessage(*rejection);
}

QCoro::Task<kit::BugReportResult> sendBugReport(std::shared_ptr<ApiService> api, QString title,
                                                QString description, QByteArray contextJson,
                                                std::optional<QByteArray> screenshot) {
  std::optional<std::vector<std::uint8_t>> bytes;
  // A missing screenshot stays missing instead of becoming an empty byte list.
  if (screenshot) bytes = std::vector<std::uint8_t>(screenshot->begin(), screenshot->end());
  auto send = api->reportBug(title.toStdString(), description.toStdString(),
                             contextJson.toStdString(), std::move(bytes));
  const protocol::BugReportResult answer = co_await std::move(send);
  co_return kit::BugReportResult{answer.success, QString::fromStdString(answer.message)};
}

QCoro::Task<void> storeSessionKey(std::shared_ptr<ApiService> api,
                                  std::shared_ptr<KitWiring::Shared> shared, QString keyText) {
  auto put = api->client()->keyManager()->put(keyText.toStdString());
  co_await std::move(put);
  // Reached only once put has completed without throwing, so listeners aren't told of a key that
  // failed to be stored.
  shared->accountChanged.notifyListeners();
}

QCoro::Task<void> removeSessionKey(std::shared_ptr<ApiService> api,
                                   std::shared_ptr<KitWiring::Shared> shared) {
  auto remove = api->client()->keyManager()->remove();
  co_await std::move(remove);
  shared->accountChanged.notifyListeners();
}

QCoro::Task<void> reinitSession(std::shared_ptr<ApiService> api,
                                std::shared_ptr<KitWiring::Shared> shared) {
  if (auto session = api->sessionManager()) {
    auto init = session->initialize();
    co_await std::move(init);
  }
  // Sent even when there is no session manager and nothing was initialized.
  shared->accountChanged.notifyListeners();
}

QCoro::Task<void> linkGoogle(std::shared_ptr<ApiService> api,
                             std::shared_ptr<KitWiring::Shared> shared, long long googleUserId) {
  auto link = api->linkToGoogle(googleUserId);
  co_await std::move(link);
  shared->accountChanged.notifyListeners();
}

QCoro::Task<void> initAccountOf(std::shared_ptr<ApiService> api,
                                std::shared_ptr<KitWiring::Shared> shared) {
  auto init = api->initAccount();
  co_await std::move(init);
  shared->accountChanged.notifyListeners();
}

QCoro::Task<int> serverFighterCount(std::shared_ptr<ApiService> api) {
  auto fetch = api->fetchMyFightersFromServer();
  const auto fighters = co_await std::move(fetch);
  co_return int(fighters.size());
}

QCoro::Task<void> loadFighters(ProviderContainer* c, std::shared_ptr<KitWiring::Shared> shared) {
  auto load = c->read(gameProvider).loadMyFighter();
  co_await std::move(load);
  shared->accountChanged.notifyListeners();
}

QCoro::Task<bool> deleteAccount(std::shared_ptr<ApiService> api,
                                std::shared_ptr<KitWiring::Shared> shared) {
  auto reset = api->resetAccount();
  const bool done = co_await std::move(reset);
  // Told for either result, before the caller learns whether the reset succeeded.
  shared->accountChanged.notifyListeners();
  co_return done;
}

// Sign-out forgets the device identifier (kept with the credentials), so that the next sign-in
// without input registers the device afresh.
QCoro::Task<void> forgetDeviceId(std::shared_ptr<ApiService> api,
                                 std::shared_ptr<PreferenceStore> prefs) {
  const QString key = QString::fromLatin1(ApiService::kDeviceIdKey);
  // The identifier is removed from two stores, the preferences and then the secrets; a null
  // preference store is skipped.
  if (prefs) prefs->remove(key);
  auto remove = api->secrets().remove(key);
  const bool removed = co_await std::move(remove);
  // A removal that reports false is logged instead of thrown, so the caller's next steps still
  // run.
  if (!removed) Debug::error(QStringLiteral("Could not remove the device identifier"));
}

void logStep(ProviderContainer* c, const QString& step) {
  startUnawaited(
      FtueTracker::logStep(apiOf(c), c->read(appEnvironmentProvider)->preferences, step));
}

// The central state back to its first-run value: a new controller in place of the old one, whose
// watchers are told so that they read the new one.
void resetGameState(ProviderContainer* c, KitWiring::Shared& shared) {
  // This reference keeps the old controller alive across invalidate, as its watchers still have to
  // be notified below.
  std::shared_ptr<GameController> old = c->read(gameProvider).shared_from_this();
  // The read that follows puts the new controller in place at once, before the old one's watchers
  // are told to look for it.
  c->invalidate(&gameProvider);
  (void)c->read(gameProvider);
  // Kept for as long as Shared lives, one entry for each reset.
  shared.retired.push_back(old);
  old->notifyListeners();
}

// Empty when there is no session manager or nobody is signed in. The result is a copy, so the
// dialogs can keep it after the session changes.
std::optional<kit::SignedInUser> signedInUserOf(const std::shared_ptr<ApiService>& api) {
  const auto session = api->sessionManager();
  const protocol::SignInUserInfo* user = session ? session->signedInUser() : nullptr;
  if (!user) return std::nullopt;
  kit::SignedInUser out;
  // A user without an id leaves the field at its default, while a missing name or email becomes an
  // empty string.
  if (user->id) out.id = *user->id;
  out.userName = QString::fromStdString(user->userName.value_or(""));
  out.email = QString::fromStdString(user->email.value_or(""));
  return out;
}

}  // namespace

KitWiring::KitWiring(ProviderContainer& container, DesktopAuthEnvironment signIn)
    : shared_(std::make_shared<Shared>(container, signIn)) {
  ProviderContainer* c = &container;
  // The player reads the audio service at each sound instead of holding on to one, and starts
  // playback without waiting for it.
  kit::KitSound::setPlayer([c](const QString& name, const kit::SfxOptions& o) {
    startUnawaited(c->read(audioServiceProvider)
                       .playSfx(name, SfxOptions{.pitch = o.pitch,
                                                 .volume = o.volume,
                                                 .volumeMultiplier = o.volumeMultiplier}));
  });
  AppAssetHooks assets;
  // Loads synchronously; co_return alone makes it a coroutine with the task type the hook asks
  // for.
  assets.loadSpeciesConfigs = []() -> QCoro::Task<void> {
    visuals::SpeciesVisualConfigs::load();
    co_return;
  };
  assets.loadFont = []() -> QCoro::Task<std::shared_ptr<const void>> {
    auto load = visuals::BitmapFont::load();
    co_await std::move(load);
    // Read after load() has finished. The cast drops the type but still shares ownership, so the
    // holder keeps the font alive.
    co_return std::static_pointer_cast<const void>(visuals::BitmapFont::shared());
  };
  AppAssetLoader::setHooks(std::move(assets));
  // The hooks hold this object's bare address, so it must stay in place until the destructor has
  // removed them.
  const KitWiring* self = this;
  kit::setAppKitHooks({.naming = [self] { return self->naming(); },
                       .bugReport = [self] { return self->bugReport(); },
                       .battleSettings = [self] { return self->battleSettings(); },
                       .account = [self] { return self->account(); }});
}

// Undoes the three installations of the constructor; left in place, the kit hooks would call
// methods on a destroyed object.
KitWiring::~KitWiring() {
  kit::resetAppKitHooks();
  kit::KitSound::setPlayer({});
  AppAssetLoader::setHooks({});
}

kit::NamingHooks KitWiring::naming() const {
  ProviderContainer* c = shared_->container;
  kit::NamingHooks h;
  // apiOf runs at the moment of the call, and the coroutine then owns that service through its
  // shared_ptr until it finishes.
  h.isNameAvailable = [c](QString name) { return nameAvailable(apiOf(c), std::move(name)); };
  h.updateFighterName = [c](QString fighterId, QString name, int cost) {
    return renameFighter(c, std::move(fighterId), std::move(name), cost);
  };
  h.logStep = [c](const QString& step) { logStep(c, step); };
  h.openSignupPrompt = [](ui::BuildContext& context, std::function<void()> onComplete) {
    kit::AccountSignupPromptDialog::show(context, std::move(onComplete));
  };
  h.logError = [](const QString& message) { Debug::error(message); };
  return h;
}

kit::BugReportHooks KitWiring::bugReport() const {
  ProviderContainer* c = shared_->container;
  kit::BugReportHooks h;
  h.reportBug = [c](QString title, QString description, QByteArray contextJson,
                    std::optional<QByteArray> shot) {
    return sendBugReport(apiOf(c), std::move(title), std::move(description), std::move(contextJson),
                         std::move(shot));
  };
  h.activeFighter = [c]() -> std::optional<kit::BugReportFighter> {
    const auto& active = c->read(gameProvider).state().activeFighter;
    if (!active) return std::nullopt;
    return kit::BugReportFighter{
        QString::fromStdString(active->id), int(active->level),
        QString::fromUtf8(nameOf(active->species).data(), int(nameOf(active->species).size()))};
  };
  return h;
}

kit::BattleSettingsHooks KitWiring::battleSettings() const {
  ProviderContainer* c = shared_->container;
  kit::BattleSettingsHooks h;
  // The getters read the current state at each call, so a widget that rebuilds after changed fires
  // sees the new value.
  h.isMuted = [c] { return c->read(audioServiceProvider).state().isMuted; };
  h.bgmVolume = [c] { return c->read(audioServiceProvider).state().bgmVolume; };
  h.sfxVolume = [c] { return c->read(audioServiceProvider).state().sfxVolume; };
  h.showBattleLog = [c] { return c->read(battleSettingsProvider).state().showBattleLog; };
  h.setMute = [c](bool muted) { c->read(audioServiceProvider).setMute(muted); };
  h.setBgmVolume = [c](double v) { c->read(audioServiceProvider).setBgmVolume(v); };
  h.setSfxVolume = [c](double v) { c->read(audioServiceProvider).setSfxVolume(v); };
  h.setShowBattleLog = [c](bool show) { c->read(battleSettingsProvider).setShowBattleLog(show); };
  // Points into shared_, so a holder of these hooks must not use it once the last reference to
  // Shared is gone.
  h.changed = &shared_->settingsChanged;
  return h;
}

std::shared_ptr<kit::AccountHooks> KitWiring::account() const {
  ProviderContainer* c = shared_->container;
  std::shared_ptr<Shared> shared = shared_;
  auto h = std::make_shared<kit::AccountHooks>();
  // The environment is passed by value, so the onFailure set for one sign-in never reaches the
  // stored copy.
  h->signInWithGoogle = [c, shared] { return browserSignIn(apiOf(c)->baseUrl(), shared->signIn); };
  // Capturing shared keeps the notifier alive while a dialog holds the hooks or an operation is
  // still running.
  h->storeKey = [c, shared](QString keyText) {
    return storeSessionKey(apiOf(c), shared, std::move(keyText));
  };
  h->removeKey = [c, shared] { return removeSessionKey(apiOf(c), shared); };
  h->reinitSession = [c, shared] { return reinitSession(apiOf(c), shared); };
  h->signedInUser = [c] { return signedInUserOf(apiOf(c)); };
  h->linkToGoogle = [c, shared](long long id) { return linkGoogle(apiOf(c), shared, id); };
  h->initAccount = [c, shared] { return initAccountOf(apiOf(c), shared); };
  h->fetchMyFighterCount = [c] { return serverFighterCount(apiOf(c)); };
  h->rosterSize = [c] { return int(c->read(gameProvider).state().roster.size()); };
  h->loadMyFighter = [c, shared] { return loadFighters(c, shared); };
  h->resetAccount = [c, shared] { return deleteAccount(apiOf(c), shared); };
  h->resetLocalState = [c, shared] { resetGameState(c, *shared); };
  h->removeDeviceId = [c] {
    return forgetDeviceId(apiOf(c), c->read(appEnvironmentProvider)->preferences);
  };
  h->logStep = [c](const QString& step) { logStep(c, step); };
  h->log = [](const QString& message) { Debug::log(message, kAccountLog); };
  h->logError = [](const QString& message) { Debug::error(message); };
  h->goToStartScreen = [c](ui::BuildContext&) { c->read(appStartedProvider).setValue(false); };
  h->audio = battleSettings();
  h->bugReport = bugReport();
  h->screenshotBoundary = &kit::DebugScreenshotServer::boundaryKey();
  // Taken once, when the hooks are built: if there are no sheets at that moment the icons stay
  // unset in this object, and a later account() call looks again.
  if (const auto sheets = AppAssetLoader::spriteSheets()) {
    h->statsIcons = sheets->value(QStringLiteral("stats_icons"));
    h->uiIcons = sheets->value(QStringLiteral("ui_icons"));
  }
  // Stays valid for as long as the hooks do, because their lambdas hold shared.
  h->changed = &shared_->accountChanged;
  return h;
}

}  // namespace grivvet::app
