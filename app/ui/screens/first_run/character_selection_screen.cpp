/*
 * Draws the page where a first fighter is chosen and carries a tapped card through recruitment,
 * battle start, versus page and first battle. Free functions compute the option list, the paging
 * and the entrance from plain arguments, and CharacterSelectionState turns their results into
 * widgets on each tick of its entry clock. A tap runs startFirstBattle, which hands the server
 * calls to FirstBattleStarter and acts on its Outcome: a message on failure, route replacements on
 * success. FirstBattlePageState then plays a battle whose outcome is already known and, on a loss,
 * books the results before going home. Code resuming after an await checks that its page is still
 * mounted before touching it.
 */
#include "ui/screens/first_run/character_selection_screen.h"

#include "battle_game.h"
#include "core/curves.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/services/ftue_tracker.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/character_card.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/particles_tooltip.h"
#include "kit/widgets/pixel_border.h"
#include "protocol/account.h"
#include "simulation/fighter_archetype.h"
#include "ui/screens/routes.h"
#include "ui/views/battle/battle_page.h"
#include "visuals/bitmap_font.h"

#include <QUuid>

#include <algorithm>
#include <set>

namespace grivvet::app {

// Walks the unlocked names backwards, then the starters, through one shared filter. With unlocked
// {A, B, A} and starters {B, C} the result is A, B, C: the last A comes first, the older A and the
// starter B are dropped as already listed.
std::vector<Fighter> firstRunOptions(const std::vector<std::string>& unlockedSpecies) {
  std::vector<Fighter> options;
  std::set<Species> listed;
  auto add = [&](const FighterArchetype* archetype) {
    // The null test must come first, since the insert reads the archetype's species. The insert
    // doubles as the duplicate test: its second member is false when the species is already in the
    // set.
    if (!archetype || !listed.insert(archetype->species).second) return;
    options.push_back(archetype->createFighter());
  };
  for (auto it = unlockedSpecies.rbegin(); it != unlockedSpecies.rend(); ++it) {
    if (const auto species = speciesFromString(*it))
      add(GrivvetConfig::getArchetypeBySpecies(*species));
  }
  for (const auto* starter : GrivvetConfig::starters()) add(starter);
  return options;
}

// Pages are zero-based and hold three options. With 7 options, page 2 gives first 6, end 7, a
// previous page and no next one. With exactly 6, page 1 has no next page because 6 < 6 is false,
// so no empty page is offered. A page past the end yields first equal to end, an empty range.
FirstRunPage firstRunPage(int page, int optionCount) {
  FirstRunPage p;
  p.first = std::min(3 * page, optionCount);
  p.end = std::min(3 * page + 3, optionCount);
  p.hasPrevious = page > 0;
  p.hasNext = 3 * page + 3 < optionCount;
  return p;
}

namespace {

double windowOf(double t, double begin, double end) {
  return end <= begin ? (t >= end ? 1.0 : 0.0) : std::clamp((t - begin) / (end - begin), 0.0, 1.0);
}

// The point reached at u (0 … 1) along equal linear steps between the points.
QPointF along(std::initializer_list<QPointF> points, double u) {
  // At least two points are required, because the index limit below subtracts 2 from an unsigned
  // size. With four points, u = 0.5 gives at = 1.5, so the result lies halfway between the second
  // and third.
  const std::vector<QPointF> p(points);
  const double steps = double(p.size() - 1);
  const double at = std::clamp(u, 0.0, 1.0) * steps;
  // At u = 1 the plain index would be the last point and p[i + 1] would read past the end. Holding
  // it to the last segment gives f = 1 there, which lands exactly on the final point.
  const auto i = std::min(std::size_t(at), p.size() - 2);
  const double f = at - double(i);
  return p[i] + (p[i + 1] - p[i]) * f;
}

}  // namespace

// Depends on t alone, so a replay only needs the clock set back to 0. Words use the windows 0 …
// 0.2, 0.1 … 0.3 and 0.2 … 0.4; cards follow from 0.4, and the two shakes close the timeline. At t
// = 1 the shakes and flashes are back at zero, so the page comes to rest.
FirstRunEntrance firstRunEntranceAt(double t) {
  FirstRunEntrance e;
  for (int i = 0; i < 3; ++i) {
    const double u = windowOf(t, 0.1 * i, 0.1 * i + 0.2);
    e.wordOpacity[i] = Curves::easeIn(u);
    e.wordScale[i] = 0.5 + 0.5 * Curves::elasticOut(u);
    e.wordShake[i] = along({{0, 0}, {4, 2}, {-4, -2}, {0, 0}}, u);
  }
  for (int j = 0; j < 3; ++j) {
    // The cards start at 0.4, 0.52 and 0.64 and take 0.35 each, so they overlap. The third ends at
    // 0.99, just inside the clock; a longer step or duration would be cut off at 1 by the cap
    // below.
    const double s = 0.4 + 0.12 * j;
    const double end = std::min(s + 0.35, 1.0);
    const double u = windowOf(t, s, end);
    e.cardScale[j] = Curves::easeOutBack(u);
    // Measured in whole turns: a card starts half a turn back and unwinds to 0 as it grows.
    // buildFrame converts it to radians.
    e.cardTurns[j] = -0.5 * (1.0 - Curves::easeOutCubic(u));
    // The flash straddles the landing, from 0.05 before a card's end to 0.1 after it. The first
    // card flashes over 0.70 … 0.85; the third has only 0.94 … 1.0, since its window is cut at the
    // end of the clock.
    const double f =
        Curves::easeOut(windowOf(t, std::max(end - 0.05, 0.0), std::min(end + 0.1, 1.0)));
    // A quick rise and a slow fade: full white at f = 0.2, half at f = 0.6, and gone at f = 1.
    e.cardFlash[j] = f <= 0.2 ? f / 0.2 : 1.0 - (f - 0.2) / 0.8;
  }
  // Both shakes begin and end at the origin, so neither jumps when its window opens or closes. The
  // background moves from 0.8 and the content from 0.85, each along its own path, so the two
  // layers slide against each other.
  e.backgroundShake = along({{0, 0}, {8, 4}, {-6, -8}, {4, 2}, {0, 0}},
                            Curves::easeInOutSine(windowOf(t, 0.8, 1.0)));
  e.contentShake =
      along({{0, 0}, {15, 8}, {-12, -15}, {10, 6}, {-6, -4}, {0, 0}}, windowOf(t, 0.85, 1.0));
  return e;
}

// Attempts count from 1: the first gives 400 ms, the second 800 ms, the third 0. run() takes 0 to
// mean that no delay is awaited at all.
std::chrono::milliseconds FirstBattleStarter::waitAfter(int attempt) {
  return attempt < kAttempts ? std::chrono::milliseconds(400 * attempt)
                             : std::chrono::milliseconds(0);
}

QCoro::Task<FirstBattleStarter::Outcome> FirstBattleStarter::run(
    Calls calls, std::string name, Species species, std::optional<std::string> challengeCode) {
  // A refused run returns before the Release guard below exists, so it cannot clear the flag that
  // belongs to the run under way.
  if (busy_) co_return Outcome{Result::Busy};
  // The members are used again after each await, when the page may have dropped its own pointer.
  // Being declared before the guard, self is destroyed after it, so the guard's destructor still
  // has a live object to write to.
  auto self = shared_from_this();
  busy_ = true;
  // Clears the flag on every way out from here, early co_return or exception; otherwise one failed
  // run would refuse all later ones.
  struct Release {
    FirstBattleStarter* s;
    ~Release() { s->busy_ = false; }
  } release{this};
  auto newKey = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); };

  // The name alone decides whether the remembered fighter is reused. Another name recruits anew
  // and replaces both the fighter and its key.
  if (!fighter_ || fighter_->name != name) {
    auto recruited = co_await calls.recruit(name, species);
    // This comes before the result is looked at, so a closed page reports Gone even when
    // recruiting failed, and nothing is remembered in that case.
    if (!calls.shown()) co_return Outcome{Result::Gone};
    if (!recruited) co_return Outcome{Result::RecruitFailed};
    fighter_ = std::move(*recruited);
    // The key belongs to this fighter. Keeping an older one would send the new fighter's battle
    // under the key of a different request.
    key_ = newKey();
    calls.logStep(QStringLiteral("ftue_character_selected"));
  }
  if (!key_) key_ = newKey();
  // Local copies, because the members are reset on success while the fighter is still needed for
  // the Outcome.
  const Fighter fighter = *fighter_;
  const std::string key = *key_;

  std::optional<BattleStart> start;
  // Each attempt sends the same fighter and the same key; only the call differs, depending on
  // whether a challenge code was given.
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (challengeCode) {
      Debug::log(QStringLiteral("FTUE challenge battle: code=%1 (attempt %2/%3)")
                     .arg(QString::fromStdString(*challengeCode))
                     .arg(attempt)
                     .arg(kAttempts),
                 QStringLiteral("BATTLE"));
      start = co_await calls.startChallenge(fighter, *challengeCode, key);
    } else {
      start = co_await calls.start(fighter, key);
    }
    // A reply without an enemy counts as a failed attempt. Clearing it means that a value in start
    // after the loop surely has an enemy, which startFirstBattle dereferences without asking.
    if (start && start->enemy) break;
    start.reset();
    if (const auto wait = waitAfter(attempt); wait.count() > 0) co_await timers_.delay(wait);
  }
  // Leaves before the resets below, which is what keeps the fighter and key for the next run.
  // After a success both are forgotten, so a later run with the same name recruits again under a
  // new key.
  if (!start) co_return Outcome{Result::BattleFailed, fighter};
  fighter_.reset();
  key_.reset();
  co_return Outcome{Result::Started, fighter, std::move(start)};
}

namespace {

using namespace grivvet::ui;

const QColor kSelectionGold(0xFFFFD700);
const QColor kAmber(0xFFFFB300);

// The page's own square arrow button.
class PixelIconButton final : public StatefulWidget {
 public:
  PixelIconButton(bool back, QImage sheet, std::function<void()> onTap)
      : back(back), sheet(std::move(sheet)), onTap(std::move(onTap)) {}
  std::shared_ptr<State> createState() const override;
  bool back;
  QImage sheet;
  std::function<void()> onTap;
};

// Keeps the hover and press flags; the arrow picture comes from the sheet given by the page, which
// is a null image until the assets have loaded.
class PixelIconButtonState final : public StateOf<PixelIconButton> {
 public:
  WidgetPtr build(BuildContext&) override {
    const auto& w = widget();
    WidgetPtr icon;
    // Without a sheet the stock arrows stand in, so the button can be used before or without the
    // assets. The sheet's one sprite serves both directions: the back arrow is the same picture
    // turned by half a circle (pi radians).
    if (!w.sheet.isNull()) {
      icon = kit::SpriteIcon(w.sheet, 9, 24, kSelectionGold);
      if (w.back) icon = Transform::rotate(3.14159, icon);
    } else {
      icon = Icon::make({.icon = w.back ? StockIcon::Back : StockIcon::Forward,
                         .size = 20,
                         .color = kSelectionGold});
    }
    const kit::PixelBorder shape{.step = 2, .cornerRadius = 8, .strokeWidth = 0};
    QColor rim(0xFF8B5E3C);
    rim.setAlphaF(0.5);
    // Two nested boxes make the frame: the outer one fills the 54 by 54 button, and its padding of
    // 3 on each side leaves 48 by 48 for the lighter face with the rim.
    auto face = kit::PixelDecoratedBox::make(
        {.decoration = {.color = QColor(0xFF1B110C),
                        .border = shape,
                        .shadows = {{.color = QColor(0, 0, 0, 115), .offset = {4, 4}}}},
         .child = Padding::make(
             {.padding = EdgeInsets::all(3),
              .child = kit::PixelDecoratedBox::make(
                  {.decoration =
                       {.color = QColor(0xFF543729),
                        .border = {.step = 2, .cornerRadius = 8, .color = rim, .strokeWidth = 2}},
                   .child = Center(icon)})})});
    // Pressed wins over hovered, since a mouse press happens while the pointer is also over the
    // button; the other order would hide the press.
    const double scale = pressed_ ? 0.95 : (hovered_ ? 1.05 : 1.0);
    auto onTap = w.onTap;
    // The press flag is cleared on tap-up and on cancel alike. A press that turns into something
    // else ends in a cancel, and without that handler the button would stay shrunken.
    return MouseRegion::make(
        {.onEnter = [this](const ui::PointerEvent&) { setState([this] { hovered_ = true; }); },
         .onExit = [this](const ui::PointerEvent&) { setState([this] { hovered_ = false; }); },
         .cursor = MouseCursor::Click,
         .child = GestureDetector::make(
             {.onTap = onTap,
              .onTapDown = [this](const TapDetails&) { setState([this] { pressed_ = true; }); },
              .onTapUp = [this](const TapDetails&) { setState([this] { pressed_ = false; }); },
              .onTapCancel = [this] { setState([this] { pressed_ = false; }); },
              .child = AnimatedScale(
                  scale, 0.1, SizedBox::make({.width = 54, .height = 54, .child = face}))})});
  }

 private:
  bool pressed_ = false;
  bool hovered_ = false;
};

std::shared_ptr<State> PixelIconButton::createState() const {
  return std::make_shared<PixelIconButtonState>();
}

// The first battle: the page that hosts the scene, and what leaving it after a loss does.
struct FirstBattle {
  Fighter player;
  Fighter enemy;
  // Settled before the fight is shown: it arrives with the start reply, the scene is started with
  // it, and leaving the page branches on its isVictory.
  BattleOutcome outcome;
  // The recruited fighter as the state held it when the battle started.
  Fighter before;
};

class FirstBattlePage final : public StatefulWidget {
 public:
  FirstBattlePage(state::ProviderContainer* c, std::shared_ptr<const FirstBattle> b)
      : container(c), battle(std::move(b)) {}
  std::shared_ptr<State> createState() const override;
  state::ProviderContainer* container;
  std::shared_ptr<const FirstBattle> battle;
};

// Reports the end of the first battle without being awaited, so leaving the battle does not wait
// for the network. Without an account both ids go out empty.
void sendFirstBattleEnded(state::ProviderContainer& c) {
  auto api = c.read(apiProvider);
  const auto& account = api->currentAccount();
  startUnawaited(FtueTracker::logStepWithClient(
      api->client(), c.read(appEnvironmentProvider)->api.secrets,
      c.read(appEnvironmentProvider)->preferences,
      account ? std::optional<QString>(QString::fromStdString(account->id.text())) : std::nullopt,
      account ? account->userInfoId : std::nullopt));
}

class FirstBattlePageState final : public StateOf<FirstBattlePage> {
 public:
  // The battle is started here and not in build, because build can run many times and only hands
  // out the scene that battle_ already holds.
  void initState() override {
    const auto& w = widget();
    battle_.start(
        context(), *w.container, w.battle->player, w.battle->enemy, w.battle->outcome,
        [this] { onExit(); }, [] {});
  }

  // Takes the standard result overlays and changes the win path: choosing the reward completes the
  // first-run state, and showing the victory overlay sends the report.
  WidgetPtr build(BuildContext&) override {
    auto* c = widget().container;
    auto overlays = outcomeBattleOverlays(
        battle_.scene(), *c, [this] { onExit(); },
        [c](const BattleOutcome& outcome) {
          // The first battle is over once its reward is being chosen.
          c->read(gameProvider).completeFTUE();
          return rewardSelectionScreen({.outcome = outcome, .overBattle = true});
        });
    // The original builder is moved into the lambda before the assignment replaces it, so the new
    // one can call it. The report is sent here because a win normally leaves through the chest and
    // never reaches onExit.
    overlays.victory = [c, victory = std::move(overlays.victory)](BuildContext& b, Game& g) {
      sendFirstBattleEnded(*c);
      return victory(b, g);
    };
    return battlePage(battle_.scene(), std::move(overlays));
  }

 private:
  // A won first battle reaches the reward choice through the result overlay's chest, and its
  // claim returns to the hub; a lost one applies its results here. A won outcome that comes here
  // all the same still goes to the reward choice.
  void onExit() {
    // mounted() must hold before widget() or context() is used. The flag is set before any
    // navigation, so a second exit callback returns here and cannot apply the results twice.
    if (!mounted() || left_) return;
    left_ = true;
    auto& c = *widget().container;
    const auto& battle = *widget().battle;
    sendFirstBattleEnded(c);
    auto& controller = c.read(gameProvider);
    controller.completeFTUE();
    if (battle.outcome.isVictory) {
      Navigator::of(context(), true)
          .push(rewardSelectionRoute({.outcome = battle.outcome, .overBattle = true}));
      return;
    }
    // The results have to be applied before the state is read below, or the before and after
    // figures would be the same.
    controller.applyBattleResults(battle.outcome);
    // With no active fighter in the state, the record from before the battle stands in, and the
    // reward animation then shows no change.
    const Fighter& after =
        controller.state().activeFighter ? *controller.state().activeFighter : battle.before;
    RewardAnimationData data;
    data.goldBefore = battle.before.gold;
    data.xpBefore = battle.before.xp;
    data.levelBefore = battle.before.level;
    data.goldAfter = after.gold;
    data.xpAfter = after.xp;
    data.levelAfter = after.level;
    // Stored before the navigation, so the record is already in the state when the new home page's
    // dashboard looks for it.
    controller.setPendingRewardData(data);
    // A fresh home page, not a bare dashboard: the home page takes challenge links while it is
    // shown, and its dashboard takes the record out of the state so it plays once.
    Navigator::of(context(), true)
        .pushAndRemoveUntil(PageRoute::make({.builder = [](BuildContext&) { return homePage(); }}),
                            [](const Route&) { return false; });
  }

  OutcomeBattle battle_;
  bool left_ = false;  // the battle is left once, whatever taps its result overlay gets
};

std::shared_ptr<State> FirstBattlePage::createState() const {
  return std::make_shared<FirstBattlePageState>();
}

class CharacterSelectionScreen final : public state::ConsumerStatefulWidget {
 public:
  std::shared_ptr<State> createState() const override;
};

// The option list is fixed at opening; page_ picks three of it, entry_ drives the drawing, and
// starter_ carries the state of a battle start across taps.
class CharacterSelectionState final : public state::ConsumerState<CharacterSelectionScreen> {
 public:
  // The clock and the starter must exist before loadAssets is called: a QCoro task begins running
  // at once, and this one restarts the clock. Without an account, or without unlocked species on
  // it, only the starters are offered.
  void initState() override {
    auto api = ref().read(apiProvider);
    std::vector<std::string> unlocked;
    if (const auto& account = api->currentAccount(); account && account->unlockedSpecies)
      unlocked = *account->unlockedSpecies;
    // Shared and const, because the card builders and tap callbacks keep their own pointers to an
    // option and may outlast the frame that made them.
    for (auto& f : firstRunOptions(unlocked))
      options_.push_back(std::make_shared<const Fighter>(std::move(f)));
    entry_ = std::make_unique<AnimationController>(context(), 2.0);
    // The starter lives as long as this State, so a recruited fighter is remembered across page
    // turns and retries but not after the selection is closed and opened again.
    starter_ = FirstBattleStarter::create(UiRoot::of(context()).timers());
    startUnawaited(loadAssets());
  }
  // A coroutine holding keepAlive() can delay the destructor, so the clock is disposed as soon as
  // the page goes.
  void dispose() override {
    if (entry_) entry_->dispose();
  }

  WidgetPtr build(BuildContext&) override {
    auto* self = this;
    return AnimatedBuilder(*entry_, [self](BuildContext& ctx) { return self->buildFrame(ctx); });
  }

 private:
  QCoro::Task<void> loadAssets() {
    // Holds the State across the await; mounted() below then tells whether it is still in the
    // tree.
    auto alive = keepAlive();
    try {
      co_await AppAssetLoader::loadAssets();
    } catch (const std::exception& e) {
      Debug::error(
          QStringLiteral("Error loading selection assets: %1").arg(QString::fromUtf8(e.what())),
          describeError(e));
    }
    if (!mounted()) co_return;
    // A failed load still runs the entrance: the cards and arrows have their fallbacks, and
    // without it the page would stay empty.
    if (const auto sheets = AppAssetLoader::spriteSheets()) {
      // If the sheet is missing, statsIcons_ stays a null image, which the arrow buttons answer
      // with their stock icons.
      if (auto it = sheets->find(QStringLiteral("stats_icons")); it != sheets->end())
        statsIcons_ = *it;
    }
    setState();
    entry_->forward(0);
  }

  // The limits are checked again here as well as when the arrows are drawn, so page_ stays in
  // range even if a tap arrives from an arrow of an earlier frame. Each turn replays the whole
  // entrance, heading included.
  void changePage(int delta) {
    const auto p = firstRunPage(page_, int(options_.size()));
    if ((delta < 0 && !p.hasPrevious) || (delta > 0 && !p.hasNext)) return;
    setState([this, delta] { page_ += delta; });
    entry_->forward(0);
  }

  // As the bottom route there is nothing to pop, so clearing the started flag takes the place of
  // going back.
  void handleBack() {
    auto& nav = Navigator::of(context(), true);
    if (nav.canPop()) {
      nav.pop();
      return;
    }
    ref().read(appStartedProvider).setValue(false);
  }

  // Runs on each clock tick and each setState, so it should stay free of side effects other than
  // refreshing flash_.
  WidgetPtr buildFrame(BuildContext&) {
    const auto e = firstRunEntranceAt(entry_->value());
    const auto page = firstRunPage(page_, int(options_.size()));
    auto* self = this;

    std::vector<WidgetPtr> cards;
    for (int i = page.first; i < page.end; ++i) {
      // The place on the page, not in the list: option 4 on page 1 gets j = 1. The entrance arrays
      // have three entries and must be indexed by this.
      const int j = i - page.first;
      auto option = options_[std::size_t(i)];
      const QImage icons = statsIcons_;
      auto card = kit::ReflectedCard::make(
          {.builder =
               [self, option, j, icons](BuildContext&, bool hovered, bool reflection) {
                 // The tap callback holds the State weakly and tests that before it touches self,
                 // which is a bare pointer and valid only while the State exists.
                 auto cardAlive = std::weak_ptr<State>(self->keepAlive());
                 WidgetPtr c = kit::CharacterCard(
                     {.fighter = option,
                      .index = j,
                      .statsIcons = icons,
                      .onSelect =
                          [self, option, cardAlive] {
                            if (cardAlive.expired() || !self->mounted()) return;
                            startUnawaited(self->startFirstBattle(option->name, option->species));
                          },
                      .isHovered = hovered,
                      .showShadow = !reflection,
                      .abilitySheet =
                          [](const QString& path) {
                            const auto sheets = AppAssetLoader::spriteSheets();
                            return sheets ? sheets->value(path) : QImage();
                          }});
                 // The builder serves the card and its mirror image; the mirror image gets neither
                 // shadow nor flash. On the real card the flash lies on top, so it ignores the
                 // pointer to let taps reach the card.
                 if (reflection) return c;
                 auto flash = IgnorePointer::make(RepaintBoundary::make(
                     Opacity::make({.opacity = std::clamp(self->flashOf(j), 0.0, 1.0),
                                    .child = DecoratedBox::make(
                                        {.decoration = {.color = QColor(Qt::white),
                                                        .borderRadius = BorderRadius::circular(20),
                                                        .boxShadow = {{.color = QColor(Qt::white),
                                                                       .blurRadius = 40,
                                                                       .spreadRadius = 10}}}})})));
                 return Stack::make({.children = {c, Positioned::fill(flash)}});
               },
           .reflectionOpacity = 0.2,
           .gap = 16,
           .reflectionHeight = 50});
      // Turns become radians here: -0.5 gives -pi. The scale is held at 0 from below, while its
      // overshoot above 1 is kept for the bounce.
      cards.push_back(Padding::make(
          {.padding = EdgeInsets::symmetric(10, 0),
           .child = Transform::rotate(e.cardTurns[j] * 2 * 3.14159265358979,
                                      Transform::scale(std::max(e.cardScale[j], 0.0), card))}));
    }
    // The card builders read the flash through self when they run, so the frame's values are kept
    // in the State instead of being captured.
    flash_ = e.cardFlash;

    // Until the shared bitmap font is there the heading takes no room; the cards are shown
    // regardless.
    WidgetPtr header = SizedBox::shrink();
    if (auto font = visuals::BitmapFont::shared()) {
      std::vector<WidgetPtr> words;
      const QString texts[3] = {QStringLiteral("CHOOSE"), QStringLiteral("YOUR"),
                                QStringLiteral("FIGHTER")};
      for (int i = 0; i < 3; ++i) {
        words.push_back(Padding::make(
            {.padding = EdgeInsets::symmetric(10, 0),
             .child = Transform::translate(
                 e.wordShake[i],
                 Opacity::make(
                     {.opacity = std::clamp(e.wordOpacity[i], 0.0, 1.0),
                      .child = Transform::scale(
                          e.wordScale[i], kit::BitmapText::make({.text = texts[i],
                                                                 .scale = 0.45,
                                                                 .color = kAmber,
                                                                 .letterSpacing = -20}))}))}));
      }
      // The height follows from the font and not from the animated scale, so the bouncing words do
      // not push the cards about. A line height of 100 would give 67.5.
      header = SizedBox::make(
          {.height = font->lineHeight() * 0.45 * 1.5,
           .child = Row({.mainAxisAlignment = MainAxisAlignment::Center, .children = words})});
    }

    // The arrows share a stack with the cards and come after them, so they lie on top. Each is
    // left out when there is no page on its side.
    std::vector<WidgetPtr> rowLayers = {Row({.mainAxisAlignment = MainAxisAlignment::Center,
                                             .crossAxisAlignment = CrossAxisAlignment::Center,
                                             .children = cards})};
    if (page.hasPrevious)
      rowLayers.push_back(
          Positioned::make({.left = 20,
                            .top = 0,
                            .bottom = 0,
                            .child = Center(std::make_shared<PixelIconButton>(
                                true, statsIcons_, [self] { self->changePage(-1); }))}));
    if (page.hasNext)
      rowLayers.push_back(
          Positioned::make({.top = 0,
                            .right = 20,
                            .bottom = 0,
                            .child = Center(std::make_shared<PixelIconButton>(
                                false, statsIcons_, [self] { self->changePage(1); }))}));

    // The expanding first child takes the spare height and pushes the heading and the cards to the
    // bottom.
    auto content = Transform::translate(
        e.contentShake, Column({.children = {Flexible::make({.child = SizedBox::expand()}), header,
                                             SizedBox::make({.height = 15}),
                                             Stack::make({.alignment = Alignment::center(),
                                                          .children = rowLayers})}}));

    auto background = Transform::translate(
        e.backgroundShake,
        kit::PixelImage::make(
            {.assetPath = QStringLiteral("assets/images/math_start_screen_bg.png"),
             .fit = BoxFit::Cover,
             .alignment = Alignment::bottomCenter(),
             .errorBuilder = [](BuildContext&) {
               return ColoredBox(QColor(0xFF1A1A2E), SizedBox::expand());
             }}));

    // Painted from back to front. The back button sits outside the shaken content and so stays
    // put, the petals over it ignore the pointer so that it can still be tapped, and black shows
    // where the background shakes away from an edge.
    return ColoredBox(
        QColor(Qt::black),
        Stack::make(
            {.fit = StackFit::Expand,
             .children = {
                 background,
                 IgnorePointer::make(kit::ParticleOverlay::make(
                     {.type = kit::ParticleType::ember, .color = QColor(0xFFFFAB40), .count = 20})),
                 content,
                 Positioned::make({.left = 20,
                                   .top = 40,
                                   .child = std::make_shared<PixelIconButton>(
                                       true, statsIcons_, [self] { self->handleBack(); })}),
                 IgnorePointer::make(kit::ParticleOverlay::make(
                     {.type = kit::ParticleType::petal, .color = QColor(0xFFFFC0CB), .count = 15})),
             }}));
  }

  double flashOf(int j) const { return flash_[std::size_t(j)]; }

  // Name and species are taken by value because they are needed after the awaits, when the card or
  // message that supplied them may be gone. Retry enters here again with the same name, which
  // makes the starter reuse its fighter.
  QCoro::Task<void> startFirstBattle(std::string name, Species species) {
    auto alive = keepAlive();
    auto* c = &ref().container();
    auto api = c->read(apiProvider);
    auto env = c->read(appEnvironmentProvider);
    auto& pending = c->read(pendingChallengeProvider);
    std::optional<std::string> code;
    // Copied before the first await, so the run keeps its code even if the pending challenge
    // changes meanwhile.
    if (pending.value()) code = pending.value()->code.toStdString();
    FirstBattleStarter::Calls calls{
        .recruit = [api](std::string n, Species s) { return api->recruitCharacter(n, s); },
        .start = [api](Fighter f,
                       std::string key) { return api->startBattle(f, std::nullopt, key); },
        .startChallenge = [api](
                              Fighter f, std::string code,
                              std::string key) { return api->startChallengeBattle(f, code, key); },
        .logStep =
            [api, env](const QString& step) {
              startUnawaited(FtueTracker::logStep(api, env->preferences, step));
            },
        .shown = [this, alive] { return mounted(); }};
    auto starter = starter_;
    if (starter->busy()) co_return;  // a tap while a start runs
    auto outcome = co_await starter->run(calls, name, species, code);
    // Has to return before the clearing below: a refused tap must not use up the challenge that
    // the other run is working with.
    if (outcome.result == FirstBattleStarter::Result::Busy) co_return;
    // Done before the mounted test, so a page closed during the battle calls still clears the
    // code. Only Gone and Busy leave it. After a failure it is cleared too, so a Retry starts an
    // ordinary battle unless another challenge has come in.
    if (outcome.result != FirstBattleStarter::Result::Gone && code) pending.clear();
    if (!mounted()) co_return;
    auto* messenger = context().findAncestorState<ScaffoldMessengerState>();
    switch (outcome.result) {
      case FirstBattleStarter::Result::Busy:
      case FirstBattleStarter::Result::Gone:
        co_return;
      // Nothing was remembered, so no Retry is offered; tapping a card recruits from the
      // beginning.
      case FirstBattleStarter::Result::RecruitFailed:
        Debug::error(QStringLiteral("Recruitment failed"),
                     ErrorInfo{QStringLiteral("RECRUIT"),
                               QStringLiteral("Failed to recruit fighter: %1 (%2)")
                                   .arg(QString::fromStdString(name),
                                        QString::fromStdString(toString(species)))});
        if (messenger)
          messenger->showSnackBar(
              {.text = QStringLiteral("Failed to recruit: Name taken or server error")});
        co_return;
      case FirstBattleStarter::Result::BattleFailed: {
        Debug::error(QStringLiteral("Battle Init Failed"),
                     ErrorInfo{QStringLiteral("BATTLE"),
                               QStringLiteral("Failed to initialize first battle for %1")
                                   .arg(QString::fromStdString(name))});
        if (messenger) {
          messenger->hideCurrentSnackBar();
          auto* self = this;
          // The message can outlast the page, so its action holds the State weakly, as the card
          // taps do.
          auto weak = std::weak_ptr<State>(alive);
          messenger->showSnackBar({.text = QStringLiteral("Battle failed to start. Tap Retry."),
                                   .backgroundColor = QColor(Qt::red),
                                   .actionLabel = QStringLiteral("Retry"),
                                   .onAction = [self, weak, name, species] {
                                     if (weak.expired() || !self->mounted()) return;
                                     startUnawaited(self->startFirstBattle(name, species));
                                   }});
        }
        co_return;
      }
      case FirstBattleStarter::Result::Started:
        break;
    }
    // Started is the one result that carries both the fighter and a start with an enemy, which
    // makes these dereferences valid.
    const Fighter& fighter = *outcome.fighter;
    const auto& start = *outcome.start;
    Debug::log(
        QStringLiteral("First battle started: %1 vs %2")
            .arg(QString::fromStdString(fighter.id), QString::fromStdString(start.enemy->id)),
        QStringLiteral("BATTLE"));
    startUnawaited(
        FtueTracker::logStep(api, env->preferences, QStringLiteral("ftue_first_battle_started")));
    auto& controller = c->read(gameProvider);
    // Added before the active fighter is read, so that the record kept for the reward animation
    // reflects the state with the recruit in it. All parts are copied into the shared battle,
    // which then no longer depends on the state.
    controller.addFighter(fighter);
    const auto& active = controller.state().activeFighter;
    auto battle = std::make_shared<FirstBattle>(FirstBattle{
        Fighter(fighter), Fighter(*start.enemy), *start.outcome, active ? *active : fighter});
    // The navigator is looked up once while this page is mounted. The replacement removes the
    // page, so the intro's callback captures the navigator, the container and the battle but never
    // this. Each step replaces the one before, so going back from the battle cannot reach the
    // intro or the selection.
    auto& nav = Navigator::of(context(), true);
    auto* navPtr = &nav;
    nav.pushReplacement(PageRoute::make({.builder = [battle, c, navPtr](BuildContext&) {
      return matchIntroScreen(battle->player, battle->enemy, [battle, c, navPtr] {
        navPtr->pushReplacement(
            PageRoute::make({.builder = [battle, c](BuildContext&) -> WidgetPtr {
              return std::make_shared<FirstBattlePage>(c, battle);
            }}));
      });
    }}));
  }

  std::vector<std::shared_ptr<const Fighter>> options_;
  // Zero-based, and changed only by changePage, which keeps it between the first and last page.
  int page_ = 0;
  QImage statsIcons_;
  std::unique_ptr<AnimationController> entry_;
  std::shared_ptr<FirstBattleStarter> starter_;
  // The current frame's flash strength for each place on the page, rewritten by buildFrame.
  std::array<double, 3> flash_{};
};

std::shared_ptr<State> CharacterSelectionScreen::createState() const {
  return std::make_shared<CharacterSelectionState>();
}

}  // namespace

WidgetPtr characterSelectionScreen() {
  return std::make_shared<CharacterSelectionScreen>();
}

}  // namespace grivvet::app
