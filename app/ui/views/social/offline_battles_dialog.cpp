/*
 * Shows the battles fought while the player was away, with their totals, and carries reward claims
 * on after the dialog itself has closed. The dialog's state copies what a claim needs into a
 * ClaimContext, pops itself, then pushes a reward route whose callbacks start free coroutines
 * holding that copy. CLAIM ALL leads the claimable battles through one shared ClaimAllChain, one
 * reward choice at a time, and ends with a single server call for the rest. A single claim instead
 * reopens the dialog with the other battles. Picked ids go back through onClaimed. Watching a
 * replay keeps the dialog open until the replay has loaded.
 */
#include "ui/views/social/offline_battles_dialog.h"

#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/replay_service.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "grivvet/state/providers.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/slice_box.h"
#include "protocol/offline_battle_result.h"
#include "ui/views/social/combat_log_panel.h"
#include "ui/views/social/social_look.h"
#include "utils/json_text.h"

#include <QPainter>

#include <chrono>

namespace grivvet::app {

using namespace grivvet::ui;

// Decides both which rows show CLAIM and which battles CLAIM ALL steps through, so the two stay in
// agreement. The presence test on rewardOptions has to come before the dereference.
bool offlineResultClaimable(const protocol::OfflineBattleResult& result) {
  return result.isVictory && !result.claimed && result.rewardOptions &&
         !result.rewardOptions->empty();
}

// Builds an outcome without running a battle: rewards come from the stored result, the other
// fields get fixed values. Both callers pass claimable results only, which is why isVictory can be
// set to true outright.
BattleOutcome offlineClaimOutcome(const protocol::OfflineBattleResult& result,
                                  const std::string& fighterId) {
  BattleOutcome o;
  o.seed = 0;
  o.xpReward = result.xpReward;
  o.goldReward = result.goldReward;
  for (const auto& text : result.rewardOptions.value_or(std::vector<std::string>{})) {
    // The try sits inside the loop, so one option that fails to parse is logged and the ones after
    // it are still read.
    try {
      o.itemRewards.push_back(RewardOption::fromJson(parseJson(text)));
    } catch (const std::exception& e) {
      Debug::log(QStringLiteral("Offline reward option left out: ") + QString::fromUtf8(e.what()));
    }
  }
  o.isVictory = true;
  o.playerId = fighterId;
  o.enemyId.clear();
  o.scoreDelta = 0;
  o.league = "Rookie";
  o.isTimeout = false;
  return o;
}

// An option holding both an action and an item reports the action's id. With neither, callers add
// nothing to their picked list.
std::optional<std::string> pickedRewardId(const RewardOption& option) {
  if (option.action) return option.action->id;
  if (option.item) return option.item->id;
  return std::nullopt;
}

// Recomputes the totals from the list alone, so it also serves when a claimed battle has been
// taken out. A win with 30 gold and 10 XP plus a loss with 5 gold and 2 XP give 35 gold, 12 XP, 1
// win and 1 loss.
protocol::OfflineBattleSummary offlineSummaryFor(
    std::vector<protocol::OfflineBattleResult> results) {
  protocol::OfflineBattleSummary s;
  for (const auto& r : results) {
    s.totalGoldEarned += r.goldReward;
    s.totalXpEarned += r.xpReward;
    (r.isVictory ? s.wins : s.losses) += 1;
  }
  // The move comes last because the loop above still reads the vector.
  s.results = std::move(results);
  return s;
}

// Only a count of exactly 1 drops the S, so zero reads "0 BATTLES FOUGHT".
QString offlineCountLine(std::size_t count) {
  return QString::number(count) + QStringLiteral(" BATTLE") +
         (count == 1 ? QString() : QStringLiteral("S")) + QStringLiteral(" FOUGHT");
}

namespace {

// What a claim needs after the dialog has closed.
struct ClaimContext {
  state::ProviderContainer* container = nullptr;
  std::shared_ptr<ApiService> api;
  std::string fighterId;
  // A plain pointer that stays valid only because navAlive holds the navigator's state. Even so,
  // check mounted() before pushing or asking for its context, since the navigator can leave the
  // tree during a server call.
  NavigatorState* nav = nullptr;
  std::shared_ptr<State> navAlive;
  OfflineClaimedAction onClaimed;
  OfflineDialogRoutes routes;
};

// Shared by every step of one CLAIM ALL run through a shared_ptr held in the route callbacks and
// coroutine frames. The claimable list stays unchanged once the run starts, so an index into it
// remains valid across steps, while picked grows with each granted reward.
struct ClaimAllChain {
  ClaimContext ctx;
  std::vector<protocol::OfflineBattleResult> claimable;
  std::vector<std::string> picked;
};

// Declared ahead because the steps call each other in a circle: pushNextReward hands out
// confirmInChain, which schedules pushNextReward for the following index.
void pushNextReward(std::shared_ptr<ClaimAllChain> chain, std::size_t index);

// Claims one battle, then moves the chain on. A failed claim is logged and leaves ok false, but
// the fighter is still refreshed and the next battle still offered, so one error does not end the
// run. The parameters are taken by value because the coroutine outlives the callback that started
// it.
QCoro::Task<void> confirmInChain(std::shared_ptr<ClaimAllChain> chain, std::size_t index,
                                 RewardOption option, std::int64_t optionIndex) {
  const auto& result = chain->claimable[index];
  bool ok = false;
  try {
    GRIVVET_AWAIT(ok =,
                  chain->ctx.api->claimSingleOfflineBattle(result.id.value_or(0), optionIndex));
  } catch (const std::exception& e) {
    Debug::error(QStringLiteral("Error claiming offline battle: ") + QString::fromUtf8(e.what()),
                 describeError(e));
  }
  GRIVVET_AWAIT(, chain->ctx.container->read(gameProvider).refreshActiveFighter());
  // Only a granted reward is reported as picked.
  if (ok)
    if (auto id = pickedRewardId(option)) chain->picked.push_back(*id);
  // Without a mounted navigator there is nowhere to show the next choice, so the run ends here,
  // before finishChain and its onClaimed call.
  if (!chain->ctx.nav->mounted()) co_return;
  // The next reward route is pushed after the current frame instead of from inside this coroutine.
  // With three claimable battles, confirming index 2 schedules index 3, which pushNextReward
  // treats as the end of the list.
  UiRoot::of(chain->ctx.nav->context()).addPostFrameCallback([chain, index] {
    pushNextReward(chain, index + 1);
  });
}

// LATER stops the whole run: no further choice is pushed and the claim for the remaining battles
// is not sent. Rewards picked in earlier steps are still reported.
QCoro::Task<void> laterInChain(std::shared_ptr<ClaimAllChain> chain) {
  GRIVVET_AWAIT(, chain->ctx.onClaimed(chain->picked));
}

// Runs once the choices are used up and claims what is left for the fighter in one call. An
// exception from that call is only logged, so onClaimed still receives the ids already granted.
QCoro::Task<void> finishChain(std::shared_ptr<ClaimAllChain> chain) {
  try {
    GRIVVET_AWAIT(const auto rest =, chain->ctx.api->claimOfflineBattles(chain->ctx.fighterId));
    (void)rest;
  } catch (const std::exception& e) {
    Debug::log(QStringLiteral("Error claiming remaining offline battles: ") +
               QString::fromUtf8(e.what()));
  }
  GRIVVET_AWAIT(, chain->ctx.onClaimed(chain->picked));
}

// Shows the choice for one index, or finishes when the index reaches the end of the list. With no
// claimable battle, index 0 is already the end, so CLAIM ALL goes straight to finishChain without
// a reward screen.
void pushNextReward(std::shared_ptr<ClaimAllChain> chain, std::size_t index) {
  if (index < chain->claimable.size()) {
    if (!chain->ctx.nav->mounted() || !chain->ctx.routes.reward) return;
    auto onConfirm = [chain, index](RewardOption option, std::int64_t optionIndex) {
      return confirmInChain(chain, index, std::move(option), optionIndex);
    };
    auto onLater = [chain] { return laterInChain(chain); };
    chain->ctx.nav->push(chain->ctx.routes.reward(
        offlineClaimOutcome(chain->claimable[index], chain->ctx.fighterId), onConfirm, onLater));
    return;
  }
  startUnawaited(finishChain(chain));
}

void showRemainingAfterPop(ClaimContext ctx, std::vector<protocol::OfflineBattleResult> others);

// Claims one battle after the dialog has closed. onClaimed runs even when the claim failed, then
// with an empty list; the remaining battles are shown only after a success.
QCoro::Task<void> confirmSingle(ClaimContext ctx, protocol::OfflineBattleResult result,
                                std::vector<protocol::OfflineBattleResult> others,
                                RewardOption option, std::int64_t optionIndex) {
  bool ok = false;
  try {
    GRIVVET_AWAIT(ok =, ctx.api->claimSingleOfflineBattle(result.id.value_or(0), optionIndex));
  } catch (const std::exception& e) {
    Debug::error(QStringLiteral("Error claiming offline battle: ") + QString::fromUtf8(e.what()),
                 describeError(e));
  }
  std::vector<std::string> picked;
  if (ok) {
    // The id can be dereferenced here because handleClaimSingle returns early for a result without
    // one.
    Debug::log(QStringLiteral("Single offline battle %1 claimed with %2")
                   .arg(*result.id)
                   .arg(QString::fromStdString(option.title)));
    if (auto id = pickedRewardId(option)) picked.push_back(*id);
  }
  GRIVVET_AWAIT(, ctx.onClaimed(picked));
  if (ok) showRemainingAfterPop(ctx, std::move(others));
}

// Reports an empty pick and sends no claim. The action is a by-value parameter, so the coroutine
// frame owns it after the callback is gone.
QCoro::Task<void> laterSingle(OfflineClaimedAction onClaimed) {
  GRIVVET_AWAIT(, onClaimed({}));
}

// Reopens the dialog with totals recomputed for the battles left, and does nothing if none are.
// The new dialog gets the same onClaimed and routes, so single claims can be repeated until the
// list is empty.
void showRemainingAfterPop(ClaimContext ctx, std::vector<protocol::OfflineBattleResult> others) {
  if (others.empty() || !ctx.nav->mounted()) return;
  auto summary = offlineSummaryFor(std::move(others));
  // After the reward screen has popped down to the first page.
  UiRoot::of(ctx.nav->context()).timers().start(std::chrono::milliseconds(250), [ctx, summary] {
    // Checked a second time because the navigator may have been unmounted during the 250 ms wait.
    if (!ctx.nav->mounted()) return;
    showDialog(ctx.nav->context(), [ctx, summary](BuildContext&) {
      return offlineBattlesDialog(
          {.summary = summary, .onClaimed = ctx.onClaimed, .routes = ctx.routes});
    });
  });
}

class PlayGlyph final : public CustomPainter {
 public:
  // Five columns, each half a unit lower at the top and one unit shorter than the last, stay
  // centred on 4 units. At 16 by 16 a unit is 2 pixels: the first column is 12 tall from y 2, the
  // last 4 tall from y 6. The unit comes from the width alone, so a square size is expected.
  void paint(QPainter& painter, QSizeF size) override {
    const double u = size.width() / 8;
    // A stepped right-pointing triangle, whatever the font holds.
    for (int col = 0; col < 5; ++col)
      painter.fillRect(QRectF((1.5 + col) * u, (col * 0.5 + 1) * u, u, (6 - col) * u), Qt::white);
  }
};

class OfflineBattlesDialog final : public state::ConsumerStatefulWidget {
 public:
  explicit OfflineBattlesDialog(OfflineBattlesDialogArgs a) : args(std::move(a)) {}
  std::shared_ptr<State> createState() const override;
  OfflineBattlesDialogArgs args;
};

class OfflineBattlesDialogState final : public state::ConsumerState<OfflineBattlesDialog> {
 public:
  WidgetPtr build(BuildContext& context) override {
    const auto& summary = widget().args.summary;
    const QSizeF screen = WindowMetrics::of(context).size;
    WidgetList rows;
    for (std::size_t i = 0; i < summary.results.size(); ++i)
      rows.push_back(matchRow(summary.results[i], int(i)));
    auto* self = this;
    // Only the battle rows scroll; the count, the totals and the button stay in view however long
    // the list is. While claiming_ is set the button gets an empty callback.
    auto column = Column(
        {.crossAxisAlignment = CrossAxisAlignment::Stretch,
         .children = {
             Text::make({.text = offlineCountLine(summary.results.size()),
                         .style = socialPixel(9, QColor(255, 255, 255, 179)),
                         .textAlign = TextAlign::Center}),
             SizedBox::make({.height = 10}),
             Flexible::make(
                 {.child = ScrollView::make({.child = Column({.mainAxisSize = MainAxisSize::Min,
                                                              .spacing = 8,
                                                              .children = std::move(rows)})})}),
             SizedBox::make({.height = 10}),
             totals(summary),
             SizedBox::make({.height = 12}),
             Center(kit::GrivvButton::make(
                 {.label = claiming_ ? QStringLiteral("CLAIMING...") : QStringLiteral("CLAIM ALL"),
                  .onPressed =
                      claiming_ ? std::function<void()>() : [self] { self->handleClaim(); },
                  .faceColor = QColor(0xFF3F6340),
                  .rimColor = QColor(0xFF538D56),
                  .height = 48,
                  .width = 220,
                  .fontSize = 12,
                  .key = Key("offline_claim_all")})),
         }});
    // The subtracted 32 and 48 match the padding of 16 and 24 on both sides. On a screen 600 high
    // the panel takes 510, the 85 percent limit; below 320 the padding limit is the smaller one,
    // so 300 gives 252.
    return Padding::make(
        {.padding = EdgeInsets::symmetric(16, 24),
         .child = Center(kit::GrivvetPanel::make(
             {.title = QStringLiteral("WHILE YOU WERE AWAY"),
              .child = Padding::make({.padding = EdgeInsets::all(12), .child = column}),
              .width = std::min(500.0, screen.width() - 32),
              .height = std::min(0.85 * screen.height(), screen.height() - 48)}))});
  }

 private:
  state::ProviderContainer& container() { return ref().container(); }
  std::optional<Fighter> activeFighter() {
    return container().read(gameProvider).state().activeFighter;
  }

  // Without the stats_icons sheet the chip falls back to its text alone. The totals pass an empty
  // text and so get just the icon.
  static WidgetPtr rewardChip(int cell, const QString& text, QColor color) {
    WidgetList row;
    if (const auto sheets = AppAssetLoader::spriteSheets();
        sheets && sheets->contains(QStringLiteral("stats_icons"))) {
      row.push_back(kit::SpriteIcon(sheets->value(QStringLiteral("stats_icons")), cell, 16));
      row.push_back(SizedBox::make({.width = 4}));
    }
    row.push_back(Text::make({.text = text, .style = socialPixel(8, color)}));
    return Row({.mainAxisSize = MainAxisSize::Min, .children = std::move(row)});
  }

  WidgetPtr totals(const protocol::OfflineBattleSummary& s) {
    auto column = [](WidgetPtr top, WidgetPtr bottom) {
      return Expanded(Column({.mainAxisSize = MainAxisSize::Min,
                              .children = {top, SizedBox::make({.height = 6}), bottom}}));
    };
    auto divider = [] {
      return SizedBox::make(
          {.width = 1, .height = 36, .child = ColoredBox(QColor(255, 255, 255, 40))});
    };
    return darkPanel(
        Row({.children =
                 {
                     column(
                         Text::make({.text = QStringLiteral("RECORD"),
                                     .style = socialPixel(8, QColor(0xFFDCC6B3))}),
                         Text::make({.text = QStringLiteral("%1W - %2L").arg(s.wins).arg(s.losses),
                                     .style = socialPixel(10)})),
                     divider(),
                     column(rewardChip(5, QString(), QColor(0xFFFFD54F)),
                            Text::make({.text = QStringLiteral("+%1").arg(s.totalGoldEarned),
                                        .style = socialPixel(10, QColor(0xFFFFD54F))})),
                     divider(),
                     column(rewardChip(12, QString(), QColor(0xFF81D4FA)),
                            Text::make({.text = QStringLiteral("+%1").arg(s.totalXpEarned),
                                        .style = socialPixel(10, QColor(0xFF81D4FA))})),
                 }}),
        10);
  }

  WidgetPtr matchRow(const protocol::OfflineBattleResult& r, int index) {
    auto* self = this;
    const QString species = QString::fromStdString(r.opponentSpecies);
    auto portrait = opponentPortrait(context(), r.opponentLevel,
                                     QString::fromStdString(r.opponentName), species, species);
    auto info = opponentLines(
        QString::fromStdString(r.opponentName), 9, 4,
        {Text::make({.text = QStringLiteral("LVL %1").arg(r.opponentLevel),
                     .style = socialPixel(7, QColor(0xFF41291C))}),
         Row({.spacing = 8,
              .children = {
                  rewardChip(5, QStringLiteral("+%1").arg(r.goldReward), QColor(0xFF8B6C00)),
                  rewardChip(12, QStringLiteral("+%1").arg(r.xpReward), QColor(0xFF2E6B8A))}})});
    // The row has one action slot. A claimable battle shows CLAIM even if it also has a record;
    // the replay button appears only when there is nothing to claim, and a battle with neither
    // leaves the slot empty.
    WidgetPtr action = SizedBox::shrink();
    if (offlineResultClaimable(r)) {
      // The callback captures the result by value because r is only a reference into the widget's
      // summary. The row index goes into the key, so the first row's button is offline_claim_0.
      action = kit::GrivvButton::make({.label = QStringLiteral("CLAIM"),
                                       .onPressed = [self, r] { self->handleClaimSingle(r); },
                                       .faceColor = QColor(0xFF8B6C00),
                                       .rimColor = QColor(0xFFFFD54F),
                                       .height = 32,
                                       .width = 70,
                                       .fontSize = 7,
                                       .key = Key(QStringLiteral("offline_claim_%1").arg(index))});
    } else if (r.battleRecordId) {
      action = kit::GrivvButton::make(
          {.label = QString(),
           .onPressed = [self, r] { startUnawaited(self->handleWatch(r)); },
           .icon = CustomPaint::make(
               {.painter = std::make_shared<PlayGlyph>(), .size = QSizeF(16, 16)}),
           .faceColor = QColor(0xFF3F6340),
           .rimColor = QColor(0xFF538D56),
           .height = 32,
           .width = 32,
           .fontSize = 10,
           .padding = EdgeInsets::all(4),
           .key = Key(QStringLiteral("offline_watch_%1").arg(index))});
    }
    auto row = Row(
        {.spacing = 8,
         .children = {portrait, Expanded(info), resultPlate(r.isVictory, 110, 32, 16, 8), action}});
    // Children paint in order, so the dark box comes first and shows as a shadow, reaching 2 units
    // past the row's right and bottom edges.
    return SizedBox::make(
        {.height = 80,
         .child = Stack::make(
             {.children = {Positioned::make({.left = 4,
                                             .top = 10,
                                             .right = -2,
                                             .bottom = -2,
                                             .child = ColoredBox(QColor::fromRgba(0x991B110C))}),
                           Positioned::fill(kit::ThreeSliceBox::make(
                               {.child = Padding::make({.padding = EdgeInsets::symmetric(12, 6),
                                                        .child = row})}))}})});
  }

  // Must be called while the dialog is still mounted, since it reads context(), ref() and
  // widget(). It gives nothing without an active fighter. The braces fill ClaimContext by
  // position, so their order has to follow the field order.
  std::optional<ClaimContext> claimContext() {
    const auto active = activeFighter();
    if (!active) return std::nullopt;
    auto& nav = Navigator::of(context());
    return ClaimContext{&container(),    container().read(apiProvider), active->id,          &nav,
                        nav.keepAlive(), widget().args.onClaimed,       widget().args.routes};
  }

  void handleClaim() {
    if (claiming_) return;
    // Set before anything else so that a second press is ignored; it is taken back only when there
    // is no active fighter and the dialog stays open.
    setState([&] { claiming_ = true; });
    auto ctx = claimContext();
    if (!ctx) {
      setState([&] { claiming_ = false; });
      return;
    }
    auto chain = std::make_shared<ClaimAllChain>();
    chain->ctx = *ctx;
    for (const auto& r : widget().args.summary.results)
      if (offlineResultClaimable(r)) chain->claimable.push_back(r);
    // The pop must come before the first push, or it would remove the new reward route instead of
    // this dialog.
    ctx->nav->pop();
    pushNextReward(chain, 0);
  }

  void handleClaimSingle(const protocol::OfflineBattleResult& result) {
    // The id names the battle in the server claim and also separates it from the others below, so
    // a result without one cannot be claimed alone.
    if (!result.id) return;
    auto ctx = claimContext();
    if (!ctx || !ctx->routes.reward) return;
    // Keeps every other battle, lost and already claimed ones included, so the reopened dialog
    // shows them too. This is collected before the pop, while widget() can still be read.
    std::vector<protocol::OfflineBattleResult> others;
    for (const auto& r : widget().args.summary.results)
      if (r.id != result.id) others.push_back(r);
    const BattleOutcome outcome = offlineClaimOutcome(result, ctx->fighterId);
    ctx->nav->pop();
    const ClaimContext c = *ctx;
    auto onConfirm = [c, result, others](RewardOption option, std::int64_t optionIndex) {
      return confirmSingle(c, result, others, std::move(option), optionIndex);
    };
    auto onLater = [onClaimed = c.onClaimed] { return laterSingle(onClaimed); };
    c.nav->push(c.routes.reward(outcome, onConfirm, onLater));
  }

  QCoro::Task<void> handleWatch(protocol::OfflineBattleResult result) {
    // Holds this state for the life of the coroutine, so mounted() can still be asked after the
    // await even if the dialog was closed meanwhile.
    auto alive = keepAlive();
    if (!result.battleRecordId) {
      if (mounted())
        showSocialSnack(context(), QStringLiteral("No replay data available for this battle."),
                        SnackKind::failure);
      co_return;
    }
    const auto active = activeFighter();
    if (!active) co_return;
    auto api = container().read(apiProvider);
    GRIVVET_AWAIT(const auto replay =,
                  ReplayService::fetchAndReconstruct(api, *result.battleRecordId, active->id));
    // Closing the dialog during the load cancels the replay quietly. If the load fails while it is
    // open, a message appears and the list stays.
    if (!mounted()) co_return;
    if (!replay) {
      showSocialSnack(context(), QStringLiteral("Could not load replay data."), SnackKind::failure);
      co_return;
    }
    auto& nav = Navigator::of(context());
    const auto& build = widget().args.routes.battle;
    // The route is built before the pop because build refers into this widget's arguments. Without
    // a battle builder the route is null and the dialog just closes.
    auto route = build
                     ? build(replay->player, replay->opponent, replay->seed, replay->outcome, true)
                     : nullptr;
    nav.pop();
    if (route) nav.push(route);
  }

  // Guards CLAIM ALL only; the single CLAIM buttons do not read it.
  bool claiming_ = false;
};

std::shared_ptr<State> OfflineBattlesDialog::createState() const {
  return std::make_shared<OfflineBattlesDialogState>();
}

}  // namespace

WidgetPtr offlineBattlesDialog(OfflineBattlesDialogArgs args) {
  return std::make_shared<OfflineBattlesDialog>(std::move(args));
}

}  // namespace grivvet::app
