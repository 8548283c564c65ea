/*
 * Shows the social hub: one panel with three tabs for past battles, the fighter's challenge link
 * and the player's recruits. Opening a tab starts a coroutine that sets that tab's loading flag,
 * asks the API, and stores the answer in the state through setState, from which the tab's widgets
 * are rebuilt. Dialogs opened from the tabs claim rewards, after which the affected lists and the
 * fighter are loaded again. Coroutines hold the state alive while suspended, yet must still check
 * mounted() before touching the UI, because being alive does not mean being on screen.
 */
#include "ui/screens/social_hub/social_hub_screen.h"

#include "core/config/app_config.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/state/providers.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "protocol/challenge_response.h"
#include "protocol/client.h"
#include "protocol/match_history_entry.h"
#include "protocol/referral_stats.h"
#include "services/clipboard.h"
#include "ui/screens/routes.h"
#include "ui/views/social/battle_details_dialog.h"
#include "ui/views/social/claim_reward_overlay.h"
#include "ui/views/social/combat_log_panel.h"
#include "ui/views/social/offline_battles_dialog.h"
#include "ui/views/social/recruit_milestones.h"
#include "ui/views/social/social_look.h"

#include <QUrl>

#include <iostream>

namespace grivvet::app {

// Derives all figures from the fighter's list of won and lost battles, so matches is the sum of
// the other two counts. Three wins and one loss give 100.0 * 3 / 4, shown as "75.0"; an empty
// history gets a fixed "0.0" instead of dividing by zero. The percent sign is added by
// careerStats.
CareerStats careerStatsOf(const Fighter& fighter) {
  CareerStats s;
  for (const bool won : fighter.battleHistory) (won ? s.wins : s.losses) += 1;
  s.matches = s.wins + s.losses;
  s.winRate =
      s.matches == 0 ? QStringLiteral("0.0") : ui::formatOneDecimal(100.0 * s.wins / s.matches);
  return s;
}

// Adds the plural S for any count but one: 1 gives "1 UNCLAIMED REWARD" and 3 gives "3 UNCLAIMED
// REWARDS". Zero would also read as a plural, but battlesTab asks for the label only when the
// count is positive.
QString unclaimedRewardsLabel(std::int64_t count) {
  return QString::number(count) + QStringLiteral(" UNCLAIMED REWARD") +
         (count == 1 ? QString() : QStringLiteral("S"));
}

// The code is percent-encoded first, so a character with a meaning in URLs cannot change the
// link's structure; a slash, for example, becomes %2F. The encoded bytes are plain ASCII, which is
// why reading them as Latin-1 loses nothing.
QString challengeLink(const AppConfig& config, const QString& code) {
  return config.buildChallengeUrl(QString::fromLatin1(QUrl::toPercentEncoding(code)));
}

namespace {

using namespace grivvet::ui;

const QColor kHubGold(0xFFFFD700);
const QColor kPaleBrown(0xFFDCC6B3);

// Picks one cell from a sheet that is four columns wide, counting row by row from zero: row 2,
// column 3 is cell 2 * 4 + 3 = 11. Returns null while the sheets are not loaded or the name is not
// among them, so a caller that puts the icon in a list of children has to test it first.
WidgetPtr sheetIcon(const QString& sheet, int row, int column, double size, double place,
                    std::optional<QColor> tint = std::nullopt) {
  const auto sheets = AppAssetLoader::spriteSheets();
  if (!sheets || !sheets->contains(sheet)) return nullptr;
  return overflowing(kit::SpriteIcon(sheets->value(sheet), row * 4 + column, size, tint), size,
                     place);
}

WidgetPtr statItem(const QString& label, const QString& value, QColor color = Qt::white) {
  return Column({.mainAxisSize = MainAxisSize::Min,
                 .children = {Text::make({.text = label, .style = socialPixel(8, kPaleBrown)}),
                              SizedBox::make({.height = 6}),
                              Text::make({.text = value, .style = socialPixel(10, color)})}});
}

WidgetPtr statPanel(WidgetList items) {
  return darkPanel(
      Row({.mainAxisAlignment = MainAxisAlignment::SpaceEvenly, .children = std::move(items)}));
}

WidgetPtr loading() {
  return Center(kit::PixelLoadingIndicator::make({.color = kHubGold, .fontSize = 12}));
}

class SocialHub final : public state::ConsumerStatefulWidget {
 public:
  explicit SocialHub(int tab) : initialTab(tab) {}
  std::shared_ptr<State> createState() const override;
  // Read once, in initState; from then on activeTab_ in the state decides which tab is shown.
  int initialTab;
};

class SocialHubState final : public state::ConsumerState<SocialHub> {
 public:
  void initState() override {
    activeTab_ = widget().initialTab;
    // The two loads run side by side and neither waits for the other, so a slow or failed icon
    // load does not hold back the tab's data.
    startUnawaited(loadAssets());
    startUnawaited(loadDataForTab(activeTab_));
  }

  WidgetPtr build(BuildContext& context) override {
    // The value is not used here; watching is what makes the hub rebuild when the game state
    // changes. activeFighter() and the pending count only read the provider, so without this line
    // a new fighter or count would not appear until something else caused a rebuild.
    ref().watch(gameProvider);
    const QSizeF screen = WindowMetrics::of(context).size;
    // The 48 is the 24 of padding on both sides. A screen 800 wide gives min(700, 752) = 700,
    // while one 600 wide gives 552, so the panel shrinks with the window and keeps its margin.
    const double width = std::min(700.0, screen.width() - 48);
    const double height = std::min(700.0, screen.height() - 48);
    return Padding::make(
        {.padding = EdgeInsets::all(24),
         .child = Center(kit::GrivvetPanel::make(
             {.title = QStringLiteral("SOCIAL HUB"),
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                               .children = {SizedBox::make({.height = 27}), tabSelector(),
                                            SizedBox::make({.height = 8}), Expanded(tabContent()),
                                            SizedBox::make({.height = 2})}}),
              .width = width,
              .height = height,
              .topInset = 56,
              .bottomInset = 6}))});
  }

 private:
  state::ProviderContainer& container() { return ref().container(); }
  // Returns an optional by value, so a coroutine that took the fighter before a suspension keeps
  // working with that same one, even if the player's active fighter changes meanwhile. It is empty
  // when no fighter is active, and callers must test for that.
  std::optional<Fighter> activeFighter() {
    return container().read(gameProvider).state().activeFighter;
  }

  // Does nothing when the sheets are already there. A failure is swallowed because the icons are
  // decoration: sheetIcon then returns null and the hub works without them.
  QCoro::Task<void> loadAssets() {
    auto alive = keepAlive();
    if (AppAssetLoader::spriteSheets()) co_return;
    try {
      GRIVVET_AWAIT(, AppAssetLoader::loadAssets());
    } catch (...) {
    }
  }

  // The numbers are the same tab indexes that kTabs and tabContent use, so a reordered or added
  // tab has to be changed in all three places. An index outside 0 to 2 loads nothing, just as
  // tabContent shows nothing for it.
  QCoro::Task<void> loadDataForTab(int tab) {
    if (tab == 0) {
      GRIVVET_AWAIT(, loadBattleHistory());
    } else if (tab == 1) {
      GRIVVET_AWAIT(, loadChallengeInfo());
    } else if (tab == 2) {
      GRIVVET_AWAIT(, loadReferralStats());
    }
  }

  // ----- tabs

  WidgetPtr tabSelector() {
    struct Tab {
      const char* label;
      int row, column;
    };
    // Each entry holds the label and the icon's row and column in the ui_icons sheet; the entry's
    // position is the tab index. CHALLENGE at {2, 3} is therefore tab 1 with icon cell 11.
    static constexpr Tab kTabs[] = {{"BATTLES", 0, 2}, {"CHALLENGE", 2, 3}, {"RECRUITS", 0, 3}};
    WidgetList buttons;
    auto* self = this;
    for (int i = 0; i < 3; ++i) {
      const bool active = i == activeTab_;
      const QColor dim = dimmedBrown();
      buttons.push_back(kit::GrivvButton::make(
          {.label = QString::fromLatin1(kTabs[i].label),
           .onPressed =
               [self, i] {
                 playBoardClick(self->container());
                 // The tab is switched before its load starts, so the player sees the new tab at
                 // once, with its loading indicator, rather than after the answer. Pressing the
                 // tab that is already active takes the same path and so acts as a refresh.
                 self->setState([self, i] { self->activeTab_ = i; });
                 startUnawaited(self->loadDataForTab(i));
               },
           .icon = sheetIcon(QStringLiteral("ui_icons"), kTabs[i].row, kTabs[i].column, 40, 20,
                             active ? std::nullopt : std::optional<QColor>(dim)),
           .faceColor = active ? QColor(0xFF3F6340) : QColor(0xFF3E2723),
           .rimColor = active ? QColor(0xFF538D56) : QColor(0xFF5D4037),
           .textColor = active ? QColor(0xFFDCEDC8) : dim,
           .height = 40,
           .width = 140,
           .fontSize = 8,
           .key = Key(QStringLiteral("hub_tab_%1").arg(i))}));
    }
    return DecoratedBox::make(
        {.decoration = {.color = QColor(0, 0, 0, 31),
                        .boxShadow = {BoxShadow{.color = QColor(0, 0, 0, 51), .offset = {0, 2}}}},
         .child = Padding::make({.padding = EdgeInsets::symmetric(0, 6),
                                 .child = ScrollView::make(
                                     {.axis = Axis::Horizontal,
                                      .child = Row({.mainAxisAlignment = MainAxisAlignment::Center,
                                                    .mainAxisSize = MainAxisSize::Min,
                                                    .spacing = 8,
                                                    .children = std::move(buttons)})})})});
  }

  WidgetPtr tabContent() {
    switch (activeTab_) {
      case 0:
        return battlesTab();
      case 1:
        return challengeTab();
      case 2:
        return recruitsTab();
      default:
        return SizedBox::shrink();
    }
  }

  // ----- BATTLES

  // Each press starts a load; only the newest load of a tab is shown.
  QCoro::Task<void> loadBattleHistory() {
    // Keeps this state object alive until the coroutine ends, so its members stay valid after a
    // suspension even if the hub was closed meanwhile.
    auto alive = keepAlive();
    // Takes a number for this load. If load 4 is still waiting when load 5 starts, the counter is
    // 5, so a late answer to load 4 fails the comparison and cannot overwrite newer rows or switch
    // off the indicator that load 5 still needs.
    const int generation = ++historyGeneration_;
    setState([&] { isLoadingHistory_ = true; });
    const auto active = activeFighter();
    // Without a fighter there is nothing to ask for, but the loading flag set above must be
    // cleared or the tab would show its indicator forever. The counter has already moved on, so an
    // earlier load still under way is dropped too.
    if (!active) {
      setState([&] { isLoadingHistory_ = false; });
      co_return;
    }
    auto client = container().read(apiProvider)->client();
    try {
      GRIVVET_AWAIT(auto history =, client->social.getMatchHistory(active->id));
      if (!mounted() || generation != historyGeneration_) co_return;
      // The rows and the flag change in one setState, so no build sees the flag cleared with the
      // old rows still in place.
      setState([&] {
        matchHistory_ = std::move(history);
        isLoadingHistory_ = false;
      });
    } catch (const std::exception& e) {
      // The error is logged even for an outdated load, but only the newest one may clear the flag.
      // The rows from the last successful load are left as they were, so a failed refresh does not
      // empty the list.
      Debug::error(QStringLiteral("Error loading battle history: ") + QString::fromUtf8(e.what()),
                   describeError(e));
      if (mounted() && generation == historyGeneration_)
        setState([&] { isLoadingHistory_ = false; });
    }
  }

  WidgetPtr battlesTab() {
    if (isLoadingHistory_) return loading();
    const auto active = activeFighter();
    WidgetList column;
    if (active) column.push_back(careerStats(*active));
    // Battles fought while away are counted per fighter; with no active fighter the count is 0 and
    // the button below is left out.
    const std::int64_t pending =
        active ? container().read(gameProvider).state().offlineBattleCountFor(active->id) : 0;
    if (pending > 0) {
      column.push_back(SizedBox::make({.height = 8}));
      column.push_back(Padding::make(
          {.padding = EdgeInsets::symmetric(16, 0),
           .child = kit::GrivvButton::make(
               {.label = unclaimedRewardsLabel(pending),
                .onPressed = [this] { startUnawaited(openUnclaimedOfflineRewards()); },
                .faceColor = QColor(0xFF8B6C00),
                .rimColor = QColor(0xFFFFD54F),
                .textColor = QColor(0xFFFFF3C4),
                .height = 44,
                .fontSize = 9,
                .key = Key("hub_unclaimed")})}));
    }
    column.push_back(SizedBox::make({.height = 8}));
    // The list takes the height that the stats and the button leave over. This relies on build()
    // placing the tab content in an Expanded as well, which gives this column a bounded height.
    column.push_back(Expanded(historyList()));
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::Stretch, .children = std::move(column)});
  }

  WidgetPtr careerStats(const Fighter& fighter) {
    const CareerStats s = careerStatsOf(fighter);
    return statPanel(
        {statItem(QStringLiteral("MATCHES"), QString::number(s.matches)),
         statItem(QStringLiteral("WINS"), QString::number(s.wins), QColor(0xFFC8E6C9)),
         statItem(QStringLiteral("LOSSES"), QString::number(s.losses), QColor(0xFFFFCDD2)),
         statItem(QStringLiteral("WIN RATE"), s.winRate + QStringLiteral("%"))});
  }

  WidgetPtr historyList() {
    if (matchHistory_.empty())
      return Center(Text::make({.text = QStringLiteral("NO BATTLES RECORDED"),
                                .style = socialPixel(12, QColor(255, 255, 255, 179))}));
    // The fixed extent of 108 has to match what historyRow builds: a card 100 high plus 8 of
    // padding beneath it. Change one and the other must follow, or rows will be laid out at the
    // wrong height.
    return LazyList::make(
        {.itemCount = int(matchHistory_.size()),
         .itemExtent = 108,
         .itemBuilder = [this](BuildContext&,
                               int i) { return historyRow(matchHistory_[std::size_t(i)], i); },
         .padding = EdgeInsets::all(16)});
  }

  // The opponent's species and level are optional in an entry. Without a level the portrait is
  // given 1 while the text shows "?", so the player is not told a level that nobody sent. Without
  // a species the portrait call gets "bear" as its fourth argument and "unknown" as its fifth.
  WidgetPtr historyRow(const protocol::MatchHistoryEntry& entry, int index) {
    const bool win = isWinResult(entry.result);
    const QString species = entry.opponentSpecies ? QString::fromStdString(*entry.opponentSpecies)
                                                  : QStringLiteral("unknown");
    auto* self = this;
    auto portrait = opponentPortrait(
        context(), entry.opponentLevel.value_or(1), QString::fromStdString(entry.opponentName),
        QString::fromStdString(entry.opponentSpecies.value_or("bear")), species);
    auto texts = opponentLines(
        QString::fromStdString(entry.opponentName), 12, 6,
        {Text::make({.text = QStringLiteral("LVL ") + (entry.opponentLevel
                                                           ? QString::number(*entry.opponentLevel)
                                                           : QStringLiteral("?")),
                     .style = socialPixel(8, QColor(0xFF41291C))}),
         Text::make({.text = serverDateTimeText(entry.timestamp),
                     .style = socialPixel(6, QColor(0xFF41291C))})});
    auto row = Row({.children = {portrait, SizedBox::make({.width = 10}), Expanded(texts),
                                 resultPlate(win, 130, 40, 20, 10)}});
    auto card = rowCard(row, EdgeInsets::symmetric(16, 10));
    return Padding::make({.padding = EdgeInsets::only(0, 0, 0, 8),
                          .child = GestureDetector::make(
                              {.onTap =
                                   [self, entry] {
                                     // The entry was captured by value, so the tap opens the
                                     // details of the battle the row showed, even if a reload has
                                     // since replaced matchHistory_.
                                     playBoardClick(self->container());
                                     self->showBattleDetails(entry);
                                   },
                               .behavior = HitTestBehavior::Opaque,
                               .child = SizedBox::make({.height = 100, .child = card}),
                               .key = Key(QStringLiteral("hub_history_%1").arg(index))})});
  }

  // Fetches the offline battles of the active fighter and shows them in a dialog. Nothing opens if
  // there is no fighter, the hub was closed during the call, or the answer is missing or has no
  // results. The refresh after a claim is left to afterOfflineClaim, which the dialog calls
  // through onClaimed.
  QCoro::Task<void> openUnclaimedOfflineRewards() {
    auto alive = keepAlive();
    const auto active = activeFighter();
    if (!active) co_return;
    auto api = container().read(apiProvider);
    GRIVVET_AWAIT(const auto summary =, api->getOfflineBattles(active->id));
    if (!mounted() || !summary || summary->results.empty()) co_return;
    auto* c = &container();
    // The dialog's callback gets a weak reference, so holding the callback does not by itself keep
    // the hub's state alive.
    std::weak_ptr<State> weak = keepAlive();
    // The claimed ids are ignored, because the refresh reads the fighter, the counts and the
    // history anew instead of adjusting them one by one.
    OfflineClaimedAction onClaimed = [c, weak](std::vector<std::string>) {
      return afterOfflineClaim(c, weak);
    };
    auto closed = showDialog(context(), [summary, onClaimed](BuildContext&) {
      return offlineBattlesDialog(
          {.summary = *summary, .onClaimed = onClaimed, .routes = offlineDialogRoutes()});
    });
    // Waiting here keeps this coroutine, and with it the state it holds through alive, in
    // existence until the dialog has closed.
    co_await std::move(closed);
  }

  // Static, and given the container directly, so that the fighter and the counts are refreshed
  // even when the hub has gone by the time the claim ends. Only the last step needs the hub: the
  // weak reference is locked after both awaits, and the history is reloaded only if the state
  // still exists and is mounted. The container itself must outlive this call.
  static QCoro::Task<void> afterOfflineClaim(state::ProviderContainer* c,
                                             std::weak_ptr<State> weak) {
    GRIVVET_AWAIT(, c->read(gameProvider).loadMyFighter());
    GRIVVET_AWAIT(, c->read(gameProvider).fetchOfflineBattleCounts());
    auto self = std::static_pointer_cast<SocialHubState>(weak.lock());
    if (!self || !self->mounted()) co_return;
    GRIVVET_AWAIT(, self->loadBattleHistory());
  }

  void showBattleDetails(const protocol::MatchHistoryEntry& entry) {
    showDialog(context(),
               [entry](BuildContext&) {
                 // The entry is copied into the builder, which may run after the caller's
                 // reference has ended. Passing reportBattleRoute as a function lets the dialog
                 // create a battle route without depending on this screen.
                 return battleDetailsDialog({.entry = entry, .battleRoute = reportBattleRoute});
               },
               {.barrierColor = QColor(0, 0, 0, 138)});
  }

  // ----- CHALLENGE

  QCoro::Task<void> loadChallengeInfo() {
    auto alive = keepAlive();
    // Each tab has its own counter, so starting a load on one tab does not make another tab's
    // pending answer look outdated. Otherwise the steps are those of loadBattleHistory, including
    // the early exit that clears the flag when no fighter is active.
    const int generation = ++challengeGeneration_;
    setState([&] { isLoadingChallenge_ = true; });
    const auto active = activeFighter();
    if (!active) {
      setState([&] { isLoadingChallenge_ = false; });
      co_return;
    }
    auto api = container().read(apiProvider);
    try {
      GRIVVET_AWAIT(auto info =, api->getChallenge(active->id));
      if (!mounted() || generation != challengeGeneration_) co_return;
      setState([&] {
        challengeInfo_ = std::move(info);
        isLoadingChallenge_ = false;
      });
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("Error loading challenge info: ") + QString::fromUtf8(e.what()),
                   describeError(e));
      if (mounted() && generation == challengeGeneration_)
        setState([&] { isLoadingChallenge_ = false; });
    }
  }

  // Chooses between the loading indicator, a notice that no fighter is selected, and the full
  // column. With a fighter, the preview and the rewards are shown in either case, while the
  // section between them depends on whether a challenge exists.
  WidgetPtr challengeTab() {
    if (isLoadingChallenge_) return loading();
    const auto active = activeFighter();
    if (!active)
      return Center(Text::make({.text = QStringLiteral("NO FIGHTER SELECTED"),
                                .style = socialPixel(12, QColor(255, 255, 255, 179))}));
    WidgetList column = {challengerPreview(*active), SizedBox::make({.height = 24}),
                         challengeSection()};
    column.push_back(SizedBox::make({.height = 24}));
    // challengeStats reads challengeInfo_ without testing it, so it may be called only inside this
    // check.
    if (challengeInfo_) {
      column.push_back(challengeStats());
      column.push_back(SizedBox::make({.height = 24}));
    }
    column.push_back(rewardPreview());
    return ScrollView::make({.padding = EdgeInsets::all(16),
                             .child = Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                                              .mainAxisSize = MainAxisSize::Min,
                                              .children = std::move(column)})});
  }

  WidgetPtr challengerPreview(const Fighter& fighter) {
    const auto n = nameOf(fighter.species);
    return darkPanel(Row(
        {.mainAxisAlignment = MainAxisAlignment::Center,
         .children = {
             kit::FighterPortrait::make(
                 {.species = QString::fromUtf8(n.data(), qsizetype(n.size())),
                  .facingRight = true,
                  .size = 64}),
             SizedBox::make({.width = 16}),
             Column({.crossAxisAlignment = CrossAxisAlignment::Start,
                     .mainAxisSize = MainAxisSize::Min,
                     .children = {Text::make({.text = QString::fromStdString(fighter.name),
                                              .style = socialPixel(14, kHubGold)}),
                                  SizedBox::make({.height = 8}),
                                  Text::make({.text = QStringLiteral("LVL %1").arg(fighter.level),
                                              .style = socialPixel(10)})}})}}));
  }

  // Has two forms, selected by challengeInfo_: without a challenge it offers the button that
  // creates one, and with a challenge it shows the code and the SHARE button. createChallenge
  // moves the tab from the first form to the second by filling challengeInfo_.
  WidgetPtr challengeSection() {
    auto* self = this;
    if (!challengeInfo_)
      return Column(
          {.mainAxisSize = MainAxisSize::Min,
           .children = {
               Text::make({.text = QStringLiteral("CHALLENGE YOUR FRIENDS!"),
                           .style = socialPixel(12, kHubGold)}),
               SizedBox::make({.height = 12}),
               Text::make({.text = QStringLiteral(
                               "Create a shareable link to challenge\nyour friends to fight your "
                               "Grivvet!"),
                           .style = socialPixel(8).merge({.height = 1.6}),
                           .textAlign = TextAlign::Center}),
               SizedBox::make({.height = 16}),
               kit::GrivvButton::make(
                   {.label = QStringLiteral("CREATE CHALLENGE"),
                    .onPressed = [self] { startUnawaited(self->createChallenge()); },
                    .faceColor = QColor(0xFF3F6340),
                    .rimColor = QColor(0xFF538D56),
                    .textColor = QColor(0xFFDCEDC8),
                    .height = 50,
                    .width = 220,
                    .fontSize = 10,
                    .key = Key("hub_create_challenge")}),
           }});
    return Column(
        {.mainAxisSize = MainAxisSize::Min,
         .children = {
             Text::make(
                 {.text = QStringLiteral("\"FIGHT ME!\""), .style = socialPixel(16, kHubGold)}),
             SizedBox::make({.height = 12}),
             darkPanel(Text::make({.text = QString::fromStdString(challengeInfo_->code),
                                   .style = socialPixel(18, kHubGold).merge({.letterSpacing = 4}),
                                   .textAlign = TextAlign::Center})),
             SizedBox::make({.height = 12}),
             kit::GrivvButton::make(
                 {.label = QStringLiteral("SHARE"),
                  .onPressed = [self] { startUnawaited(self->shareChallenge()); },
                  .icon = sheetIcon(QStringLiteral("ui_icons"), 2, 3, 48, 24),
                  .faceColor = QColor(0xFF3F6340),
                  .rimColor = QColor(0xFF538D56),
                  .height = 50,
                  .width = 200,
                  .fontSize = 12,
                  .key = Key("hub_share_challenge")}),
         }});
  }

  // Requires challengeInfo_ to hold a value.
  WidgetPtr challengeStats() {
    return statPanel({statItem(QStringLiteral("ACCEPTED"),
                               QString::number(challengeInfo_->timesAccepted), kHubGold),
                      statItem(QStringLiteral("CREATED"),
                               formatDate(serverDateTime(challengeInfo_->createdAt)))});
  }

  WidgetPtr rewardPreview() {
    const QColor bronze(0xFFCD7F32);
    return darkPanel(
        Column({.mainAxisSize = MainAxisSize::Min,
                .children =
                    {
                        Text::make({.text = QStringLiteral("RECRUIT REWARDS"),
                                    .style = socialPixel(10, kHubGold)}),
                        SizedBox::make({.height = 12}),
                        Row({.mainAxisAlignment = MainAxisAlignment::Center,
                             .children =
                                 {
                                     squareImage(
                                         QStringLiteral("assets/images/ui/chest_closed.png"), 64,
                                         bronze),
                                     SizedBox::make({.width = 12}),
                                     Column({.crossAxisAlignment = CrossAxisAlignment::Start,
                                             .mainAxisSize = MainAxisSize::Min,
                                             .children =
                                                 {
                                                     Row({.mainAxisSize = MainAxisSize::Min,
                                                          .children = {squareImage(QStringLiteral("assets/images/ui/coin.png"),
                                                                                   20),
                                                                       SizedBox::make({.width = 6}), Text::make({.text = QStringLiteral("200+ GOLD"), .style = socialPixel(10, kHubGold)})}}),
                                                     SizedBox::make({.height = 8}),
                                                     Text::make({.text = QStringLiteral("+ BRONZE "
                                                                                        "CHEST"),
                                                                 .style = socialPixel(9, bronze)}),
                                                 }}),
                                 }}),
                        SizedBox::make({.height = 12}),
                        Text::make({.text = QStringLiteral("Per friend who joins & plays!"),
                                    .style = socialPixel(7),
                                    .textAlign = TextAlign::Center}),
                    }}));
  }

  // Creates a challenge for the active fighter, stores it, then copies its link to the clipboard.
  // Each way out after the loading flag is set either clears the flag or finds the hub already
  // unmounted, so a visible tab is not left loading.
  QCoro::Task<void> createChallenge() {
    auto alive = keepAlive();
    const auto active = activeFighter();
    if (!active) co_return;
    // Besides showing progress, this takes the CREATE button off the tab while the call runs,
    // because challengeTab returns only the indicator during a load; the player cannot press it
    // twice.
    setState([&] { isLoadingChallenge_ = true; });
    auto api = container().read(apiProvider);
    // Declared outside the try block so that the code after it can tell the two kinds of failure
    // apart: an exception is handled in the catch, while a call that returns normally but with no
    // challenge is caught by the empty test further down.
    std::optional<protocol::ChallengeInfo> info;
    try {
      GRIVVET_AWAIT(info =, api->createChallenge(active->id));
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("Error creating challenge: ") + QString::fromUtf8(e.what()),
                   describeError(e));
      // The call may have taken long enough for the hub to close, so this check must come before
      // setState and before the message, which needs a live context.
      if (!mounted()) co_return;
      setState([&] { isLoadingChallenge_ = false; });
      showSocialSnack(context(), QStringLiteral("Challenge creation error. Try again."),
                      SnackKind::failure);
      co_return;
    }
    if (!mounted()) co_return;
    if (!info) {
      setState([&] { isLoadingChallenge_ = false; });
      showSocialSnack(context(), QStringLiteral("Challenge creation failed. Try again."),
                      SnackKind::failure);
      co_return;
    }
    // Stored before the clipboard is touched, so the tab already shows the code and the SHARE
    // button if copying throws.
    setState([&] {
      challengeInfo_ = info;
      isLoadingChallenge_ = false;
    });
    const QString link = challengeLink(api->config(), QString::fromStdString(info->code));
    std::cout << "CHALLENGE_CODE_CREATED: " << link.toStdString() << std::endl;
    // The challenge exists whatever the clipboard does; a copy failure is only logged.
    try {
      clipboardOf(container()).setText(link);
    } catch (const std::exception& e) {
      Debug::log(QStringLiteral("Could not copy the challenge link: ") +
                 QString::fromUtf8(e.what()));
      // Leaves before the success message, which would otherwise claim a copy that did not happen.
      // The player can still use SHARE to copy the same link.
      co_return;
    }
    showSocialSnack(context(), QStringLiteral("Challenge link copied!"), SnackKind::success);
  }

  // Makes no server call: the link is rebuilt from the stored code with the same function
  // createChallenge uses, so both buttons give the same link for the same challenge. With no
  // stored challenge it does nothing.
  QCoro::Task<void> shareChallenge() {
    auto alive = keepAlive();
    if (!challengeInfo_) co_return;
    auto api = container().read(apiProvider);
    clipboardOf(container())
        .setText(challengeLink(api->config(), QString::fromStdString(challengeInfo_->code)));
    if (mounted())
      showSocialSnack(context(), QStringLiteral("Challenge copied to clipboard!"),
                      SnackKind::success);
  }

  // ----- RECRUITS

  QCoro::Task<void> loadReferralStats() {
    auto alive = keepAlive();
    // Works like the other two loads but has no fighter check, since the request takes no fighter
    // id. It is also called after a claim, where the new number makes any older answer, still
    // listing the reward as open, count as outdated.
    const int generation = ++referralGeneration_;
    setState([&] { isLoadingReferrals_ = true; });
    auto api = container().read(apiProvider);
    try {
      GRIVVET_AWAIT(auto stats =, api->getReferralStats());
      if (!mounted() || generation != referralGeneration_) co_return;
      setState([&] {
        referralStats_ = std::move(stats);
        isLoadingReferrals_ = false;
      });
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("Error loading referral stats: ") + QString::fromUtf8(e.what()),
                   describeError(e));
      if (mounted() && generation == referralGeneration_)
        setState([&] { isLoadingReferrals_ = false; });
    }
  }

  WidgetPtr recruitsTab() {
    if (isLoadingReferrals_) return loading();
    // Past this line referralStats_ holds a value, which recruitSummary, recruitList and
    // recruitRow rely on. A failed first load also ends up here with no stats, and so shows the
    // same empty state as a player without recruits.
    if (!referralStats_ || referralStats_->totalRecruits == 0) return emptyRecruitsState();
    return ScrollView::make(
        {.padding = EdgeInsets::all(16),
         .child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::Stretch,
              .mainAxisSize = MainAxisSize::Min,
              .children = {recruitSummary(), SizedBox::make({.height = 16}), recruitList()}})});
  }

  WidgetPtr recruitSummary() {
    return statPanel(
        {statItem(QStringLiteral("RECRUITS"), QString::number(referralStats_->tier1Recruits),
                  kHubGold),
         statItem(QStringLiteral("GRANDRECRUITS"), QString::number(referralStats_->tier2Recruits),
                  QColor(0xFFC8E6C9))});
  }

  WidgetPtr recruitList() {
    // The totals and the list are separate fields of the answer, so the total can be above zero
    // while the list is empty; then only the summary is shown, without a heading over nothing.
    if (referralStats_->recruits.empty()) return SizedBox::shrink();
    WidgetList header;
    // The icon and its gap are added together or not at all, so a heading without an icon starts
    // flush with the edge and no null child enters the row.
    if (auto icon = sheetIcon(QStringLiteral("ui_icons"), 2, 3, 32, 16)) {
      header.push_back(icon);
      header.push_back(SizedBox::make({.width = 8}));
    }
    header.push_back(
        Text::make({.text = QStringLiteral("YOUR RECRUITS"), .style = socialPixel(9, kHubGold)}));
    WidgetList column = {DecoratedBox::make({.decoration = {.color = QColor(0, 0, 0, 51)},
                                             .child = Padding::make(
                                                 {.padding = EdgeInsets::all(8),
                                                  .child = Row({.children = std::move(header)})})}),
                         SizedBox::make({.height = 8})};
    const auto& recruits = referralStats_->recruits;
    for (std::size_t i = 0; i < recruits.size(); ++i)
      column.push_back(recruitRow(recruits[i], int(i)));
    return Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                   .mainAxisSize = MainAxisSize::Min,
                   .children = std::move(column)});
  }

  // Builds one recruit's card from the portrait, name, level, battles and milestone bar. The index
  // serves only to make the widget keys unique within the list, such as recruit_row_0 and
  // recruit_0_marker_ for the first recruit. It reads referralStats_ as well as the recruit passed
  // in, so the stats must be present.
  WidgetPtr recruitRow(const protocol::RecruitSummary& recruit, int index) {
    const QColor dark(0xFF41291C);
    auto* self = this;
    const QString species = QString::fromStdString(recruit.recruitSpecies);
    auto portrait = opponentPortrait(context(), recruit.levelReached,
                                     QString::fromStdString(recruit.recruitName), species, species);
    // The name is the flexible part of the line: a long one is cut with an ellipsis, leaving room
    // for the T2 badge that may follow it.
    WidgetList nameLine = {Flexible::make(
        {.child = Text::make({.text = QString::fromStdString(recruit.recruitName),
                              .style = socialPixel(10, dark).merge({.fontWeight = 700}),
                              .maxLines = 1,
                              .overflow = TextOverflow::Ellipsis})})};
    // Marks second-tier recruits, whose total the summary above the list shows as GRANDRECRUITS;
    // other tiers get no badge.
    if (recruit.tier == 2) {
      nameLine.push_back(SizedBox::make({.width = 6}));
      nameLine.push_back(
          ColoredBox(QColor(0xFF5D4037),
                     Padding::make({.padding = EdgeInsets::symmetric(4, 2),
                                    .child = Text::make({.text = QStringLiteral("T2"),
                                                         .style = socialPixel(6, kPaleBrown)}),
                                    .key = Key(QStringLiteral("recruit_t2_%1").arg(index))})));
    }
    const auto rewards = recruitRewards(referralStats_, recruit);
    // The marks on the bar, its fill and the next task line below are all worked out from the same
    // completedMilestones, so they cannot disagree about how far the recruit has come.
    auto bar =
        recruitProgressBar({.markerCount = 6,
                            .completed = recruit.completedMilestones,
                            .rewards = rewards,
                            .progress = recruitProgress(recruit.completedMilestones),
                            .onMarker =
                                [self](const std::string& id, bool reached,
                                       const std::vector<protocol::ClaimableReward>& waiting) {
                                  self->showMilestone(id, reached, waiting);
                                },
                            .keyPrefix = QStringLiteral("recruit_%1_marker_").arg(index)});
    auto info = Column({.mainAxisAlignment = MainAxisAlignment::Center,
                        .crossAxisAlignment = CrossAxisAlignment::Stretch,
                        .children = {
                            Row({.children = std::move(nameLine)}),
                            SizedBox::make({.height = 4}),
                            Text::make({.text = QStringLiteral("LVL %1 \u2022 %2 BATTLES")
                                                    .arg(recruit.levelReached)
                                                    .arg(recruit.battlesPlayed),
                                        .style = socialPixel(7, dark)}),
                            SizedBox::make({.height = 2}),
                            bar,
                            SizedBox::make({.height = 6}),
                            nextTaskLine(nextMilestoneTask(recruit.completedMilestones), 6, dark),
                        }});
    auto row = Row({.children = {portrait, SizedBox::make({.width = 10}), Expanded(info)}});
    auto card = rowCard(row, EdgeInsets::only(16, 6, 28, 6));
    return Padding::make({.padding = EdgeInsets::only(0, 0, 0, 8),
                          .child = SizedBox::make({.height = 98, .child = card}),
                          .key = Key(QStringLiteral("recruit_row_%1").arg(index))});
  }

  void showMilestone(const std::string& id, bool reached,
                     const std::vector<protocol::ClaimableReward>& rewards) {
    // A marker can pass its tap on after the hub has left the screen, and the details dialog needs
    // a mounted context.
    if (!mounted()) return;
    auto* self = this;
    std::weak_ptr<State> weak = keepAlive();
    showMilestoneDetails(context(), id, reached, rewards,
                         [weak, self](protocol::ClaimableReward reward) {
                           // The raw self pointer may be used only after the lock has shown that
                           // the state still exists. From there claimRecruitReward takes its own
                           // hold on the state, as its first step.
                           if (weak.lock()) startUnawaited(self->claimRecruitReward(reward));
                         });
  }

  // Claims one reward, shows what was won, then refreshes the recruits and the fighter. The reward
  // is taken by value because a coroutine copies such parameters into its own frame, so it remains
  // valid across the waits even after the dialog that supplied it is gone.
  QCoro::Task<void> claimRecruitReward(protocol::ClaimableReward reward) {
    auto alive = keepAlive();
    // Fetched before the first wait and kept as a pointer, so the final fighter refresh does not
    // have to go through a state that may have been unmounted by then.
    auto* c = &container();
    auto api = c->read(apiProvider);
    // Starts as false, so an exception leaves it unchanged and the code below needs only one
    // failure branch.
    bool ok = false;
    // A failed call is reported like a refused claim, not left to escape as a crash.
    try {
      GRIVVET_AWAIT(ok =, api->claimReferralReward(reward.rewardId));
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("Error claiming recruit reward: ") + QString::fromUtf8(e.what()),
                   describeError(e));
    }
    if (!mounted()) co_return;
    if (!ok) {
      showSocialSnack(context(), QStringLiteral("Reward claim failed. Try again."),
                      SnackKind::failure);
      co_return;
    }
    auto closed = showClaimRewardOverlay(context(), reward.goldReward, reward.chestProgress);
    // The refresh waits until the player has closed the overlay, so the list behind it does not
    // fall back to its loading indicator while the reward is on show.
    co_await std::move(closed);
    // Checked again because the hub may have closed while the overlay was up. Only the recruit
    // list depends on the hub; the fighter, changed by the claim, is reloaded in either case.
    if (mounted()) {
      GRIVVET_AWAIT(, loadReferralStats());
    }
    GRIVVET_AWAIT(, c->read(gameProvider).loadMyFighter());
  }

  WidgetPtr emptyRecruitsState() {
    auto* self = this;
    WidgetList column;
    // As in recruitList, the icon may be null before the sheets are loaded, and its spacing is
    // then left out with it.
    if (auto icon = sheetIcon(QStringLiteral("ui_icons"), 0, 3, 64, 64)) {
      column.push_back(icon);
      column.push_back(SizedBox::make({.height = 16}));
    }
    column.push_back(Text::make({.text = QStringLiteral("NO RECRUITS YET"),
                                 .style = socialPixel(12, QColor(255, 255, 255, 179))}));
    column.push_back(SizedBox::make({.height = 8}));
    column.push_back(
        Text::make({.text = QStringLiteral("Share your challenge link\nto start earning rewards!"),
                    .style = socialPixel(8).merge({.height = 1.6}),
                    .textAlign = TextAlign::Center}));
    column.push_back(SizedBox::make({.height = 16}));
    column.push_back(kit::GrivvButton::make({.label = QStringLiteral("GO TO CHALLENGE"),
                                             .onPressed =
                                                 [self] {
                                                   // Does the same as pressing the CHALLENGE tab, apart
                                                   // from the click sound: first the switch, then the
                                                   // load. The 1 is that tab's position in kTabs and
                                                   // must follow it if the order changes.
                                                   self->setState([self] { self->activeTab_ = 1; });
                                                   startUnawaited(self->loadDataForTab(1));
                                                 },
                                             .faceColor = QColor(0xFF3F6340),
                                             .rimColor = QColor(0xFF538D56),
                                             .height = 40,
                                             .width = 180,
                                             .fontSize = 8,
                                             .key = Key("hub_go_to_challenge")}));
    return Center(Column({.mainAxisAlignment = MainAxisAlignment::Center,
                          .mainAxisSize = MainAxisSize::Min,
                          .children = std::move(column)}));
  }

  // Index into kTabs, 0 to 2; it starts from the widget's initialTab and changes only through
  // setState, so the selector and the content stay in step.
  int activeTab_ = 0;
  // Replaced as a whole by each accepted load and never edited in place; empty means no battles to
  // show.
  std::vector<protocol::MatchHistoryEntry> matchHistory_;
  // This and the other two loading flags start as true, so a tab built before its first answer
  // shows the indicator and not a false "no battles" or "no recruits" message.
  bool isLoadingHistory_ = true;
  // Empty until a challenge has been loaded or created; its presence decides which form the
  // challenge tab takes.
  std::optional<protocol::ChallengeInfo> challengeInfo_;
  bool isLoadingChallenge_ = true;
  std::optional<protocol::ReferralStats> referralStats_;
  bool isLoadingReferrals_ = true;
  // One counter for each tab, raised at the start of each load and never reset, so a number once
  // handed out is not used again while an old answer may still arrive.
  int historyGeneration_ = 0, challengeGeneration_ = 0, referralGeneration_ = 0;
};

std::shared_ptr<State> SocialHub::createState() const {
  return std::make_shared<SocialHubState>();
}

}  // namespace

// The hub opens on tab 0, BATTLES, so the match history is the first data it asks for.
WidgetPtr socialHubScreen() {
  return std::make_shared<SocialHub>(0);
}

}  // namespace grivvet::app
