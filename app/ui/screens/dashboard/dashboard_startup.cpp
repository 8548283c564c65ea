// What the dashboard does on arrival: the music, the rank change, the sprite sheets and the
// unseen battles' count, the battle preload off the frame, and the pop-ups that queue up once
// no record plays (patch notes, the combine tutorial, the offline battles, the name reminder).
#include "ui/screens/dashboard/fighter_dashboard_page.h"

#include "battle_preloader.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/state/app_flags.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/account_dialogs.h"
#include "kit/widgets/combine_tutorial_dialog.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "protocol/client.h"
#include "protocol/offline_battle_summary.h"
#include "protocol/rank_change.h"
#include "services/preferences.h"
#include "simulation/fighter_archetype.h"
#include "ui/screens/dashboard/dashboard_loadout.h"
#include "ui/screens/routes.h"
#include "ui/views/social/offline_battles_dialog.h"

#include <QDateTime>

namespace grivvet::app {

bool hasDefaultArchetypeName(const Fighter& fighter) {
  for (const auto& a : GrivvetConfig::allArchetypes())
    if (a.name == fighter.name) return true;
  return false;
}

bool weeklyReminderDue(std::optional<qint64> lastShownMs, qint64 nowMs) {
  constexpr qint64 kWeekMs = 604'800'000;
  return !lastShownMs || nowMs - *lastShownMs >= kWeekMs;
}

std::optional<int> rankUpPlaces(std::optional<std::int64_t> previousRank,
                                std::int64_t currentRank) {
  if (!previousRank || *previousRank - currentRank < 1) return std::nullopt;
  return int(*previousRank - currentRank);
}

namespace {

using namespace grivvet::ui;
using std::chrono::milliseconds;

const QString kFighterDashboardLog = QStringLiteral("FighterDashboard");

// Asked for at the end of a frame or in a build: it starts on a later turn of the event loop,
// and its images are decoded on worker threads first, so no frame waits for it.
QCoro::Task<void> preloadOffTheFrame(std::shared_ptr<const Fighter> f,
                                     std::shared_ptr<AudioService> audio, WallTimers* timers) {
  co_await timers->delay(milliseconds(0));
  try {
    game::PreloadSfx load = [audio](QStringList names) {
      return audio->preloadSfx(std::move(names));
    };
    GRIVVET_AWAIT(, game::BattlePreloader::decodeAhead(f));
    GRIVVET_AWAIT(, game::BattlePreloader::preloadFighter(f, load));
  } catch (const std::exception& e) {
    Debug::log(QStringLiteral("[BATTLE-PRELOAD] dashboard preload failed: ") +
               QString::fromUtf8(e.what()));
  }
}

}  // namespace

void FighterDashboardState::playMusicSoon() {
  auto alive = keepAlive();
  startUnawaited([](FighterDashboardState* self, std::shared_ptr<State> keep) -> QCoro::Task<void> {
    co_await UiRoot::of(self->context()).timers().delay(milliseconds(500));
    if (!keep->mounted()) co_return;
    GRIVVET_AWAIT(
        , self->ref().read(audioServiceProvider).playBgm(QStringLiteral("dashboard_loop.mp3")));
  }(this, alive));
}

QCoro::Task<void> FighterDashboardState::loadRankChange() {
  auto alive = keepAlive();
  auto api = ref().read(apiProvider);
  try {
    GRIVVET_AWAIT(const auto change =, api->getMyRankChange(widget().fighter.id));
    if (!mounted() || !change) co_return;
    setState([&] { rankPlaces_ = rankUpPlaces(change->previousRank, change->currentRank); });
  } catch (const std::exception& e) {
    Debug::log(QStringLiteral("rank change unavailable: ") + QString::fromUtf8(e.what()),
               kFighterDashboardLog);
  }
}

QCoro::Task<void> FighterDashboardState::loadAssets() {
  auto alive = keepAlive();
  try {
    GRIVVET_AWAIT(const auto assets =, AppAssetLoader::loadAssets());
    (void)assets;
    if (!mounted()) co_return;
    setState([&] {
      if (const auto sheets = AppAssetLoader::spriteSheets()) {
        statsIcons_ = sheets->value(QStringLiteral("stats_icons"));
        uiIcons_ = sheets->value(QStringLiteral("ui_icons"));
      }
    });
  } catch (const std::exception& e) {
    Debug::log(QStringLiteral("Error loading assets in Dashboard: ") + QString::fromUtf8(e.what()),
               kFighterDashboardLog);
  }
}

QCoro::Task<void> FighterDashboardState::fetchUnseenBattleCount() {
  auto alive = keepAlive();
  if (!mounted()) co_return;
  auto api = ref().read(apiProvider);
  try {
    auto client = api->client();
    GRIVVET_AWAIT(const auto count =, client->social.getUnseenBattleCount(widget().fighter.id));
    if (mounted() && count != unseen_) setState([&] { unseen_ = count; });
  } catch (const std::exception& e) {
    Debug::log(QStringLiteral("Error fetching unseen battle count: ") + QString::fromUtf8(e.what()),
               kFighterDashboardLog);
  }
}

void FighterDashboardState::preloadBattleSet() {
  if (!mounted()) return;
  const GameState& game = ref().read(gameProvider).state();
  const Fighter live = game.activeFighter ? *game.activeFighter : widget().fighter;
  auto audio = ref().read(audioServiceProvider).shared_from_this();
  startUnawaited(preloadOffTheFrame(std::make_shared<const Fighter>(live), std::move(audio),
                                    &UiRoot::of(context()).timers()));
}

bool FighterDashboardState::challengeLaunchPending() {
  return ref().read(pendingChallengeProvider).value().has_value() ||
         ChallengeDeepLinkService::instance().pendingCode.has_value();
}

QCoro::Task<void> FighterDashboardState::runPopupQueue(bool full) {
  auto alive = keepAlive();
  if (queueRunning_ || !mounted() || challengeLaunchPending()) co_return;
  queueRunning_ = true;
  struct Clear {
    bool* flag;
    ~Clear() { *flag = false; }
  } clear{&queueRunning_};
  auto env = ref().read(appEnvironmentProvider);
  GRIVVET_AWAIT(, kit::PatchNotesDialog::checkAndShow(context(), env->preferences));
  if (!mounted() || challengeLaunchPending()) co_return;
  GRIVVET_AWAIT(, kit::checkAndShowCombineTutorial(context(), widget().fighter.level,
                                                   ref().read(apiProvider), env->preferences));
  if (!mounted()) co_return;
  if (!full) co_return;
  GRIVVET_AWAIT(, checkOfflineBattles());
  if (!mounted() || challengeLaunchPending()) co_return;
  GRIVVET_AWAIT(, checkWeeklyNameReminder());
}

// "WHILE YOU WERE AWAY": the battles other players fought against this fighter.
QCoro::Task<void> FighterDashboardState::checkOfflineBattles() {
  auto alive = keepAlive();
  if (!mounted() || challengeLaunchPending()) co_return;
  auto* c = &ref().container();
  auto api = c->read(apiProvider);
  std::optional<protocol::OfflineBattleSummary> summary;
  try {
    GRIVVET_AWAIT(summary =, api->getOfflineBattles(widget().fighter.id));
  } catch (const std::exception& e) {
    Debug::log(QStringLiteral("Error checking offline battles: ") + QString::fromUtf8(e.what()),
               QStringLiteral("FighterDashboard"));
    co_return;
  }
  if (!summary || summary->results.empty() || !mounted() || challengeLaunchPending()) co_return;
  std::weak_ptr<State> weak = alive;
  OfflineClaimedAction onClaimed = [c, weak](std::vector<std::string> picked) {
    return afterOfflineClaim(c, weak, std::move(picked));
  };
  auto closed = kit::showBounceDialog(
      [summary, onClaimed](BuildContext&) {
        return offlineBattlesDialog(
            {.summary = *summary, .onClaimed = onClaimed, .routes = offlineDialogRoutes()});
      },
      context());
  co_await std::move(closed);
}

QCoro::Task<void> FighterDashboardState::afterOfflineClaim(state::ProviderContainer* c,
                                                           std::weak_ptr<State> weak,
                                                           std::vector<std::string> picked) {
  GRIVVET_AWAIT(, c->read(gameProvider).loadMyFighter());
  GRIVVET_AWAIT(, c->read(gameProvider).fetchOfflineBattleCounts());
  auto self = std::static_pointer_cast<FighterDashboardState>(weak.lock());
  const auto active = c->read(gameProvider).state().activeFighter;
  if (!self || !self->mounted() || !active) co_return;
  const bool anyPicked = !picked.empty();
  self->setState([&] {
    self->display_ = *active;
    self->displayStats_ = active->totalStats();
    if (picked.empty()) return;
    RewardAnimationData data;
    data.goldBefore = data.goldAfter = active->gold;
    data.xpBefore = data.xpAfter = active->xp;
    data.levelBefore = data.levelAfter = active->level;
    data.rewardIds = std::move(picked);
    self->record_ = std::move(data);
    self->highlight_ = true;
    self->revealDone_ = true;
  });
  // The claimed entries are drawn at the reveal's scale: without it they stay at nothing.
  if (anyPicked) {
    self->reveal_->forward(0.0);
    self->updateLoadoutMarks();
  }
}

QCoro::Task<void> FighterDashboardState::checkWeeklyNameReminder() {
  auto alive = keepAlive();
  const Fighter f = widget().fighter;
  if (!mounted() || !hasDefaultArchetypeName(f)) co_return;
  auto prefs = ref().read(appEnvironmentProvider)->preferences;
  const QString key = nameReminderKey(f.id);
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (!weeklyReminderDue(prefs->getInt(key), now)) co_return;
  // Stored before anything shows: closing without a name still counts as shown.
  prefs->setInt(key, now);
  if (!mounted()) co_return;
  auto closed = kit::FighterNamingDialog::show(
      context(), {.fighterId = QString::fromStdString(f.id),
                  .currentName = QString::fromStdString(f.name),
                  .gold = f.gold,
                  .onComplete = [] {},
                  .isFreeRename = true,
                  .title = QStringLiteral("NAME YOUR FIGHTER"),
                  .subtitle = QStringLiteral(
                      "Your fighter still has a default name. Give them your own name!")});
  co_await std::move(closed);
}

}  // namespace grivvet::app
