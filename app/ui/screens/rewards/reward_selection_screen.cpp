/*
 * Lays out battle rewards as a row of cards, asks the player to confirm the tapped one and applies
 * the result. ChoicePage and the ConfirmPage pushed above it share one constant ChoiceData, so a
 * pick travels between them as a position in its option list. CLAIM and CONTINUE both run claim(),
 * which either hands the option to the caller's onConfirm and pops to the bottom page, or calls
 * claimReward() and puts a fresh home page in place of the open ones. claimReward() must read the
 * fighter before it applies the outcome, because its record holds the values from before and
 * after.
 */
#include "ui/screens/rewards/reward_selection_screen.h"

#include "core/config/app_config.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/services/ftue_tracker.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/text.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/particles_tooltip.h"
#include "kit/widgets/pixel_text.h"
#include "ui/screens/routes.h"
#include "ui/views/cards/reward_card.h"

#include <algorithm>

namespace grivvet::app {

std::vector<double> rewardCardCentres(std::size_t count) {
  if (count <= 3) {
    // The first `count` entries are copied, so a single card stands at 0.25 and not in the middle,
    // and a count of 0 gives an empty list. The table holds three places, which is why larger
    // counts must not come this way.
    static const double places[] = {0.25, 0.5, 0.75};
    return std::vector<double>(places, places + count);
  }
  std::vector<double> out;
  // Four cards give 0.2, 0.4, 0.6 and 0.8: dividing by count + 1 leaves the same distance at the
  // screen edges as between neighbours.
  for (std::size_t i = 0; i < count; ++i) out.push_back(double(i + 1) / double(count + 1));
  return out;
}

double rewardChoiceCardWidth(std::size_t count, double screenWidth) {
  // On a screen 1920 wide this gives 384; the floor of 240 holds below 1200 and the cap of 600
  // above 3000. With five cards at 1920 the last line takes 0.9 * 1920 / 6 = 288 instead, and it
  // may go below the floor: 180 at a width of 1200.
  const double w = std::clamp(0.2 * screenWidth, 240.0, 600.0);
  if (count <= 3) return w;
  // Neighbours stand W / (n + 1) apart; keep a tenth of that between them.
  return std::min(w, 0.9 * screenWidth / double(count + 1));
}

QString rewardChoiceLogLine(const std::vector<RewardOption>& options) {
  QStringList parts;
  for (const auto& o : options) {
    const auto rarity = nameOf(o.rarity);
    // Both texts go into one arg() call, so a percent marker inside a name or title is not filled
    // in by a later step.
    parts << QStringLiteral("[%1] %2").arg(
        QString::fromUtf8(rarity.data(), qsizetype(rarity.size())),
        QString::fromStdString(o.title));
  }
  // The count is put in first and the joined titles last, for the same reason: text from a title
  // must not be scanned for markers again.
  return QStringLiteral("REWARD FLOW: RewardSelectionScreen init with %1 rewards: %2")
      .arg(options.size())
      .arg(parts.join(QStringLiteral(", ")));
}

std::int64_t rewardIndexOf(const std::vector<RewardOption>& options, const RewardOption& picked) {
  // The search compares ids, not whole options, so two options with the same id both give the
  // position of the first.
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].id == picked.id) return std::int64_t(i);
  return 0;
}

ActionPtr currentAbilityFor(const std::optional<Fighter>& fighter, const RewardOption& option) {
  // No fighter, or an option that carries no action, means there is nothing to compare; the card
  // then gets a null current ability.
  if (!fighter || !option.action) return nullptr;
  // Entries of the action list may be null and are skipped before their id is read.
  for (const auto& a : fighter->actions())
    if (a && a->id == option.action->id) return a;
  return nullptr;
}

// Turns the fixed stat fields into a map that leaves out zero and negative gains. Attack 3, speed
// 0 and health 10 give two entries, "attack" and "health". The map sorts by name, so a reader does
// not meet the stats in the order of the table below.
std::map<std::string, std::int64_t> statChangesOf(const std::optional<Stats>& stats) {
  std::map<std::string, std::int64_t> out;
  if (!stats) return out;
  const std::pair<const char*, std::int64_t> gains[] = {{"attack", stats->attack},
                                                        {"defense", stats->defense},
                                                        {"speed", stats->speed},
                                                        {"health", stats->health},
                                                        {"energy", stats->energy}};
  for (const auto& [name, gain] : gains)
    if (gain > 0) out[name] = gain;
  return out;
}

namespace {

const QString kRewards = QStringLiteral("REWARDS");

// Gives back a copy, so claimReward() can hold the values from before the claim while the
// controller changes its roster.
std::optional<Fighter> rosterFighter(const GameState& s, const std::string& id) {
  for (const auto& f : s.roster)
    if (f.id == id) return f;
  return std::nullopt;
}

}  // namespace

// Works in three steps: copy the fighter's numbers, let the controller apply the outcome, look the
// fighter up again. Both lookups try the fighter of the outcome first and the active fighter
// second. The gold, experience and level afterwards are read from the fighter and not added up
// here, so the controller alone decides what a claim yields.
std::optional<RewardAnimationData> claimReward(GameController& controller,
                                               const BattleOutcome& outcome,
                                               const std::optional<RewardOption>& option,
                                               std::int64_t index, bool outcomeAlreadyApplied) {
  // The fighter that fought: the claim and the record are about it even when another fighter
  // was made active meanwhile.
  auto before = rosterFighter(controller.state(), outcome.playerId);
  if (!before) before = controller.state().activeFighter;
  // A missing fighter is only logged at this point. The outcome is still applied, and the record
  // starts from 0 gold, 0 experience and level 1.
  if (!before)
    Debug::log(QStringLiteral("Error finding fighter: no fighter %1")
                   .arg(QString::fromStdString(outcome.playerId)),
               kRewards);
  const std::int64_t goldBefore = before ? before->gold : 0;
  const std::int64_t xpBefore = before ? before->xp : 0;
  const std::int64_t levelBefore = before ? before->level : 1;

  // The controller is told whether the outcome was applied earlier; the same flag sets the battle
  // figures of the record to 0 further down.
  AppliedBattle applied{.outcomeAlreadyApplied = outcomeAlreadyApplied};
  if (option) {
    applied.selectedReward = *option;
    applied.rewardIndex = index;
  }
  // This has to stand between the two lookups: anything read earlier shows the old values,
  // anything read later the new ones.
  controller.applyBattleResults(outcome, applied);

  // Looked up afresh, because `before` is a copy and does not show what was just applied.
  auto after = rosterFighter(controller.state(), outcome.playerId);
  if (!after) after = controller.state().activeFighter;
  // The outcome has been applied by now; returning nothing means there is no record, not that the
  // claim was undone.
  if (!after) {
    Debug::log(QStringLiteral("Error finding fighter: no fighter after the claim"), kRewards);
    return std::nullopt;
  }
  if (!controller.state().activeFighter || controller.state().activeFighter->id != after->id)
    controller.switchFighter(*after);

  RewardAnimationData data;
  data.goldBefore = goldBefore;
  data.goldAfter = after->gold;
  data.xpBefore = xpBefore;
  data.xpAfter = after->xp;
  data.levelBefore = levelBefore;
  data.levelAfter = after->level;
  // An outcome applied earlier is not counted as a gain a second time. With 50 battle gold already
  // applied and a gold option worth 25, battleGold is 0 and rewardGold is 25.
  data.battleGold = outcomeAlreadyApplied ? 0 : outcome.goldReward;
  data.battleXp = outcomeAlreadyApplied ? 0 : outcome.xpReward;
  if (option) {
    // The value counts only when the option's type matches, so a goldValue on an option of another
    // type is ignored, and a gold option without a value gives 0.
    data.rewardGold = option->type == RewardType::gold ? option->goldValue.value_or(0) : 0;
    data.rewardXp = option->type == RewardType::xp ? option->xpValue.value_or(0) : 0;
    data.statChanges = statChangesOf(option->stats);
    // The action is asked first: an option with both an action and an item reports the action's
    // id, and one with neither leaves rewardedId as it was.
    if (option->action)
      data.rewardedId = option->action->id;
    else if (option->item)
      data.rewardedId = option->item->id;
    data.isUpgrade = option->isUpgrade;
  }
  return data;
}

namespace {

using namespace grivvet::ui;

void playSfx(state::ProviderContainer& c, const QString& name) {
  // Nobody waits for the sound, so a slow or missing one does not hold up the claim.
  startUnawaited(c.read(audioServiceProvider).playSfx(name));
}

// Every page above the bottom page goes.
void popToBottom(NavigatorState& nav) {
  nav.popUntil([](const Route& r) { return r.isFirst(); });
}

// Back on the hub: the record is stored, and a fresh home page replaces every page.
void returnToHub(NavigatorState& nav, GameController& controller, const RewardAnimationData& data) {
  // Stored before the navigation, so the record is in place when the new home page starts.
  controller.setPendingRewardData(data);
  nav.pushAndRemoveUntil(homeRoute(), [](const Route&) { return false; });
}

// Built once and then handed around as a shared pointer to const. The pages and route builders
// hold it together, so positions in `options` stay valid as long as one of them exists. `options`
// is a copy of the outcome's itemRewards, in the same order.
struct ChoiceData {
  RewardChoice choice;
  std::vector<RewardOption> options;
};

// Declared ahead because ChoicePageState::select() pushes this route, while the page it builds is
// defined further down.
std::shared_ptr<Route> confirmationRoute(std::shared_ptr<const ChoiceData> data,
                                         std::size_t picked);

// The claim of a confirmation page; single-flight while the caller's confirm action runs.
QCoro::Task<void> claim(std::shared_ptr<const ChoiceData> data, std::optional<std::size_t> picked,
                        state::ProviderContainer* c, NavigatorState* nav,
                        std::function<bool()> shown) {
  // The coroutine can outlive the page that started it. Its parameters are therefore taken by
  // value, and this handle keeps the navigator's state in existence so that nav->mounted() can
  // still be asked after a wait.
  auto navAlive = nav->keepAlive();
  std::optional<RewardOption> option;
  if (picked) option = data->options[*picked];
  // The index refers to the outcome's own reward list, which is what the caller and the controller
  // know; without an option it is 0 and carries no meaning.
  const std::int64_t index = option ? rewardIndexOf(data->choice.outcome.itemRewards, *option) : 0;
  if (data->choice.onConfirm && option) {
    playSfx(*c, QStringLiteral("ui_purchase.mp3"));
    try {
      // Creating the task and waiting for it both stand inside the try, so an exception thrown
      // before the task first suspends is caught as well.
      auto task = data->choice.onConfirm(*option, index);
      co_await std::move(task);
    } catch (const std::exception& e) {
      // The error goes to the log and the flow continues: the pages close just as they do after a
      // success.
      Debug::error(
          QStringLiteral("[%1] Error in onConfirm: ").arg(kRewards) + QString::fromUtf8(e.what()),
          describeError(e));
    }
    // The player may have left the confirmation while the action ran. Popping then would close
    // pages opened since, so the page itself is asked first.
    if (shown() && nav->mounted()) popToBottom(*nav);
    co_return;
  }
  if (data->choice.onConfirm) {
    // Nothing to pick and a caller that claims itself: back to where the caller started.
    if (nav->mounted()) popToBottom(*nav);
    co_return;
  }
  auto env = c->read(appEnvironmentProvider);
  startUnawaited(FtueTracker::logStep(c->read(apiProvider), env->preferences,
                                      QStringLiteral("ftue_reward_claimed")));
  playSfx(*c, QStringLiteral("ui_purchase.mp3"));
  auto& controller = c->read(gameProvider);
  const auto record = claimReward(controller, data->choice.outcome, option, index,
                                  data->choice.outcomeAlreadyApplied);
  // The outcome is already applied when this is reached; without a record or a mounted navigator
  // only the way back to the hub is dropped.
  if (!record || !nav->mounted()) co_return;
  returnToHub(*nav, controller, *record);
}

class ChoicePage final : public state::ConsumerStatefulWidget {
 public:
  explicit ChoicePage(std::shared_ptr<const ChoiceData> d) : data(std::move(d)) {}
  std::shared_ptr<State> createState() const override;
  std::shared_ptr<const ChoiceData> data;
};

// Builds its layers from back to front: dark cover, embers, title, cards, then CONTINUE or LATER
// where they apply. select() does not touch busy_, because the confirmation can be closed again
// and another card picked; the two actions that leave the page for good do set it.
class ChoicePageState final : public state::ConsumerState<ChoicePage> {
 public:
  void initState() override {
    Debug::log(rewardChoiceLogLine(widget().data->options), kRewards);
    // Starts loading early for the confirmation page, which reads the sprite sheets, and drops the
    // result here. The lambda captures nothing, so the coroutine depends neither on the temporary
    // lambda object nor on this page.
    startUnawaited([]() -> QCoro::Task<void> {
      GRIVVET_AWAIT(const auto assets =, AppAssetLoader::loadAssets());
      (void)assets;
    }());
  }

  WidgetPtr build(BuildContext& context) override {
    const auto data = widget().data;
    const QSizeF size = WindowMetrics::of(context).size;
    const auto& options = data->options;
    const double w = rewardChoiceCardWidth(options.size(), size.width());
    const auto centres = rewardCardCentres(options.size());
    const auto active = ref().watch(gameProvider).state().activeFighter;
    // An alpha of 217 out of 255 lets about 15 % of what lies beneath show through, which is
    // visible when the route is opened over a battle.
    WidgetList layers = {
        ColoredBox(QColor(0, 0, 0, 217)),
        kit::ParticleOverlay::make(
            {.type = kit::ParticleType::ember, .color = QColor(0xFFFFAB40), .count = 30}),
        Positioned::make(
            {.left = 0,
             .top = 60,
             .right = 0,
             .child = Text::make(
                 {.text = QStringLiteral("CHOOSE REWARD"),
                  .style = {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
                            .fontSize = 24,
                            .fontWeight = 700,
                            .color = Qt::white,
                            .letterSpacing = 4,
                            .shadows = std::vector<TextShadow>{{.color = QColor(0xFFFFAB40),
                                                                .offset = {0, 2},
                                                                .blurRadius = 10}}},
                  .textAlign = TextAlign::Center})}),
    };
    for (std::size_t i = 0; i < options.size(); ++i) {
      auto* self = this;
      // The position `i` is captured by value, so a card's handler still names its own option
      // after the loop has ended.
      auto card = rewardCard({.option = options[i],
                              .onSelect = [self, i] { self->select(i); },
                              .shadow = true,
                              .currentAbility = currentAbilityFor(active, options[i]),
                              .showSelectButton = true,
                              .width = w});
      // The centre minus half the width gives the left edge: three cards of 384 on a 1920 screen
      // start at 288, 768 and 1248. The height is taken as 1.62 times the width to centre the card
      // vertically. The Hero tag must equal the one in ConfirmPageState, or the two cards are not
      // paired in the transition.
      layers.push_back(Positioned::make(
          {.left = size.width() * centres[i] - w / 2,
           .top = (size.height() - 1.62 * w) / 2,
           .child = Hero::make({.tag = QStringLiteral("reward_card_%1").arg(i), .child = card})}));
    }
    if (options.empty() && !data->choice.onConfirm) {
      // Nothing to choose: the outcome is still applied, without a reward, on the way out.
      auto* self = this;
      layers.push_back(Align::make(
          {.alignment = Alignment::center(),
           .child = Column(
               {.mainAxisSize = MainAxisSize::Min,
                .children = {
                    Text::make({.text = QStringLiteral("NO REWARD THIS TIME"),
                                .style = kit::pixelText(14, QColor(0xFFDCEDC8)),
                                .textAlign = TextAlign::Center}),
                    SizedBox::make({.height = 24}),
                    kit::LeagueButton::make({.label = QStringLiteral("CONTINUE"),
                                             .onPressed = [self] { self->continueWithout(); },
                                             .width = 220,
                                             .height = 70,
                                             .fontSize = 16})}})}));
    }
    if (data->choice.onLater) {
      auto* self = this;
      layers.push_back(Positioned::make(
          {.left = 0,
           .right = 0,
           .bottom = 40 + WindowMetrics::of(context).padding.bottom,
           .child = Center(kit::LeagueButton::make({.label = QStringLiteral("LATER"),
                                                    .onPressed = [self] { self->later(); },
                                                    .width = 160,
                                                    .height = 60,
                                                    .fontSize = 14}))}));
    }
    return Stack::make({.fit = StackFit::Expand, .children = std::move(layers)});
  }

 private:
  void select(std::size_t i) {
    if (!mounted()) return;
    const auto& o = widget().data->options[i];
    playSfx(ref().container(), QStringLiteral("ui_confirm.mp3"));
    const auto rarity = nameOf(o.rarity);
    Debug::log(QStringLiteral("REWARD FLOW: Selected reward [%1] %2")
                   .arg(QString::fromUtf8(rarity.data(), qsizetype(rarity.size())),
                        QString::fromStdString(o.title)),
               kRewards);
    // Uses the same navigator that claim() later pops, so popToBottom() takes this page and the
    // confirmation away together.
    Navigator::of(context(), true).push(confirmationRoute(widget().data, i));
  }

  void continueWithout() {
    if (!mounted() || busy_) return;
    busy_ = true;
    auto* nav = &Navigator::of(context(), true);
    // CONTINUE is offered only without an onConfirm, and on that path claim() does not ask whether
    // the page is shown, so a constant answer will do.
    startUnawaited(
        claim(widget().data, std::nullopt, &ref().container(), nav, [] { return true; }));
  }

  void later() {
    if (!mounted() || busy_) return;
    busy_ = true;
    auto& nav = Navigator::of(context(), true);
    // Copied before the pop, since the page and its widget may be gone afterwards.
    auto onLater = widget().data->choice.onLater;
    popToBottom(nav);
    // The action is a parameter and not a capture: parameters are copied into the coroutine, while
    // captures would die with the temporary lambda at the first suspension.
    startUnawaited([](std::function<QCoro::Task<void>()> action) -> QCoro::Task<void> {
      try {
        auto task = action();
        co_await std::move(task);
      } catch (const std::exception& e) {
        Debug::error(
            QStringLiteral("[%1] Error in onLater: ").arg(kRewards) + QString::fromUtf8(e.what()),
            describeError(e));
      }
    }(onLater));
  }

  // Set by continueWithout() and later() and not cleared again, because both lead away from the
  // page; a second tap must not start a second claim.
  bool busy_ = false;
};

std::shared_ptr<State> ChoicePage::createState() const {
  return std::make_shared<ChoicePageState>();
}

class ConfirmPage final : public state::ConsumerStatefulWidget {
 public:
  ConfirmPage(std::shared_ptr<const ChoiceData> d, std::size_t p) : data(std::move(d)), picked(p) {}
  std::shared_ptr<State> createState() const override;
  std::shared_ptr<const ChoiceData> data;
  // A position in data->options, used without a range check, so it must be below the size of that
  // list.
  std::size_t picked;
};

class ConfirmPageState final : public state::ConsumerState<ConfirmPage> {
 public:
  WidgetPtr build(BuildContext& context) override {
    const auto& w = widget();
    const auto& option = w.data->options[w.picked];
    const auto& outcome = w.data->choice.outcome;
    const QSizeF size = WindowMetrics::of(context).size;
    // The width follows the number of options on the choice page, not the single card shown here,
    // so the card keeps its size from one page to the other.
    const double cardW = rewardChoiceCardWidth(w.data->options.size(), size.width());
    const auto active = ref().watch(gameProvider).state().activeFighter;
    auto card =
        Hero::make({.tag = QStringLiteral("reward_card_%1").arg(w.picked),
                    .child = rewardCard({.option = option,
                                         .onSelect = [] {},
                                         .shadow = true,
                                         .currentAbility = currentAbilityFor(active, option),
                                         .showSelectButton = false,
                                         .width = cardW})});
    auto chip = [](QString text, QColor colour) {
      return kit::BitmapText::make(
          {.text = std::move(text), .scale = 0.5, .color = colour, .letterSpacing = -20});
    };
    // These are the battle's own gold and experience; what the picked option adds is shown on its
    // card and not summed here.
    auto chips = Column(
        {.crossAxisAlignment = CrossAxisAlignment::Start,
         .mainAxisSize = MainAxisSize::Min,
         .children = {chip(QStringLiteral("%1 GOLD").arg(outcome.goldReward), QColor(0xFFFFC107)),
                      SizedBox::make({.height = 12}),
                      chip(QStringLiteral("%1 XP").arg(outcome.xpReward), QColor(0xFF18FFFF))}});
    auto* self = this;
    const auto sheets = AppAssetLoader::spriteSheets();
    // The stock icon serves until the sheets are loaded, or when they lack this one. The sprite is
    // mirrored about its centre, since mirroring about its left edge would move it out of place.
    // Its size of 32 is the 48 of the button less 8 of padding on both sides.
    WidgetPtr arrow = Icon::make({.icon = StockIcon::Back, .size = 32, .color = Qt::white});
    if (sheets) {
      const auto it = sheets->find(QStringLiteral("stats_icons"));
      if (it != sheets->end())
        arrow = Transform::make({.transform = QTransform::fromScale(-1, 1),
                                 .alignment = Alignment::center(),
                                 .child = kit::SpriteIcon(*it, 9, 32)});
    }
    return Stack::make(
        {.fit = StackFit::Expand,
         .children = {
             ColoredBox(QColor(0, 0, 0, 230)),
             kit::ParticleOverlay::make(
                 {.type = kit::ParticleType::ember, .color = QColor(0xFFFFAB40), .count = 20}),
             Center(Column(
                 {.mainAxisSize = MainAxisSize::Min,
                  .children = {Row({.mainAxisSize = MainAxisSize::Min,
                                    .children = {card, SizedBox::make({.width = 20}), chips}}),
                               SizedBox::make({.height = 20}),
                               kit::LeagueButton::make({.label = QStringLiteral("CLAIM"),
                                                        .onPressed = [self] { self->onClaim(); },
                                                        .width = 200,
                                                        .height = 80,
                                                        .fontSize = 18})}})),
             Positioned::make({.left = 20,
                               .top = 40,
                               .child =
                                   GestureDetector::make(
                                       {.onTap =
                                            [self] {
                                              // Going back is blocked while a claim runs: with the
                                              // page gone, claim() would find it no longer shown
                                              // and skip its own closing of the pages.
                                              if (self->mounted() && !self->busy_)
                                                Navigator::of(self->context(), true).maybePop();
                                            },
                                        .behavior = HitTestBehavior::Opaque,
                                        .child = SizedBox::make(
                                            {.width = 48,
                                             .height = 48,
                                             .child = Padding::make({.padding = EdgeInsets::all(8),
                                                                     .child = arrow})})})}),
         }});
  }

 private:
  void onClaim() {
    // One claim per page: a second tap while the first one runs would apply the outcome twice.
    if (!mounted() || busy_) return;
    busy_ = true;
    auto* nav = &Navigator::of(context(), true);
    auto alive = keepAlive();
    // The claim gets a weak handle, so a page closed in the meantime can be freed; a failed lock()
    // then counts as not shown.
    std::weak_ptr<State> weak = alive;
    startUnawaited(claim(widget().data, widget().picked, &ref().container(), nav, [weak] {
      auto s = weak.lock();
      return s && s->mounted();
    }));
  }

  bool busy_ = false;
};

std::shared_ptr<State> ConfirmPage::createState() const {
  return std::make_shared<ConfirmPageState>();
}

std::shared_ptr<Route> confirmationRoute(std::shared_ptr<const ChoiceData> data,
                                         std::size_t picked) {
  return PageRoute::make({.builder = [data, picked](BuildContext&) -> WidgetPtr {
                            return std::make_shared<ConfirmPage>(data, picked);
                          },
                          .transition = PageTransition::Fade,
                          .duration = 0.3});
}

}  // namespace

WidgetPtr rewardSelectionScreen(RewardChoice choice) {
  auto data = std::make_shared<ChoiceData>();
  // The options are copied out before `choice` is moved; after the move its list could no longer
  // be relied on.
  data->options = choice.outcome.itemRewards;
  data->choice = std::move(choice);
  return std::make_shared<ChoicePage>(std::shared_ptr<const ChoiceData>(data));
}

std::shared_ptr<Route> rewardSelectionRoute(RewardChoice choice) {
  auto data = std::make_shared<ChoiceData>();
  data->options = choice.outcome.itemRewards;
  // Read before the move below, because the route needs it after `choice` has been given away.
  const bool overBattle = choice.overBattle;
  data->choice = std::move(choice);
  std::shared_ptr<const ChoiceData> shared = data;
  // Over a battle the route is not opaque, so the battle stays visible behind the dark cover, and
  // the fade takes twice as long.
  return PageRoute::make({.builder = [shared](BuildContext&) -> WidgetPtr {
                            return std::make_shared<ChoicePage>(shared);
                          },
                          .opaque = !overBattle,
                          .transition = PageTransition::Fade,
                          .duration = overBattle ? 0.6 : 0.3});
}

}  // namespace grivvet::app
