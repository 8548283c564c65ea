#include "ui/screens/dashboard/fighter_dashboard.h"

#include "battle_game.h"
#include "battle_preloader.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/services/ftue_tracker.h"
#include "core/state/app_flags.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/snapshot_cache.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/account_dialogs.h"
#include "kit/widgets/account_settings.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/combine_tutorial_dialog.h"
#include "kit/widgets/dashboard_stats_panel.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "models/battle_outcome.h"
#include "protocol/client.h"
#include "protocol/offline_battle_summary.h"
#include "protocol/rank_change.h"
#include "service_battle_audio.h"
#include "services/preferences.h"
#include "simulation/fighter_archetype.h"
#include "ui/screens/dashboard/dashboard_loadout.h"
#include "ui/screens/dashboard/reward_sequence.h"
#include "ui/screens/routes.h"
#include "ui/views/battle/battle_page.h"
#include "ui/views/battle/victory_overlay.h"
#include "ui/views/cards/reward_card.h"
#include "ui/views/dashboard/dashboard_character_panel.h"
#include "ui/views/rewards/reward_card.h"
#include "ui/views/rewards/reward_visuals.h"
#include "ui/views/social/offline_battles_dialog.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace grivvet::app {

DashboardLayout dashboardLayout(QSizeF page) {
  const double w = page.width(), h = page.height();
  DashboardLayout l;
  l.contentWidth = std::min(w, h * 16.0 / 9.0);
  l.gap = 0.03 * h;
  l.bottomHeight = std::max(0.2 * h, 150.0);
  l.statsWidth = std::max(0.165 * l.contentWidth, 220.0);
  l.inventoryWidth = std::max(0.32 * l.contentWidth, 200.0);
  l.inventoryColumns = w / h < 1.1 ? 3 : 4;
  l.panelScale = 0.05 * h;
  return l;
}

void warmDashboardRewardArt() {
  // Every pop-up is a common reward with a NEW badge; its art is the same for every amount.
  warmRewardCardArt(goldRewardPopup(0));
  warmRewardCardArt(xpRewardPopup(0));
  warmRewardCardArt(statRewardPopup("attack", 0));
  kit::warmBitmapTextColours(
      {QColor(Qt::white), rewardRarityColor(RewardRarity::common), rewardBadgeColor(false)});
}

Stats dashboardStartStats(const Fighter& fighter, const std::optional<RewardAnimationData>& data) {
  Stats s = fighter.totalStats();
  if (!data) return s;
  for (const auto& [name, gain] : data->statChanges) {
    if (name == "attack") s.attack -= gain;
    if (name == "defense") s.defense -= gain;
    if (name == "speed") s.speed -= gain;
    if (name == "health") s.health -= gain;
    if (name == "energy") s.energy -= gain;
  }
  return s;
}

Fighter dashboardStartFighter(const Fighter& fighter,
                              const std::optional<RewardAnimationData>& data) {
  if (!data) return fighter;
  return fighter.copyWith(
      {.gold = data->goldBefore, .level = data->levelBefore, .xp = data->xpBefore});
}

std::optional<ShownFighterChange> shownFighterAfter(const Fighter& live,
                                                    const std::optional<std::string>& lastLiveId,
                                                    const Fighter& shown, bool playingRecord) {
  if (lastLiveId && *lastLiveId != live.id) return ShownFighterChange{live, true};
  if (playingRecord) return std::nullopt;
  // A free rename changes only the name; it must show without a reload.
  if (live.gold != shown.gold || live.xp != shown.xp || live.level != shown.level ||
      live.name != shown.name)
    return ShownFighterChange{live, false};
  return std::nullopt;
}

namespace {
const QString kDojo = QStringLiteral("assets/images/backgrounds/dojo/bg.png");
const QString kFightButton = QStringLiteral("assets/images/ui/fight_button.png");
}  // namespace

QStringList dashboardPictures() {
  // Beside the dojo and the fight button: the panels' plates and title bars and the XP bar.
  return {kDojo, kFightButton, QStringLiteral("assets/images/ui/panel_bg.png"),
          QStringLiteral("assets/images/ui/panel_title_bg.png"),
          QStringLiteral("assets/images/ui/bar_9x9.png")};
}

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

std::optional<std::string> FightRequestGate::begin(const std::optional<std::string>& retryOf) {
  if (busy_) return std::nullopt;
  busy_ = true;
  return retryOf ? *retryOf : make_();
}

namespace {

using namespace grivvet::ui;
using std::chrono::milliseconds;

const QString kFighterDashboardLog = QStringLiteral("FighterDashboard");

TextStyle dashPixel(double size, QColor color, std::optional<int> weight = std::nullopt) {
  return {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
          .fontSize = size,
          .fontWeight = weight,
          .color = color};
}

void click(state::ProviderContainer& c) {
  startUnawaited(c.read(audioServiceProvider).playSfx(QStringLiteral("ui_click.mp3")));
}

std::string newKey() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// The loadout's edits go to the controller; sounds to the app's audio.
LoadoutActions controllerActions(state::ProviderContainer* c) {
  auto game = [c]() -> GameController& { return c->read(gameProvider); };
  return {
      .addToLoop =
          [game](const Fighter& f, const ActionPtr& a, std::optional<std::int64_t> fromInv,
                 std::optional<std::int64_t> fromLoop, std::optional<std::int64_t> toLoop) {
            startUnawaited(game().moveActionToLoop(f, a, fromLoop, fromInv, toLoop));
          },
      .removeFromLoop =
          [game](const Fighter& f, const ActionPtr& a, std::optional<std::int64_t> toInv,
                 std::optional<std::int64_t> fromLoop) {
            startUnawaited(game().removeActionFromLoop(f, a, toInv, fromLoop));
          },
      .equip =
          [game](const Fighter& f, const ItemPtr& item, std::optional<std::int64_t> fromInv) {
            startUnawaited(game().equipItem(f, item, fromInv));
          },
      .unequip =
          [game](const Fighter& f, ItemSlot slot, std::optional<std::int64_t> toInv) {
            startUnawaited(game().unequipItem(f, slot, toInv));
          },
      .reorder = [game](const Fighter& f, std::int64_t from,
                        std::int64_t to) { startUnawaited(game().reorderInventory(f, from, to)); },
      .sort = [game](const Fighter& f) { startUnawaited(game().sortInventory(f)); },
      .combine =
          [game](const Fighter& f, std::int64_t source, SlotType type, std::int64_t target) {
            return game().combineAbilities(f, source, type, target);
          },
      .uncombine = [game](const Fighter& f, std::int64_t index,
                          SlotType type) { return game().uncombineAbility(f, index, type); },
      .playSfx =
          [c](const QString& name) {
            startUnawaited(c->read(audioServiceProvider).playSfx(name));
          }};
}

// ----- the battle page of the fight road ----------------------------------------------------

struct RoadBattle {
  Fighter player, enemy;
  BattleOutcome outcome;
};

class RoadBattlePage final : public StatefulWidget {
 public:
  RoadBattlePage(state::ProviderContainer* c, std::shared_ptr<const RoadBattle> b)
      : container(c), battle(std::move(b)) {}
  std::shared_ptr<State> createState() const override;
  state::ProviderContainer* container;
  std::shared_ptr<const RoadBattle> battle;
};

class RoadBattlePageState final : public StateOf<RoadBattlePage> {
 public:
  void initState() override {
    const auto& w = widget();
    auto& audio = w.container->read(audioServiceProvider);
    audio_ = std::make_unique<game::ServiceBattleAudio>(audio.shared_from_this());
    game::BattleSetup setup =
        outcomeBattleSetup(audio_.get(), w.battle->player, w.battle->enemy, w.battle->outcome);
    // The scene's waits run on the page's wall clock, as the overlays over it do.
    setup.wallTimers = &UiRoot::of(context()).timers();
    setup.onExit = [this] { onExit(); };
    setup.onRestart = [] {};
    scene_ = std::make_unique<game::BattleGame>(std::move(setup));
  }

  WidgetPtr build(BuildContext&) override {
    BattlePageOverlays overlays;
    auto* scene = scene_.get();
    overlays.hud = [scene](BuildContext&, Game&) { return battleHudFor(*scene); };
    overlays.victory = [this](BuildContext&, Game&) {
      auto self = this;
      // A won battle goes on to the reward choice through the overlay's chest.
      return victoryOverlay(
          *self->scene_, self->widget().container->read(audioServiceProvider).shared_from_this(),
          [self] { self->onExit(); },
          [](const BattleOutcome& outcome) {
            return rewardSelectionScreen({.outcome = outcome, .overBattle = true});
          });
    };
    return battlePage(*scene_, std::move(overlays));
  }

 private:
  // A battle not won ends here: its results are applied and a fresh hub plays them.
  void onExit() {
    if (!mounted() || left_) return;
    left_ = true;
    const auto& battle = *widget().battle;
    if (battle.outcome.isVictory) {
      Navigator::of(context(), true).pop();
      return;
    }
    auto& controller = widget().container->read(gameProvider);
    auto snapshot = [&] {
      const auto& a = controller.state().activeFighter;
      return a ? std::array<std::int64_t, 3>{a->gold, a->xp, a->level}
               : std::array<std::int64_t, 3>{0, 0, 1};
    };
    const auto before = snapshot();
    controller.applyBattleResults(battle.outcome);
    const auto after = snapshot();
    RewardAnimationData data;
    data.goldBefore = before[0];
    data.xpBefore = before[1];
    data.levelBefore = before[2];
    data.goldAfter = after[0];
    data.xpAfter = after[1];
    data.levelAfter = after[2];
    controller.setPendingRewardData(data);
    Navigator::of(context(), true).pushAndRemoveUntil(homeRoute(), [](const Route&) {
      return false;
    });
  }

  std::unique_ptr<game::ServiceBattleAudio> audio_;
  std::unique_ptr<game::BattleGame> scene_;
  bool left_ = false;
};

std::shared_ptr<State> RoadBattlePage::createState() const {
  return std::make_shared<RoadBattlePageState>();
}

std::shared_ptr<Route> battleRoute(state::ProviderContainer* c,
                                   std::shared_ptr<const RoadBattle> battle) {
  auto route = PageRoute::make({.builder = [c, battle](BuildContext&) -> WidgetPtr {
    return std::make_shared<RoadBattlePage>(c, battle);
  }});
  // The server has fought the battle; it ends through its result, not through Escape.
  route->onWillPop = [] { return false; };
  return route;
}

// The intro, whose FIGHT (once) replaces it with the battle page.
std::shared_ptr<Route> introRoute(state::ProviderContainer* c, NavigatorState* nav,
                                  std::shared_ptr<const RoadBattle> battle) {
  auto fought = std::make_shared<bool>(false);
  auto navAlive = nav->keepAlive();
  return PageRoute::make({.builder = [c, nav, navAlive, battle, fought](BuildContext&) {
    return matchIntroScreen(battle->player, battle->enemy, [c, nav, navAlive, battle, fought] {
      if (*fought || !nav->mounted()) return;
      *fought = true;
      nav->pushReplacement(battleRoute(c, battle));
    });
  }});
}

// ----- small controls ---------------------------------------------------------------------------

class SideMenuButton final : public StatefulWidget {
 public:
  SideMenuButton(WidgetPtr icon, std::function<void()> onTap, WidgetPtr badge, double size)
      : icon(std::move(icon)), onTap(std::move(onTap)), badge(std::move(badge)), size(size) {}
  std::shared_ptr<State> createState() const override;
  WidgetPtr icon;
  std::function<void()> onTap;
  WidgetPtr badge;
  double size;
};

class SideMenuButtonState final : public StateOf<SideMenuButton> {
 public:
  WidgetPtr build(BuildContext&) override {
    const auto& w = widget();
    auto plate = kit::PixelFrame::make(
        {.decoration = {.color = QColor(0xFF4D372D), .border = {2, 8, QColor(0xFF815C4C), 3}},
         .padding = EdgeInsets::all(12),
         .width = w.size,
         .height = w.size,
         .child = w.icon});
    WidgetList layers = {plate};
    if (w.badge) layers.push_back(Positioned::make({.top = -8, .right = -8, .child = w.badge}));
    return kit::GrivvetGestureDetector::make(
        {.child = kit::HoverScale::make(Stack::make({.children = std::move(layers)})),
         .onTap = w.onTap,
         .behavior = HitTestBehavior::Opaque});
  }
};

std::shared_ptr<State> SideMenuButton::createState() const {
  return std::make_shared<SideMenuButtonState>();
}

// ----- the page ---------------------------------------------------------------------------------

class FighterDashboardWidget final : public state::ConsumerStatefulWidget {
 public:
  explicit FighterDashboardWidget(Fighter f) : fighter(std::move(f)) {}
  std::shared_ptr<State> createState() const override;
  Fighter fighter;
};

class FighterDashboardState final : public state::ConsumerState<FighterDashboardWidget> {
 public:
  void initState() override {
    auto* c = &ref().container();
    auto api = c->read(apiProvider);
    auto env = c->read(appEnvironmentProvider);
    startUnawaited(
        FtueTracker::logStep(api, env->preferences, QStringLiteral("ftue_dashboard_reached")));
    startUnawaited(loadRankChange());
    startUnawaited(loadAssets());
    // The record stored for the hub plays here once: it is read now and forgotten after the
    // first frame, so later dashboards of this fighter start without it.
    record_ = c->read(gameProvider).state().pendingRewardData;
    const auto& input = widget().fighter;
    display_ = dashboardStartFighter(input, record_);
    displayStats_ = dashboardStartStats(input, record_);
    if (record_) sequence_ = std::make_unique<RewardSequence>(*record_);
    highlight_ = !record_;
    reveal_ = std::make_unique<AnimationController>(context(), 2.0);
    loadout_ = std::make_unique<DashboardLoadout>(*this, controllerActions(c));
    loadout_->revealAnimation = reveal_.get();
    auto alive = keepAlive();
    UiRoot::of(context()).addPostFrameCallback([this, alive] {
      if (!mounted()) return;
      auto& controller = ref().read(gameProvider);
      if (record_) controller.takePendingRewardData();
      preloadBattleSet();
      if (!sequence_) {
        startUnawaited(runPopupQueue(true));
        startUnawaited(fetchUnseenBattleCount());
        startUnawaited(controller.fetchOfflineBattleCounts());
      } else {
        startTicker();
      }
    });
    playMusicSoon();
  }

  void dispose() override {
    if (ticker_) ticker_->stop();
    if (reveal_) reveal_->stop();
  }

  WidgetPtr build(BuildContext& context) override {
    const GameState& game = ref().watch(gameProvider).state();
    const Fighter live = game.activeFighter ? *game.activeFighter : widget().fighter;
    const bool playing = sequence_ && !sequence_->shown().finished;
    if (auto change = shownFighterAfter(live, lastLiveId_, display_, playing)) {
      if (change->dropRewardData) {
        record_.reset();
        revealDone_ = false;
        sequence_.reset();
        popupCards_.clear();
        levellingUp_ = false;
      }
      display_ = change->fighter;
      displayStats_ = display_.totalStats();
    }
    if (lastLiveId_ && *lastLiveId_ != live.id) preloadBattleSet();
    lastLiveId_ = live.id;
    watchError(game.lastErrorMessage);

    const QSizeF page = WindowMetrics::of(context).size;
    const auto l = dashboardLayout(page);
    loadout_->record = record_;
    loadout_->highlightsEnabled = highlight_;
    loadout_->scrollToReward = revealDone_;
    WidgetList layers;
    // Scaling the picture to the window on every frame of a drag cost more than the grid did.
    layers.push_back(LayerCache::make(
        {.child = kit::PixelImage::make(
             {.assetPath = kDojo,
              .fit = BoxFit::Cover,
              .alignment = Alignment::center(),
              .errorBuilder = [](BuildContext&) { return ColoredBox(QColor(0xFF2D2D2D)); }})}));
    layers.push_back(loadout_->background(live));
    const double upperHeight = std::max(0.0, page.height() - 2 * l.gap - 12 - l.bottomHeight);
    layers.push_back(Center(SizedBox::make(
        {.width = l.contentWidth,
         .child = Padding::make(
             {.padding = EdgeInsets::all(l.gap),
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                               .children = {Expanded(upperArea(live, l, upperHeight)),
                                            SizedBox::make({.height = 12}),
                                            SizedBox::make({.height = l.bottomHeight,
                                                            .child = bottomRow(live, l)})}})})})));
    auto* self = this;
    layers.push_back(
        ListenableBuilder::make({.listenable = &overlaysFrame_, .builder = [self](BuildContext&) {
                                   return IgnorePointer::make(self->levelUpLayer());
                                 }}));
    if (sequence_)
      layers.push_back(ListenableBuilder::make(
          {.listenable = &overlaysFrame_,
           .builder = [self](BuildContext&) -> WidgetPtr { return self->popupLayer(); }}));
    if (auto banner = loadout_->combineBanner())
      layers.push_back(
          Positioned::make({.left = 0, .top = 24, .right = 0, .child = Center(banner)}));
    if (game.lastErrorMessage)
      layers.push_back(Positioned::make({.left = 0,
                                         .top = 80,
                                         .right = 0,
                                         .child = Center(errorBanner(*game.lastErrorMessage))}));
    return Stack::make({.fit = StackFit::Expand, .children = std::move(layers)});
  }

 private:
  // ----- reward sequence
  void startTicker() {
    ticker_ = std::make_unique<AnimationController>(context(), 3600.0);
    ticker_->addListener([this] { tick(); });
    ticker_->forward();
    lastTick_ = 0;
  }

  void tick() {
    if (!mounted() || !sequence_ || !ticker_) return;
    const double now = ticker_->value() * 3600.0 * 1000.0;
    const double dt = now - lastTick_;
    lastTick_ = now;
    const bool wasDone = sequence_->done();
    const auto before = sequence_->shown();
    const bool overlaysBefore = overlaysShowing();
    sequence_->advance(dt);
    const auto& s = sequence_->shown();
    if (s.levelUps != before.levelUps) {
      startUnawaited(ref().read(audioServiceProvider).playSfx(QStringLiteral("ui_level_up.mp3")));
      Debug::log(QStringLiteral("Playing ui_level_up.mp3 at start of flicker"));
    }
    if (s.popup && (!before.popup || before.popup->id != s.popup->id))
      startUnawaited(
          ref().read(audioServiceProvider).playSfx(QStringLiteral("ui_item_reward.mp3")));
    Stats stats = dashboardStartStats(widget().fighter, record_);
    for (const auto& [stat, gain] : s.statsAdded) {
      if (stat == "attack") stats.attack += gain;
      if (stat == "defense") stats.defense += gain;
      if (stat == "speed") stats.speed += gain;
      if (stat == "health") stats.health += gain;
      if (stat == "energy") stats.energy += gain;
    }
    // Once finished, the shown fighter follows the live one (the rule of every build), not the
    // sequence's values.
    const bool panelsChange =
        !s.finished &&
        (display_.gold != s.gold || display_.level != s.level || display_.xp != s.xp ||
         !(displayStats_ == stats) || levellingUp_ != s.levellingUp);
    const bool finishing = s.finished && !revealDone_;
    const bool marksChange = finishing || s.highlight != highlight_;
    if (panelsChange) {
      display_ = display_.copyWith({.gold = s.gold, .level = s.level, .xp = s.xp});
      displayStats_ = stats;
      levellingUp_ = s.levellingUp;
    }
    if (s.finished) revealDone_ = true;
    if (s.highlight && !highlight_) reveal_->forward(0.0);
    highlight_ = s.highlight;
    // A tick rebuilds only what it moves: the panels' counters, the pop-up and "LEVEL UP!"
    // layers, the loadout sections that show the record's marks. The page keeps its elements
    // and the layers they cache (the 200-cell grid's above all).
    const bool warming = warmPopupStep();
    if (finishing) followLiveFighter();
    if (panelsChange) panelsFrame_.notifyListeners();
    if (overlaysBefore || overlaysShowing() || warming) overlaysFrame_.notifyListeners();
    if (marksChange) updateLoadoutMarks();
    if (!wasDone && sequence_->done() && !sequence_->shown().popup)
      endSequence();
    else if (wasDone && !sequence_->shown().popup && ticker_)
      endSequence();
  }

  // Once the record has played, the shown fighter follows the live one, as every build does.
  void followLiveFighter() {
    const GameState& game = ref().read(gameProvider).state();
    const Fighter live = game.activeFighter ? *game.activeFighter : widget().fighter;
    const auto change = shownFighterAfter(live, lastLiveId_, display_, false);
    // Another fighter made live rebuilds the whole page (it watches the game).
    if (!change || change->dropRewardData) return;
    display_ = change->fighter;
    displayStats_ = display_.totalStats();
    panelsFrame_.notifyListeners();
  }

  // A record that marks no slot lights and scrolls to nothing: its loadout stays as it is.
  void updateLoadoutMarks() {
    loadout_->highlightsEnabled = highlight_;
    loadout_->scrollToReward = revealDone_;
    if (!loadoutRewardIds(record_).isEmpty()) loadoutMarks_.notifyListeners();
  }

  // The pop-up or "LEVEL UP!" is on screen (each moves with the sequence's clock).
  bool overlaysShowing() const {
    if (!sequence_) return false;
    const auto age = sequence_->levelUpAge();
    return sequence_->shown().popup || (age && *age < 1500);
  }

  void endSequence() {
    if (ticker_) ticker_->stop();
    ticker_.reset();
    popupCards_.clear();
    overlaysFrame_.notifyListeners();
    const auto record = record_;
    startUnawaited(afterSequence(record));
  }

  QCoro::Task<void> afterSequence(std::optional<RewardAnimationData> record) {
    auto alive = keepAlive();
    GRIVVET_AWAIT(, runPopupQueue(false));
    if (!mounted() || !record) co_return;
    // A copy: the page may be rebuilt with a new widget during the pause.
    const Fighter f = widget().fighter;
    if (!hasDefaultArchetypeName(f) || record->levelBefore > 1) co_return;
    co_await UiRoot::of(context()).timers().delay(milliseconds(500));
    if (!mounted()) co_return;
    kit::FighterNamingDialog::show(context(), {.fighterId = QString::fromStdString(f.id),
                                               .currentName = QString::fromStdString(f.name),
                                               .gold = f.gold,
                                               .onComplete = [] {},
                                               .isFirstNaming = true});
  }

  void skipGold() {
    if (!sequence_) return;
    sequence_->skipGold();
    tick();
  }
  void skipXp() {
    if (!sequence_) return;
    sequence_->skipXp();
    tick();
  }

  // ----- background work
  void playMusicSoon() {
    auto alive = keepAlive();
    startUnawaited([](FighterDashboardState* self,
                      std::shared_ptr<State> keep) -> QCoro::Task<void> {
      co_await UiRoot::of(self->context()).timers().delay(milliseconds(500));
      if (!keep->mounted()) co_return;
      GRIVVET_AWAIT(
          , self->ref().read(audioServiceProvider).playBgm(QStringLiteral("dashboard_loop.mp3")));
    }(this, alive));
  }

  QCoro::Task<void> loadRankChange() {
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

  QCoro::Task<void> loadAssets() {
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
      Debug::log(
          QStringLiteral("Error loading assets in Dashboard: ") + QString::fromUtf8(e.what()),
          kFighterDashboardLog);
    }
  }

  QCoro::Task<void> fetchUnseenBattleCount() {
    auto alive = keepAlive();
    if (!mounted()) co_return;
    auto api = ref().read(apiProvider);
    try {
      auto client = api->client();
      GRIVVET_AWAIT(const auto count =, client->social.getUnseenBattleCount(widget().fighter.id));
      if (mounted() && count != unseen_) setState([&] { unseen_ = count; });
    } catch (const std::exception& e) {
      Debug::log(
          QStringLiteral("Error fetching unseen battle count: ") + QString::fromUtf8(e.what()),
          kFighterDashboardLog);
    }
  }

  void preloadBattleSet() {
    if (!mounted()) return;
    const GameState& game = ref().read(gameProvider).state();
    const Fighter live = game.activeFighter ? *game.activeFighter : widget().fighter;
    auto audio = ref().read(audioServiceProvider).shared_from_this();
    startUnawaited(preloadOffTheFrame(std::make_shared<const Fighter>(live), std::move(audio),
                                      &UiRoot::of(context()).timers()));
  }

  // Asked for at the end of a frame or in a build: it starts on a later turn of the event loop,
  // and its images are decoded on worker threads first, so no frame waits for it.
  static QCoro::Task<void> preloadOffTheFrame(std::shared_ptr<const Fighter> f,
                                              std::shared_ptr<AudioService> audio,
                                              WallTimers* timers) {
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

  bool challengeLaunchPending() {
    return ref().read(pendingChallengeProvider).value().has_value() ||
           ChallengeDeepLinkService::instance().pendingCode.has_value();
  }

  QCoro::Task<void> runPopupQueue(bool full) {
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
  QCoro::Task<void> checkOfflineBattles() {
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

  static QCoro::Task<void> afterOfflineClaim(state::ProviderContainer* c, std::weak_ptr<State> weak,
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

  QCoro::Task<void> checkWeeklyNameReminder() {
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

  // ----- the fight road
  void startBattle(Fighter fighter, std::optional<std::string> retryOf = std::nullopt) {
    const auto key = gate_.begin(retryOf);
    if (!key) return;  // a tap while a request runs is ignored
    startUnawaited(startBattleTask(std::move(fighter), *key));
  }

  QCoro::Task<void> startBattleTask(Fighter fighter, std::string key) {
    auto alive = keepAlive();
    auto* c = &ref().container();
    auto api = c->read(apiProvider);
    auto env = c->read(appEnvironmentProvider);
    // Hit points are set on the battle's copy; the state's fighter is not touched.
    fighter.currentHealth = fighter.totalStats().health;
    startUnawaited(
        FtueTracker::logStep(api, env->preferences, QStringLiteral("ftue_second_battle")));
    // The answer may come after the whole app (and the state `c` leads to) has gone.
    std::weak_ptr<const void> app = c->read(appStartedProvider).lifetime();
    std::optional<BattleStart> start;
    try {
      GRIVVET_AWAIT(start =, api->startBattle(fighter, std::nullopt, key));
    } catch (...) {
      gate_.end();
      throw;
    }
    if (app.expired()) co_return;
    if (!start) {
      gate_.end();
      Debug::error(QStringLiteral("Dashboard: startBattle returned null — offering retry"));
      if (!mounted()) co_return;
      auto* messenger = context().findAncestorState<ScaffoldMessengerState>();
      if (!messenger) co_return;
      messenger->hideCurrentSnackBar();
      auto* self = this;
      messenger->showSnackBar({.text = QStringLiteral("Battle failed to start. Tap Retry."),
                               .backgroundColor = QColor(0xFFC62828),
                               .actionLabel = QStringLiteral("Retry"),
                               .onAction = [self, alive, fighter, key] {
                                 if (self->mounted()) self->startBattle(fighter, key);
                               }});
      co_return;
    }
    c->read(gameProvider).setPendingOutcome(*start->outcome);
    if (!mounted()) {
      gate_.end();
      co_return;
    }
    auto* nav = &Navigator::of(context(), true);
    nav->push(introRoute(c, nav,
                         std::make_shared<RoadBattle>(RoadBattle{
                             Fighter(fighter), Fighter(*start->enemy), *start->outcome})));
    gate_.end();
  }

  // The leaderboard road: the intro shows while the server fights; FIGHT waits for the answer.
  struct KnownOpponentRoad {
    Fighter fighter, opponent;
    std::string key;
    Completer<std::optional<BattleStart>> answer;
    bool fought = false;
  };

  void startBattleWithKnownOpponent(Fighter fighter, Fighter opponent,
                                    std::optional<std::string> retryOf = std::nullopt) {
    if (!mounted()) return;
    auto* c = &ref().container();
    auto api = c->read(apiProvider);
    startUnawaited(FtueTracker::logStep(api, c->read(appEnvironmentProvider)->preferences,
                                        QStringLiteral("ftue_second_battle")));
    fighter.currentHealth = fighter.totalStats().health;
    auto road = std::make_shared<KnownOpponentRoad>(
        KnownOpponentRoad{.fighter = std::move(fighter),
                          .opponent = std::move(opponent),
                          .key = retryOf ? *retryOf : newKey()});
    startUnawaited(requestKnownOpponent(api, road));
    auto* self = this;
    auto alive = keepAlive();
    auto* nav = &Navigator::of(context(), true);
    auto navAlive = nav->keepAlive();
    nav->push(PageRoute::make({.builder = [self, alive, road, navAlive](BuildContext&) {
      return matchIntroScreen(road->fighter, road->opponent, [self, alive, road] {
        if (road->fought || !alive->mounted()) return;
        road->fought = true;
        startUnawaited(self->fightKnownOpponent(alive, road));
      });
    }}));
  }

  static QCoro::Task<void> requestKnownOpponent(std::shared_ptr<ApiService> api,
                                                std::shared_ptr<KnownOpponentRoad> road) {
    std::optional<BattleStart> start;
    try {
      GRIVVET_AWAIT(start =, api->startBattle(road->fighter, road->opponent.id, road->key));
    } catch (const std::exception& e) {
      // Any failure closes the intro like an empty answer: FIGHT has nothing to fight.
      Debug::error(QStringLiteral("Dashboard: startBattle (known opponent) failed: ") +
                   QString::fromUtf8(e.what()));
      start.reset();
    }
    road->answer.complete(std::move(start));
  }

  QCoro::Task<void> fightKnownOpponent(std::shared_ptr<State> alive,
                                       std::shared_ptr<KnownOpponentRoad> road) {
    auto answer = road->answer.future();
    const std::optional<BattleStart> start = co_await std::move(answer);
    if (!alive->mounted()) co_return;
    auto* c = &ref().container();
    auto* nav = &Navigator::of(context(), true);
    if (!start || !start->outcome || !start->enemy) {
      Debug::error(
          QStringLiteral("Dashboard: startBattle (known opponent) returned null — "
                         "returning to dashboard with retry"));
      if (nav->canPop()) nav->pop();
      auto* messenger = context().findAncestorState<ScaffoldMessengerState>();
      if (!messenger) co_return;
      messenger->hideCurrentSnackBar();
      auto* self = this;
      messenger->showSnackBar({.text = QStringLiteral("Battle failed to start. Tap Retry."),
                               .backgroundColor = QColor(0xFFC62828),
                               .actionLabel = QStringLiteral("Retry"),
                               .onAction = [self, alive, road] {
                                 if (alive->mounted())
                                   self->startBattleWithKnownOpponent(road->fighter, road->opponent,
                                                                      road->key);
                               }});
      co_return;
    }
    c->read(gameProvider).setPendingOutcome(*start->outcome);
    nav->pushReplacement(
        battleRoute(c, std::make_shared<RoadBattle>(RoadBattle{
                           Fighter(road->fighter), Fighter(*start->enemy), *start->outcome})));
  }

  // ----- error display
  void watchError(const std::optional<std::string>& message) {
    if (message == lastError_) return;
    lastError_ = message;
    if (!message || message->empty()) return;
    auto alive = keepAlive();
    const QString text = QString::fromStdString(*message);
    UiRoot::of(context()).addPostFrameCallback([this, alive, text] {
      if (!mounted()) return;
      auto* messenger = context().findAncestorState<ScaffoldMessengerState>();
      if (!messenger) return;
      messenger->clearSnackBars();
      auto* c = &ref().container();
      messenger->showSnackBar({.text = text,
                               .floating = true,
                               .backgroundColor = QColor::fromRgba(0xCCF44336),
                               .textStyle = dashPixel(10, Qt::white, 700),
                               .actionLabel = QStringLiteral("CLEAR"),
                               .onAction = [c] { c->read(gameProvider).clearErrorMessage(); },
                               .actionColor = Qt::white});
    });
  }

  WidgetPtr errorBanner(const std::string& message) {
    auto* c = &ref().container();
    return DecoratedBox::make(
        {.decoration =
             {.color = QColor::fromRgba(0xE6F44336),
              .border = BorderSide{.color = Qt::white, .width = 2},
              .boxShadow = {{.color = QColor(0, 0, 0, 128), .offset = {0, 4}, .blurRadius = 8}}},
         .child = Padding::make(
             {.padding = EdgeInsets::symmetric(16, 10),
              .child = Row(
                  {.mainAxisSize = MainAxisSize::Min,
                   .children = {
                       Icon::make({.icon = StockIcon::Warning, .color = Qt::white}),
                       SizedBox::make({.width = 12}),
                       Flexible::make(
                           {.child = Text::make({.text = QString::fromStdString(message).toUpper(),
                                                 .style = dashPixel(12, Qt::white, 700)})}),
                       SizedBox::make({.width = 24}),
                       kit::GrivvetIconButton::make(
                           {.onPressed = [c] { c->read(gameProvider).clearErrorMessage(); },
                            .icon =
                                Icon::make({.icon = StockIcon::Close, .color = Qt::white})})}})})});
  }

  // ----- layout
  WidgetPtr upperArea(const Fighter& live, const DashboardLayout& l, double height) {
    auto* c = &ref().container();
    auto* self = this;
    const GameState& game = ref().read(gameProvider).state();
    const double panelScale = l.panelScale;
    const int badgeCount = int(game.otherFightersOfflineBattleCount());
    // The shown values change on their own while a record plays (panelsFrame_).
    auto character = ListenableBuilder::make(
        {.listenable = &panelsFrame_, .builder = [self, c, panelScale, badgeCount](BuildContext&) {
           return KeyedSubtree::make(
               Key(QString::fromStdString(self->display_.id)),
               DashboardCharacterPanel::make(
                   {.displayFighter = self->display_,
                    .scale = panelScale,
                    .onTap =
                        [self, c] {
                          if (!self->mounted()) return;
                          click(*c);
                          showDialog(self->context(), [](BuildContext&) { return rosterScreen(); },
                                     {.barrierColor = QColor(0, 0, 0, 138)});
                        },
                    .isLevelingUp = self->levellingUp_,
                    .onGoldSkip = [self] { self->skipGold(); },
                    .onXpSkip = [self] { self->skipXp(); },
                    .badgeCount = badgeCount}));
         }});
    const double half = std::max(0.0, (height - 12) / 2);
    auto stats = kit::GrivvetPanel::make(
        {.title = QStringLiteral("STATS"),
         .child = ListenableBuilder::make({.listenable = &panelsFrame_,
                                           .builder =
                                               [self](BuildContext&) {
                                                 return KeyedSubtree::make(
                                                     Key(QString::fromStdString(self->display_.id)),
                                                     kit::DashboardStatsPanel(self->display_,
                                                                              self->statsIcons_,
                                                                              self->displayStats_));
                                               }}),
         .width = l.statsWidth,
         .height = half});
    auto gear = marked(
        [self, live, l, half] { return self->loadout_->gearSection(live, l.statsWidth, half); });
    auto inventory = marked([self, live, l, height] {
      return self->loadout_->inventorySection(live, l.inventoryColumns, l.inventoryWidth, height);
    });
    return Row(
        {.crossAxisAlignment = CrossAxisAlignment::Stretch,
         .children = {
             Expanded(DashboardLoadout::blocksBackground(character), 30),
             SizedBox::make({.width = l.gap}),
             SizedBox::make(
                 {.width = l.statsWidth,
                  .child = Column(
                      {.crossAxisAlignment = CrossAxisAlignment::End,
                       .children = {DashboardLoadout::blocksBackground(stats), Spacer(), gear}})}),
             SizedBox::make({.width = l.gap}), Expanded(inventory, 48),
             SizedBox::make({.width = l.gap}), DashboardLoadout::blocksBackground(sideMenu(l))}});
    (void)live;
  }

  WidgetPtr sideMenu(const DashboardLayout& l) {
    auto* c = &ref().container();
    auto* self = this;
    const double m = 120;
    auto icon = [this](int column, StockIcon stock) -> WidgetPtr {
      if (!uiIcons_.isNull()) return kit::SpriteIcon(uiIcons_, column, 64);
      return Icon::make({.icon = stock, .size = 32, .color = Qt::white});
    };
    auto open = [self, c](WidgetBuilder builder, QColor barrier) {
      if (!self->mounted()) return;
      kit::showBounceDialog(std::move(builder), self->context(), barrier);
      (void)c;
    };
    WidgetPtr rankBadge = rankPlaces_ ? kit::RankUpBubble::make(*rankPlaces_) : nullptr;
    WidgetPtr unseenBadge = nullptr;
    if (unseen_ > 0)
      unseenBadge = DecoratedBox::make(
          {.decoration = {.color = QColor(0xFFF44336), .shape = BoxShape::Circle},
           .child = ConstrainedBox::make(
               {.constraints = BoxConstraints{18, kInfinity, 18, kInfinity},
                .child = Center(Text::make({.text = QString::number(unseen_),
                                            .style = dashPixel(10, Qt::white, 700)}))})});
    return SizedBox::make(
        {.width = m,
         .child = Column(
             {.spacing = 16,
              .children = {
                  std::make_shared<SideMenuButton>(
                      icon(0, StockIcon::Settings),
                      [open] {
                        open(
                            [](BuildContext&) {
                              return std::make_shared<kit::AuthSettingsModal>();
                            },
                            QColor(0, 0, 0, 0x80));
                      },
                      nullptr, m),
                  std::make_shared<SideMenuButton>(
                      icon(1, StockIcon::Leaderboard),
                      [self] { startUnawaited(self->openLeaderboard()); }, rankBadge, m),
                  std::make_shared<SideMenuButton>(
                      icon(2, StockIcon::History),
                      [self] { startUnawaited(self->openSocialHub()); }, unseenBadge, m),
                  std::make_shared<SideMenuButton>(
                      icon(3, StockIcon::Store),
                      [open] {
                        open([](BuildContext&) { return shopScreen(); }, QColor(0, 0, 0, 138));
                      },
                      nullptr, m),
              }})});
    (void)l;
  }

  QCoro::Task<void> openLeaderboard() {
    auto alive = keepAlive();
    if (!mounted()) co_return;
    auto closed =
        kit::showBounceDialog([](BuildContext&) { return leaderboardScreen(); }, context());
    const std::any result = co_await std::move(closed);
    if (!mounted()) co_return;
    startUnawaited(loadRankChange());
    const auto* opponent = std::any_cast<Fighter>(&result);
    const auto& active = ref().read(gameProvider).state().activeFighter;
    if (opponent && active) startBattleWithKnownOpponent(*active, *opponent);
  }

  QCoro::Task<void> openSocialHub() {
    auto alive = keepAlive();
    if (!mounted()) co_return;
    auto closed = kit::showBounceDialog([](BuildContext&) { return socialHubScreen(); }, context());
    co_await std::move(closed);
    if (!mounted()) co_return;
    auto client = ref().read(apiProvider)->client();
    startUnawaited(
        [](std::shared_ptr<protocol::Client> client, std::string id) -> QCoro::Task<void> {
          try {
            GRIVVET_AWAIT(const bool ok =, client->social.markHistoryViewed(id));
            (void)ok;
          } catch (...) {
          }
        }(client, widget().fighter.id));
    setState([&] { unseen_ = 0; });
  }

  WidgetPtr bottomRow(const Fighter& live, const DashboardLayout& l) {
    auto* self = this;
    const double buttonHeight = std::min(0.95 * l.bottomHeight, 256.0);
    const double stripHeight = std::min(64.0, l.bottomHeight * 0.4);
    auto loop = marked(
        [self, live, stripHeight] { return self->loadout_->loopSection(live, stripHeight); });
    auto fight =
        kit::GrivvetGestureDetector::make(
            {.child = kit::HoverScale::make(SizedBox::make(
                 {.width = buttonHeight * 1.6,
                  .height = buttonHeight,
                  .child = kit::PixelImage::make({.assetPath = kFightButton,
                                                  .fit = BoxFit::Fill,
                                                  .errorBuilder =
                                                      [](BuildContext&) {
                                                        return Center(kit::BitmapText::make(
                                                            {.text = QStringLiteral("FIGHT"),
                                                             .scale = 0.5}));
                                                      }})})),
             .onTap =
                 [self, live] {
                   if (self->mounted()) self->startBattle(live);
                 },
             .behavior = HitTestBehavior::Opaque,
             .key = Key("dashboard_fight_button")});
    return Row({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                .children = {Expanded(loop), SizedBox::make({.width = 16}),
                             Align::make({.alignment = Alignment::centerRight(),
                                          .child = DashboardLoadout::blocksBackground(fight)})}});
  }

  // A loadout section that shows the record's marks: it rebuilds alone when they change.
  WidgetPtr marked(std::function<WidgetPtr()> section) {
    return ListenableBuilder::make(
        {.listenable = &loadoutMarks_,
         .builder = [section = std::move(section)](BuildContext&) { return section(); }});
  }

  WidgetPtr levelUpLayer() {
    if (!sequence_) return SizedBox::shrink();
    const auto age = sequence_->levelUpAge();
    if (!age || *age >= 1500) return SizedBox::shrink();
    const double t = *age / 1500.0;
    const double scale = t < 0.6 ? 2.0 * (t / 0.6) : 2.0;
    const double opacity = t < 0.7 ? 1.0 : std::max(0.0, 1.0 - (t - 0.7) / 0.3);
    // The fade's layer lies inside the scale, so it covers the words as drawn, not the unscaled
    // text's box and a margin (the same pixels: the layer is painted in device pixels either way).
    return Center(Transform::make(
        {.transform = QTransform::fromScale(std::min(0.8, 0.4 * scale), std::min(0.8, 0.4 * scale)),
         .alignment = Alignment::center(),
         .child =
             Opacity::make({.opacity = opacity,
                            .child = kit::BitmapText::make({.text = QStringLiteral("LEVEL UP!"),
                                                            .scale = 1.0,
                                                            .color = QColor(Qt::white),
                                                            .letterSpacing = -8}),
                            .overflow = kLevelUpReach})}));
  }

  // Readies the pop-up cards ahead (popupWarmStep), so the frame a pop-up appears in neither
  // builds nor paints its card; a pop-up shown before its turn (a skip) has its card built at
  // once. True while a step was taken.
  bool warmPopupStep() {
    if (!sequence_) return false;
    if (const auto& shown = sequence_->shown().popup; shown && !popupCard(shown->id))
      addPopupCard(*shown);
    if (popupsWarmed_) return false;
    const auto options = sequence_->popups();
    // From the sequence's second tick: its first falls in the frame that loads the character
    // preview, the dearest of the page's frames.
    const PopupWarmStep step = popupWarmStep(warmStep_++, options.size());
    for (std::size_t i = 0; i < step.built; ++i)
      if (!popupCard(options[i].id)) addPopupCard(options[i]);
    prepaintId_ = step.paint ? options[*step.paint].id : std::string();
    popupsWarmed_ = step.done;
    return true;
  }

  const WidgetPtr* popupCard(const std::string& id) const {
    for (const auto& c : popupCards_)
      if (c.id == id) return &c.card;
    return nullptr;
  }
  void addPopupCard(const RewardOption& option) {
    popupCards_.push_back(
        {option.id, rewardCard({.option = option, .showSelectButton = false, .width = 160})});
  }

  // One entry per pop-up card: the shown one at its pose, the others hidden (the one being
  // warmed painted hidden, at the resting pose). Each card is painted once, where it rests, and
  // drawn from that picture as it grows in, swells and fades: painting it at every frame's scale
  // was most of those frames. Resting, it shows the very pixels painting there gives.
  WidgetPtr popupLayer() {
    const auto* shownPopup = sequence_ ? &sequence_->shown().popup : nullptr;
    const bool anyShown = shownPopup && shownPopup->has_value();
    if (popupCards_.empty()) return IgnorePointer::make(SizedBox::shrink());
    WidgetList entries;
    for (const auto& card : popupCards_) {
      const bool shown = anyShown && (*shownPopup)->id == card.id;
      const double age = shown ? sequence_->popupAge() : 0.5 * RewardSequence::kPopupMs;
      entries.push_back(std::make_shared<RawVisibility>(shown, Center(popupEntry(card.card, age)),
                                                        !popupsWarmed_ && card.id == prepaintId_));
    }
    return Stack::make({.fit = StackFit::Expand, .children = std::move(entries)});
  }

  static WidgetPtr popupEntry(const WidgetPtr& card, double ageMs) {
    // Grows in, holds, then grows a little more while it fades.
    const double t = std::clamp(ageMs / RewardSequence::kPopupMs, 0.0, 1.0);
    double scale = kPopupRestScale;
    if (t < 0.2) scale = kPopupRestScale * Curves::easeOutBack.transform(t / 0.2);
    if (t > 0.8) scale = kPopupRestScale + 0.3 * Curves::easeIn.transform((t - 0.8) / 0.2);
    const double opacity = t < 0.9 ? 1.0 : 1.0 - (t - 0.9) / 0.1;
    return SizedBox::make(
        {.width = 300,
         .height = 300,
         .child = Transform::make(
             {.transform = QTransform::fromScale(scale, scale),
              .alignment = Alignment::center(),
              .child = Center(SnapshotCache::make({.child = card,
                                                   .overflow = kPopupCardReach,
                                                   .opacity = std::clamp(opacity, 0.0, 1.0),
                                                   .atPlacement = true}))})});
  }

  static constexpr double kPopupRestScale = 1.2;
  // How far the card's drop shadow reaches past it.
  static constexpr double kPopupCardReach = 6;
  // Room round "LEVEL UP!" for glyph edges past the text's measured box.
  static constexpr double kLevelUpReach = 16;

  struct PopupCard {
    std::string id;
    WidgetPtr card;
  };
  std::vector<PopupCard> popupCards_;
  int warmStep_ = 0;
  std::string prepaintId_;
  bool popupsWarmed_ = false;
  std::optional<RewardAnimationData> record_;
  std::unique_ptr<RewardSequence> sequence_;
  std::unique_ptr<AnimationController> ticker_;
  ChangeNotifier panelsFrame_, overlaysFrame_, loadoutMarks_;
  std::unique_ptr<AnimationController> reveal_;
  std::unique_ptr<DashboardLoadout> loadout_;
  bool revealDone_ = false;
  double lastTick_ = 0;
  Fighter display_{Fighter::Init{}};
  Stats displayStats_;
  bool highlight_ = false;
  bool levellingUp_ = false;
  bool queueRunning_ = false;
  FightRequestGate gate_{newKey};
  int unseen_ = 0;
  std::optional<int> rankPlaces_;
  QImage statsIcons_, uiIcons_;
  std::optional<std::string> lastLiveId_;
  std::optional<std::string> lastError_;
};

std::shared_ptr<State> FighterDashboardWidget::createState() const {
  return std::make_shared<FighterDashboardState>();
}

}  // namespace

WidgetPtr fighterDashboard(const Fighter& fighter) {
  return std::make_shared<FighterDashboardWidget>(fighter);
}

}  // namespace grivvet::app
