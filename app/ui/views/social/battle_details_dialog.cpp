/*
 * Builds the battle report as a modal panel and runs the requests behind its buttons. On opening,
 * two independent coroutines start: one loads the full match record and ends the spinner, the
 * other looks the opponent up in the friend list. The history entry passed in is enough to draw
 * the opponent plate, and the fetched record adds the snapshot, the combat log and SHARE. Handlers
 * copy the active fighter before they await, and check mounted() afterwards, since the player can
 * close the report meanwhile. WATCH and REMATCH both finish in openBattle, which replaces the
 * report with the route from the supplied builder.
 */
#include "ui/views/social/battle_details_dialog.h"

#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/replay_service.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/fighter_portrait.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_flag.h"
#include "kit/widgets/slice_box.h"
#include "protocol/friend_entry.h"
#include "protocol/match_record.h"
#include "services/clipboard.h"
#include "ui/views/social/combat_log_panel.h"
#include "ui/views/social/social_look.h"
#include "utils/json_text.h"

#include <QUuid>

namespace grivvet::app {

using namespace grivvet::ui;

// QString::number writes the minus sign itself, so only a gain needs a prefix; 0 fails the test
// and stays bare.
QString scoreChangeText(std::int64_t delta) {
  return (delta >= 1 ? QStringLiteral("+") : QString()) + QString::number(delta);
}

namespace {

class BattleDetailsDialog final : public state::ConsumerStatefulWidget {
 public:
  explicit BattleDetailsDialog(BattleDetailsDialogArgs a) : args(std::move(a)) {}
  std::shared_ptr<State> createState() const override;
  // The state reads the history entry and the route builder from here through widget(), so no
  // second copy has to be kept in step.
  BattleDetailsDialogArgs args;
};

class BattleDetailsDialogState final : public state::ConsumerState<BattleDetailsDialog> {
 public:
  // Nobody awaits these two tasks, so each catches and logs its own std::exception. Only the
  // record fetch controls the spinner; a slow friend list does not hold the report back.
  void initState() override {
    startUnawaited(checkFriendStatus());
    startUnawaited(fetchFullRecord());
  }

  WidgetPtr build(BuildContext& context) override {
    const QSizeF screen = WindowMetrics::of(context).size;
    // The 32 and 48 taken off the screen size match the padding of 16 and 24 on both sides below.
    // A screen 360 wide gives a panel of 328, and one of 632 or more gives the full 600.
    const double width = std::min(600.0, screen.width() - 32);
    // The smaller of 90 % and the screen less 48 wins: 800 high gives min(720, 752) = 720, while
    // 400 gives min(360, 352) = 352. The floor of 200 takes over on very low screens, where 200
    // high would give only 152.
    const double height = std::max(200.0, std::min(0.9 * screen.height(), screen.height() - 48));
    WidgetPtr body;
    if (isLoading_) {
      body = SizedBox::make(
          {.height = 400,
           .child = Center(kit::PixelLoadingIndicator::make({.color = QColor(0xFFFFD700)}))});
    } else {
      // The panel is as high as the report, up to its most; only a longer report scrolls.
      body = ScrollView::make(
          {.padding = EdgeInsets::all(12), .shrinkWrap = true, .child = content()});
    }
    return Padding::make({.padding = EdgeInsets::symmetric(16, 24),
                          .child = Center(kit::GrivvetPanel::make(
                              {.title = QStringLiteral("BATTLE REPORT"),
                               .child = body,
                               .width = width,
                               .constraints = BoxConstraints{0, kInfinity, 0, height}}))});
  }

 private:
  // A reference into the widget's arguments, not a copy; the handlers call it again after an await
  // instead of holding the reference across it.
  const protocol::MatchHistoryEntry& entry() const { return widget().args.entry; }
  state::ProviderContainer& container() { return ref().container(); }
  // Returns a copy, so a handler goes on with the fighter it started with even if the game state
  // changes while a request is running.
  std::optional<Fighter> activeFighter() {
    return container().read(gameProvider).state().activeFighter;
  }

  // Called only once loading has ended, so fullRecord_ is either the fetched record or empty for
  // good. Everything but the log and SHARE is drawn without the record.
  WidgetPtr content() {
    const auto& e = entry();
    const bool win = isWinResult(e.result);
    WidgetList column;
    column.push_back(Text::make({.text = serverDateTimeText(e.timestamp),
                                 .style = socialPixel(8, QColor(255, 255, 255, 179)),
                                 .textAlign = TextAlign::Center}));
    column.push_back(SizedBox::make({.height = 12}));
    column.push_back(opponentPlate());
    column.push_back(SizedBox::make({.height = 12}));
    column.push_back(Center(resultPlate(win, 220, 40, 20, 12)));
    // Tests whether a score change was recorded, not whether it is nonzero: a change of 0 still
    // gets its chip, and a missing one leaves out the chip and its gap.
    if (e.scoreDelta) {
      column.push_back(SizedBox::make({.height = 8}));
      column.push_back(Center(scoreChip(*e.scoreDelta)));
    }
    column.push_back(SizedBox::make({.height = 12}));
    // The log's pages expand to fill their column, so the log needs a fixed height inside this
    // body, which is as high as its content.
    column.push_back(SizedBox::make(
        {.height = 140,
         .child = ColoredBox(QColor(0, 0, 0, 31), combatLogPanel(e, fullRecord_, viewerId()))}));
    column.push_back(SizedBox::make({.height = 16}));
    // The button callbacks hold a plain pointer to this state, and each tap starts a coroutine
    // that takes its own keepAlive() before doing anything else.
    auto* self = this;
    WidgetList buttons = {
        graphicButton({.label = QStringLiteral("WATCH"),
                       .rim = QColor(0xFF9DAECD),
                       .face = QColor(0xFF46546E),
                       .onTap = [self] { startUnawaited(self->handleReplay()); },
                       .key = Key("report_watch")}),
        graphicButton({.label = QStringLiteral("REMATCH"),
                       .rim = QColor(0xFFE6D09F),
                       .face = QColor(0xFF695C42),
                       .onTap = [self] { startUnawaited(self->handleRematch()); },
                       .key = Key("report_rematch")}),
    };
    // The share link contains the record's seed, which the history entry does not supply here, so
    // the button waits for the full record.
    if (fullRecord_)
      buttons.push_back(graphicButton({.label = QStringLiteral("SHARE"),
                                       .rim = QColor(0xFFA5D6A7),
                                       .face = QColor(0xFF2E7D32),
                                       .onTap = [self] { startUnawaited(self->handleShare()); },
                                       .key = Key("report_share")}));
    column.push_back(Wrap::make({.spacing = 12,
                                 .runSpacing = 8,
                                 .alignment = WrapAlignment::Center,
                                 .children = std::move(buttons)}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                   .mainAxisSize = MainAxisSize::Min,
                   .children = std::move(column)});
  }

  // Tells the combat log which side is "you". With no active fighter the id is empty; when an id
  // matches neither snapshot, rebuildCombatLog takes the record's first fighter as the viewer.
  std::string viewerId() {
    const auto a = activeFighter();
    return a ? a->id : std::string();
  }

  WidgetPtr opponentPlate() {
    const auto& e = entry();
    // The snapshot's species wins over the history entry's, and "unknown" is left only when
    // neither is there. After a failed fetch the portrait therefore still follows the history.
    QString species = QStringLiteral("unknown");
    if (opponentSnapshot_) {
      // The name comes as data and length, so the length is passed on instead of relying on a
      // terminating zero.
      const auto n = nameOf(opponentSnapshot_->species);
      species = QString::fromUtf8(n.data(), qsizetype(n.size()));
    } else if (e.opponentSpecies) {
      species = QString::fromStdString(*e.opponentSpecies);
    }
    auto* self = this;
    auto portrait = GestureDetector::make(
        {.onTap = [self] { self->openOpponent(); },
         .behavior = HitTestBehavior::Opaque,
         .child = Stack::make(
             {.children = {Positioned::make(
                               {.left = 2,
                                .top = 2,
                                .child = ColoredBox(QColor(0, 0, 0, 97), SizedBox::square(64))}),
                           kit::FighterPortrait::make(
                               {.species = species, .facingRight = true, .size = 64})}}),
         .key = Key("report_opponent_portrait")});
    WidgetList row = {portrait, SizedBox::make({.width = 10})};
    // Without a country code both the flag and its gap are left out, so the name moves up to the
    // portrait.
    if (e.opponentCountryCode) {
      row.push_back(kit::PixelFlag(QString::fromStdString(*e.opponentCountryCode), 16));
      row.push_back(SizedBox::make({.width = 6}));
    }
    row.push_back(Expanded(Column(
        {.mainAxisAlignment = MainAxisAlignment::Center,
         .crossAxisAlignment = CrossAxisAlignment::Start,
         .children = {Text::make({.text = QString::fromStdString(e.opponentName),
                                  .style = socialPixel(10, QColor(0xFF41291C)),
                                  .maxLines = 1,
                                  .overflow = TextOverflow::Ellipsis}),
                      SizedBox::make({.height = 6}),
                      Text::make({.text = QStringLiteral("LVL ") +
                                          (e.opponentLevel ? QString::number(*e.opponentLevel)
                                                           : QStringLiteral("?")),
                                  .style = socialPixel(7, QColor(0xFF41291C))})}})));
    row.push_back(friendButton());
    // The dark strip lies behind the plate, lower and further right. It is made with fromRgba
    // because QColor's plain QRgb constructor ignores the alpha byte and would make it opaque;
    // 0x99 is 153 of 255, or 60 %.
    return SizedBox::make(
        {.height = 90,
         .child = Stack::make(
             {.children = {
                  Positioned::make({.left = 4,
                                    .top = 14,
                                    .right = 0,
                                    .bottom = 6,
                                    .child = ColoredBox(QColor::fromRgba(0x99000000))}),
                  Positioned::fill(kit::ThreeSliceBox::make(
                      {.child = Padding::make({.padding = EdgeInsets::symmetric(14, 8),
                                               .child = Row({.children = std::move(row)})})}))}})});
  }

  // Shows one of three states under the same key: FRIENDS without a tap handler, "..." while a
  // request runs, and ADD FRIEND. isFriend_ is tested first, so it wins even if a request is still
  // out.
  WidgetPtr friendButton() {
    auto* self = this;
    if (isFriend_)
      return graphicButton({.label = QStringLiteral("FRIENDS"),
                            .rim = QColor(Qt::gray),
                            .face = QColor(0, 0, 0, 115),
                            .width = 90,
                            .height = 28,
                            .fontSize = 7,
                            .vertical = 0,
                            .key = Key("report_friend")});
    // While a request runs the tap handler is an empty function, so a second tap cannot send a
    // second request; handleAddFriend itself does not check the flag.
    return graphicButton(
        {.label = isAddingFriend_ ? QStringLiteral("...") : QStringLiteral("ADD FRIEND"),
         .rim = QColor(0xFFA5D6A7),
         .face = QColor(0xFF2E7D32),
         .onTap = isAddingFriend_ ? std::function<void()>()
                                  : [self] { startUnawaited(self->handleAddFriend()); },
         .width = 90,
         .height = 28,
         .fontSize = 7,
         .vertical = 0,
         .key = Key("report_friend")});
  }

  // The icon is optional: if the sprite sheets are not loaded or lack "ui_icons", the chip shows
  // the number alone. Only a loss is red, so a change of 0 is green like a gain.
  WidgetPtr scoreChip(std::int64_t delta) {
    WidgetList row;
    if (const auto sheets = AppAssetLoader::spriteSheets();
        sheets && sheets->contains(QStringLiteral("ui_icons"))) {
      row.push_back(kit::SpriteIcon(sheets->value(QStringLiteral("ui_icons")), 1, 32));
      row.push_back(SizedBox::make({.width = 6}));
    }
    row.push_back(Text::make(
        {.text = scoreChangeText(delta),
         .style = socialPixel(12, delta < 0 ? QColor(0xFFFF5252) : QColor(0xFF69F0AE))}));
    // fromRgba keeps the alpha of 0xCC, 204 of 255 or 80 %; the border colour goes through the
    // QRgb constructor and is opaque.
    return kit::PixelFrame::make(
        {.decoration = {.color = QColor::fromRgba(0xCC1B110C),
                        .border = {2, 6, QColor(0xFF815C4C), 2}},
         .padding = EdgeInsets::symmetric(10, 4),
         .child = Row({.mainAxisSize = MainAxisSize::Min, .children = std::move(row)})});
  }

  // Even with a snapshot only its level, name and species are passed on; the slots and stats shown
  // are those of placeholderFighter.
  void openOpponent() {
    const auto& e = entry();
    // The placeholder fighter, named and levelled from the record when there is one.
    if (opponentSnapshot_) {
      const auto species = nameOf(opponentSnapshot_->species);
      showFighterDetails(context(), opponentSnapshot_->level,
                         QString::fromStdString(opponentSnapshot_->name),
                         QString::fromUtf8(species.data(), qsizetype(species.size())));
      return;
    }
    // An entry without a level opens as level 1 and one without a species as a bear, the same
    // species placeholderFighter falls back to for a name it does not know.
    showFighterDetails(context(), e.opponentLevel.value_or(1),
                       QString::fromStdString(e.opponentName),
                       QString::fromStdString(e.opponentSpecies.value_or("bear")));
  }

  // Replaces the record and the snapshot derived from it together. It does not call setState
  // itself, so the caller has to, as fetchFullRecord does.
  void setRecord(std::optional<protocol::MatchRecord> record) {
    fullRecord_ = std::move(record);
    // Cleared before parsing, so that a record that is missing or cannot be parsed never leaves
    // the snapshot of an earlier one behind.
    opponentSnapshot_.reset();
    if (!fullRecord_) return;
    try {
      const Fighter first = Fighter::fromJson(parseJson(fullRecord_->playerSnapshot));
      const Fighter second = Fighter::fromJson(parseJson(fullRecord_->opponentSnapshot));
      // The viewer may be on either side of the record, so the opponent is found by id and not by
      // field name. If the viewer was the one challenged, playerSnapshot holds the opponent and
      // first is taken; when first does not match, second is used without a further check.
      opponentSnapshot_ = first.id == entry().opponentId ? first : second;
    } catch (const std::exception&) {
      // The combat log reports an unreadable record; the plate keeps the history's names.
    }
  }

  // Ends the loading state after a reply as well as after a caught error. After an error the
  // report opens without a record: the log is empty and SHARE is missing, but WATCH tries the
  // fetch again.
  QCoro::Task<void> fetchFullRecord() {
    auto alive = keepAlive();
    const auto active = activeFighter();
    if (!active) co_return;
    auto api = container().read(apiProvider);
    try {
      GRIVVET_AWAIT(auto record =, api->getDetailedMatchRecord(entry().battleRecordId, active->id));
      if (!mounted()) co_return;
      // The record and the flag change in one setState. The log panel computes its log only once,
      // when its state is created, so it must not be built before the record is in place.
      setState([&] {
        setRecord(std::move(record));
        isLoading_ = false;
      });
    } catch (const std::exception& e) {
      Debug::log(QStringLiteral("Error fetching full match record: ") +
                 QString::fromUtf8(e.what()));
      if (mounted()) setState([&] { isLoading_ = false; });
    }
  }

  QCoro::Task<void> checkFriendStatus() {
    auto alive = keepAlive();
    const auto active = activeFighter();
    if (!active) co_return;
    auto api = container().read(apiProvider);
    try {
      GRIVVET_AWAIT(const auto friends =, api->getFriends(active->id));
      if (!mounted()) co_return;
      // Only ever sets the flag to true. A friend list that was requested before ADD FRIEND
      // succeeded and arrives after it therefore cannot turn the button back.
      for (const auto& f : friends)
        if (f.fighterId == entry().opponentId) setState([&] { isFriend_ = true; });
    } catch (const std::exception& e) {
      Debug::log(QStringLiteral("Error checking friend status: ") + QString::fromUtf8(e.what()));
    }
  }

  QCoro::Task<void> handleAddFriend() {
    auto alive = keepAlive();
    const auto active = activeFighter();
    if (!active) co_return;
    // Set before the request goes out, so the button is already blocked while the reply is
    // pending; both the reply and the error path clear it again.
    setState([&] { isAddingFriend_ = true; });
    auto api = container().read(apiProvider);
    try {
      GRIVVET_AWAIT(const bool ok =, api->addFriend(active->id, entry().opponentId));
      if (!mounted()) co_return;
      // A refused request clears only the busy flag, which brings ADD FRIEND back for another try;
      // an accepted one goes straight to FRIENDS without reading the list again.
      setState([&] {
        isAddingFriend_ = false;
        if (ok) isFriend_ = true;
      });
      // The two-argument arg() fills both places in one pass, so a name that itself contains "%2"
      // is not replaced a second time.
      if (!ok)
        Debug::log(QStringLiteral("Friend request failed from %1 to %2")
                       .arg(QString::fromStdString(active->name),
                            QString::fromStdString(entry().opponentName)));
      showSocialSnack(
          context(),
          ok ? QStringLiteral("FRIEND REQUEST SENT") : QStringLiteral("FAILED TO ADD FRIEND"),
          ok ? SnackKind::success : SnackKind::failure, 4);
    } catch (const std::exception& e) {
      Debug::log(QStringLiteral("Error adding friend: ") + QString::fromUtf8(e.what()));
      if (mounted()) setState([&] { isAddingFriend_ = false; });
    }
  }

  QCoro::Task<void> handleShare() {
    auto alive = keepAlive();
    if (!fullRecord_) co_return;
    auto api = container().read(apiProvider);
    // Needs no request: the address is built from the API configuration, the record id and the
    // seed already loaded.
    const QString link =
        ReplayService::buildShareUrl(api->config(), entry().battleRecordId, fullRecord_->seed);
    clipboardOf(container()).setText(link);
    if (!mounted()) co_return;
    showSocialSnack(context(), QStringLiteral("REPLAY LINK COPIED!"), SnackKind::success, 2,
                    QColor(0xFF538D56));
  }

  // Works from the loaded record if there is one and fetches it otherwise, for example after the
  // first fetch failed. The outcomes are an update notice, a failure message or a replay; only the
  // last closes the report.
  QCoro::Task<void> handleReplay() {
    auto alive = keepAlive();
    // A local copy: a record fetched here serves this replay only and does not fill fullRecord_,
    // so the report behind it stays as it was.
    std::optional<protocol::MatchRecord> record = fullRecord_;
    if (!record) {
      const auto active = activeFighter();
      if (!active) co_return;
      auto api = container().read(apiProvider);
      // A failed fetch is reported, and the player told, instead of escaping as a crash.
      try {
        GRIVVET_AWAIT(record =, api->getDetailedMatchRecord(entry().battleRecordId, active->id));
      } catch (const std::exception& e) {
        Debug::error(QStringLiteral("Error fetching match record for replay: ") +
                         QString::fromUtf8(e.what()),
                     describeError(e));
        if (mounted())
          showSocialSnack(context(), QStringLiteral("Could not load replay data."),
                          SnackKind::failure, 2);
        co_return;
      }
    }
    // Checked before the conversion, so a battle from another simulation version gets the update
    // notice and not the general "Could not load" message.
    if (record && ReplayService::requiresUpdate(*record)) {
      if (mounted()) showReplayRequiresUpdate();
      co_return;
    }
    const auto replay = record ? ReplayService::fromMatchRecord(*record) : std::nullopt;
    if (!mounted()) co_return;
    if (!replay) {
      showSocialSnack(context(), QStringLiteral("Could not load replay data."), SnackKind::failure,
                      2);
      co_return;
    }
    openBattle(replay->player, replay->opponent, replay->seed, replay->outcome, true);
  }

  // One rematch at a time; a retry after a failure sends the same key, so the server fights once.
  QCoro::Task<void> handleRematch() {
    auto alive = keepAlive();
    const auto active = activeFighter();
    // The flag is read and set before the first await, so a second tap finds it set and returns.
    // It needs no setState, because build does not read it.
    if (!active || rematchRunning_) co_return;
    rematchRunning_ = true;
    // Made on the first try and kept for as long as this dialog's state lives. Opening the report
    // again creates a new state, and with it a new key.
    if (rematchKey_.empty())
      rematchKey_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    auto api = container().read(apiProvider);
    std::optional<BattleStart> start;
    try {
      GRIVVET_AWAIT(start =, api->startBattle(*active, entry().opponentId, rematchKey_));
    } catch (const std::exception& e) {
      Debug::error(QStringLiteral("Error starting rematch: ") + QString::fromUtf8(e.what()),
                   describeError(e));
    }
    // Reached after success and after a caught error alike, and before the mounted() check, so a
    // failed attempt leaves REMATCH usable.
    rematchRunning_ = false;
    if (!start || !mounted()) co_return;
    // The game state is given the enemy before openBattle calls the route builder, so anything
    // that reads it from there on finds the new opponent.
    container().read(gameProvider).setOpponent(*start->enemy);
    openBattle(*active, *start->enemy, start->outcome->seed, *start->outcome, false);
  }

  // The last step of WATCH and REMATCH. The arguments can refer to locals of the calling
  // coroutine, as handleReplay's do, so the builder must copy whatever the route keeps.
  void openBattle(const Fighter& player, const Fighter& opponent, std::int64_t seed,
                  const BattleOutcome& outcome, bool isReplay) {
    const auto& build = widget().args.battleRoute;
    auto& nav = Navigator::of(context());
    // The navigator is looked up and the route built before pop(), while the report is still in
    // place and its context and arguments can be used. With no builder, or a null route, the
    // report just closes.
    auto route = build ? build(player, opponent, seed, outcome, isReplay) : nullptr;
    nav.pop();
    if (route) nav.push(route);
  }

  // Opens a second dialog over the report. OK closes only that one, and the player is back at the
  // report.
  void showReplayRequiresUpdate() {
    showDialog(context(),
               [](BuildContext&) {
                 // The Builder supplies a context inside the new dialog, and the OK button looks
                 // up the navigator from there, not from the report's context.
                 return Builder::make([](BuildContext& inner) {
                   auto* ctx = &inner;
                   auto line = [](const char* text) {
                     return Text::make({.text = QString::fromLatin1(text),
                                        .style = socialPixel(8),
                                        .textAlign = TextAlign::Center});
                   };
                   return Center(ConstrainedBox::make(
                {.constraints = BoxConstraints{0, 360, 0, kInfinity},
                 .child = kit::GrivvetPanel::make(
                     {.title = QStringLiteral("REPLAY"),
                      .child = Padding::make(
                          {.padding = EdgeInsets::all(12),
                           .child = Column(
                               {.mainAxisSize = MainAxisSize::Min,
                                .children = {
                                    Text::make({.text = QStringLiteral("REPLAY REQUIRES UPDATE"),
                                                .style = socialPixel(10, QColor(0xFFB54E4B)),
                                                .textAlign = TextAlign::Center}),
                                    SizedBox::make({.height = 12}),
                                    line("THIS BATTLE WAS FOUGHT ON A"),
                                    line("NEWER GAME VERSION."), line("UPDATE TO WATCH IT!"),
                                    SizedBox::make({.height = 16}),
                                    kit::GrivvButton::make(
                                        {.label = QStringLiteral("OK"),
                                         .onPressed = [ctx] { Navigator::of(*ctx).pop(); },
                                         .height = 40,
                                         .width = 140,
                                         .fontSize = 10}),
                                }})}),
                      .width = 360})}));
                 });
               });
  }

  // Empty while loading and after a failed fetch; its presence decides whether SHARE is shown and
  // whether WATCH has to fetch.
  std::optional<protocol::MatchRecord> fullRecord_;
  // Derived from fullRecord_ and written only by setRecord. It can be empty although a record is
  // there, namely when one of the two snapshots could not be parsed.
  std::optional<Fighter> opponentSnapshot_;
  // Starts as true so that the first build shows the spinner and not a report without its log.
  bool isLoading_ = true;
  bool isAddingFriend_ = false;
  bool isFriend_ = false;
  bool rematchRunning_ = false;
  // Empty until the first REMATCH; sent with each attempt after that.
  std::string rematchKey_;
};

// Defined down here because make_shared needs the complete state class, which in turn names the
// widget class.
std::shared_ptr<State> BattleDetailsDialog::createState() const {
  return std::make_shared<BattleDetailsDialogState>();
}

}  // namespace

// The widget class is local to this file, so callers get it only through this function, as a plain
// WidgetPtr.
WidgetPtr battleDetailsDialog(BattleDetailsDialogArgs args) {
  return std::make_shared<BattleDetailsDialog>(std::move(args));
}

}  // namespace grivvet::app
