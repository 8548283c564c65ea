#include "ui/screens/dashboard/fighter_dashboard_page.h"

#include "core/services/api_service.h"
#include "core/services/audio_service.h"
#include "core/services/ftue_tracker.h"
#include "core/state/app_flags.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/account_settings.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/dashboard_stats_panel.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "protocol/client.h"
#include "ui/screens/dashboard/dashboard_loadout.h"
#include "ui/screens/dashboard/reward_sequence.h"
#include "ui/screens/routes.h"
#include "ui/views/dashboard/dashboard_character_panel.h"
#include "ui/views/social/social_look.h"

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

namespace {

using namespace grivvet::ui;

TextStyle dashPixel(double size, QColor color, std::optional<int> weight = std::nullopt) {
  return {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
          .fontSize = size,
          .fontWeight = weight,
          .color = color};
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

}  // namespace

FighterDashboardState::FighterDashboardState() = default;
FighterDashboardState::~FighterDashboardState() = default;

void FighterDashboardState::initState() {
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

void FighterDashboardState::dispose() {
  if (ticker_) ticker_->stop();
  if (reveal_) reveal_->stop();
}

WidgetPtr FighterDashboardState::build(BuildContext& context) {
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
    layers.push_back(Positioned::make({.left = 0, .top = 24, .right = 0, .child = Center(banner)}));
  if (game.lastErrorMessage)
    layers.push_back(Positioned::make(
        {.left = 0, .top = 80, .right = 0, .child = Center(errorBanner(*game.lastErrorMessage))}));
  return Stack::make({.fit = StackFit::Expand, .children = std::move(layers)});
}

void FighterDashboardState::watchError(const std::optional<std::string>& message) {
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

WidgetPtr FighterDashboardState::errorBanner(const std::string& message) {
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

WidgetPtr FighterDashboardState::upperArea(const Fighter& live, const DashboardLayout& l,
                                           double height) {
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
                        playBoardClick(*c);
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
           SizedBox::make({.width = l.statsWidth,
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::End,
                                            .children = {DashboardLoadout::blocksBackground(stats),
                                                         Spacer(), gear}})}),
           SizedBox::make({.width = l.gap}), Expanded(inventory, 48),
           SizedBox::make({.width = l.gap}), DashboardLoadout::blocksBackground(sideMenu(l))}});
  (void)live;
}

WidgetPtr FighterDashboardState::sideMenu(const DashboardLayout& l) {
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
              .child = Center(Text::make(
                  {.text = QString::number(unseen_), .style = dashPixel(10, Qt::white, 700)}))})});
  return SizedBox::make(
      {.width = m,
       .child = Column(
           {.spacing = 16,
            .children = {
                std::make_shared<SideMenuButton>(
                    icon(0, StockIcon::Settings),
                    [open] {
                      open([](BuildContext&) { return std::make_shared<kit::AuthSettingsModal>(); },
                           QColor(0, 0, 0, 0x80));
                    },
                    nullptr, m),
                std::make_shared<SideMenuButton>(
                    icon(1, StockIcon::Leaderboard),
                    [self] { startUnawaited(self->openLeaderboard()); }, rankBadge, m),
                std::make_shared<SideMenuButton>(
                    icon(2, StockIcon::History), [self] { startUnawaited(self->openSocialHub()); },
                    unseenBadge, m),
                std::make_shared<SideMenuButton>(
                    icon(3, StockIcon::Store),
                    [open] {
                      open([](BuildContext&) { return shopScreen(); }, QColor(0, 0, 0, 138));
                    },
                    nullptr, m),
            }})});
  (void)l;
}

QCoro::Task<void> FighterDashboardState::openLeaderboard() {
  auto alive = keepAlive();
  if (!mounted()) co_return;
  auto closed = kit::showBounceDialog([](BuildContext&) { return leaderboardScreen(); }, context());
  const std::any result = co_await std::move(closed);
  if (!mounted()) co_return;
  startUnawaited(loadRankChange());
  const auto* opponent = std::any_cast<Fighter>(&result);
  const auto& active = ref().read(gameProvider).state().activeFighter;
  if (opponent && active) startBattleWithKnownOpponent(*active, *opponent);
}

QCoro::Task<void> FighterDashboardState::openSocialHub() {
  auto alive = keepAlive();
  if (!mounted()) co_return;
  auto closed = kit::showBounceDialog([](BuildContext&) { return socialHubScreen(); }, context());
  co_await std::move(closed);
  if (!mounted()) co_return;
  auto client = ref().read(apiProvider)->client();
  startUnawaited([](std::shared_ptr<protocol::Client> client, std::string id) -> QCoro::Task<void> {
    try {
      GRIVVET_AWAIT(const bool ok =, client->social.markHistoryViewed(id));
      (void)ok;
    } catch (...) {
    }
  }(client, widget().fighter.id));
  setState([&] { unseen_ = 0; });
}

WidgetPtr FighterDashboardState::bottomRow(const Fighter& live, const DashboardLayout& l) {
  auto* self = this;
  const double buttonHeight = std::min(0.95 * l.bottomHeight, 256.0);
  const double stripHeight = std::min(64.0, l.bottomHeight * 0.4);
  auto loop =
      marked([self, live, stripHeight] { return self->loadout_->loopSection(live, stripHeight); });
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
WidgetPtr FighterDashboardState::marked(std::function<WidgetPtr()> section) {
  return ListenableBuilder::make(
      {.listenable = &loadoutMarks_,
       .builder = [section = std::move(section)](BuildContext&) { return section(); }});
}

std::shared_ptr<State> FighterDashboardWidget::createState() const {
  return std::make_shared<FighterDashboardState>();
}

WidgetPtr fighterDashboard(const Fighter& fighter) {
  return std::make_shared<FighterDashboardWidget>(fighter);
}

}  // namespace grivvet::app
