/*
 * Plays the entrance before a battle, with two halves sliding in, a VS logo, confetti and the
 * FIGHT button, while the battle's assets load behind it. initState() starts the loading, the
 * music and three timers; these mostly set flags or fields through setState(), and build() derives
 * the layers from them. A tap on the page calls skip(), after which build() drops the entrance
 * animations and shows the halves in place. Work that may finish after the page has gone checks
 * that the state is still mounted before touching it, while the battle preload uses no state and
 * simply runs on.
 */
#include "ui/screens/fight_road/match_intro_screen.h"

#include "battle_preloader.h"

#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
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
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/widgets/animation_helpers.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/pixel_flag.h"
#include "models/item.h"
#include "simulation/fighter.h"
#include "ui/screens/routes.h"
#include "ui/views/cards/detail_cards.h"
#include "ui/views/cards/match_intro_side.h"
#include "visuals/bitmap_font.h"
#include "visuals/species_visual_config.h"

#include <QPainter>

#include <chrono>
#include <cmath>

namespace grivvet::app {

// Picks a theme and a pattern for each side. The themes differ whenever there are at least two,
// while the patterns may match. The theme list must not be empty, since the distribution would
// then get the invalid range 0 to -1.
IntroThemes chooseIntroThemes(std::mt19937& rng) {
  const int n = int(kit::backgroundThemes().size());
  std::uniform_int_distribution<int> theme(0, n - 1);
  std::uniform_int_distribution<int> pattern(0, kit::kBackgroundPatternCount - 1);
  IntroThemes t;
  t.leftTheme = theme(rng);
  // Draws again until the right side differs. The test for n > 1 ends the loop when there is a
  // single theme, which could never differ from itself.
  do {
    t.rightTheme = theme(rng);
  } while (n > 1 && t.rightTheme == t.leftTheme);
  t.leftPattern = kit::BackgroundPattern(pattern(rng));
  t.rightPattern = kit::BackgroundPattern(pattern(rng));
  return t;
}

// Makes one burst of 60 particles from the centre, in directions spread over the full circle, with
// speeds from 0.4 to 1.2, sizes from 4 to 10 and spins from -0.1 to 0.1 in either sense.
std::vector<kit::ConfettiParticle> introConfetti(std::mt19937& rng) {
  static const QColor colours[] = {QColor(0xFF18FFFF), QColor(0xFFFFC107), QColor(0xFFFF5252),
                                   QColor(0xFF69F0AE), QColor(0xFFE040FB), QColor(0xFFFFAB40),
                                   QColor(Qt::white)};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<kit::ConfettiParticle> out;
  out.reserve(60);
  for (int i = 0; i < 60; ++i) {
    const double angle = unit(rng) * 2 * M_PI;
    const double speed = 0.4 + unit(rng) * 0.8;
    kit::ConfettiParticle p;
    p.velocity = QPointF(std::cos(angle) * speed, std::sin(angle) * speed);
    // A draw of 0.5 gives 3.5 and so colour 3. The cap at 6 guards the array's end should rounding
    // make the draw come out as exactly 1.
    p.color = colours[std::min(int(unit(rng) * 7), 6)];
    p.size = 4 + unit(rng) * 6;
    p.spin = -0.1 + unit(rng) * 0.2;
    p.origin = QPointF(0.5, 0.5);
    p.rotation = 0;
    out.push_back(p);
  }
  return out;
}

namespace {

using namespace grivvet::ui;
using std::chrono::milliseconds;

class MatchIntroScreen final : public state::ConsumerStatefulWidget {
 public:
  MatchIntroScreen(Fighter player, Fighter enemy, std::function<void()> onFight, std::uint32_t seed)
      : player(std::make_shared<const Fighter>(std::move(player))),
        enemy(std::make_shared<const Fighter>(std::move(enemy))),
        onFight(std::move(onFight)),
        seed(seed) {}
  std::shared_ptr<State> createState() const override;
  // Shared and const, so the state and the preload coroutine use the same fighters without
  // copying, and the preload can hold them after this widget is gone.
  std::shared_ptr<const Fighter> player, enemy;
  std::function<void()> onFight;
  // Feeds both the choice of themes and the confetti, so the same seed repeats the same intro.
  std::uint32_t seed;
};

class MatchIntroState final : public state::ConsumerState<MatchIntroScreen> {
 public:
  void initState() override {
    // The themes are chosen once here and not in build(), or each rebuild would change the
    // backgrounds.
    rng_.seed(widget().seed);
    themes_ = chooseIntroThemes(rng_);
    startUnawaited(loadAssets());
    confetti_ = std::make_unique<AnimationController>(context(), 4.0);
    // Takes a share in the service's ownership, so the tasks that copy this pointer keep it alive.
    // It has to be set before preloadMatch() and startMusic() use it.
    audio_ = ref().read(audioServiceProvider).shared_from_this();
    startUnawaited(
        preloadMatch(widget().player, widget().enemy, audio_, &UiRoot::of(context()).timers()));
    auto alive = keepAlive();
    // Waits for the first frame before touching the music. The strong reference keeps `this` valid
    // until the callback has run, and mounted() covers a page closed in between.
    UiRoot::of(context()).addPostFrameCallback([this, alive] {
      if (mounted()) startUnawaited(startMusic());
    });
    auto& timers = UiRoot::of(context()).timers();
    // The timers hold a weak reference, so a pending cue does not keep a closed page alive.
    std::weak_ptr<State> weak = alive;
    fightCue_ = timers.start(milliseconds(kIntroFightCueMs), [this, weak] {
      // The weak pointer is tested first because mounted() may not be called on a destroyed state.
      // After a skip the button is already up, and the confetti is left out.
      if (weak.expired() || !mounted() || skipped_) return;
      setState([this] {
        fightShown_ = true;
        particles_ = introConfetti(rng_);
      });
      // Started after the particles are set, so the burst plays from its beginning with something
      // to draw.
      confetti_->forward(0);
    });
    // Must not fire before the right half has landed, 4.5 + 0.5 = 5 seconds after it is first
    // shown, because build() then drops the backdrop that would still be visible beside it. It
    // needs no test for a skip, which removes the backdrop as well.
    halvesInCue_ = timers.start(milliseconds(kIntroHalvesInMs), [this, weak] {
      if (weak.expired() || !mounted()) return;
      setState([this] { halvesIn_ = true; });
    });
    endCue_ = timers.start(milliseconds(kIntroEndLoopCueMs), [this, weak] {
      // After a skip this track has already been started by skip(), and playing it here would
      // start it again.
      if (weak.expired() || !mounted() || skipped_) return;
      startUnawaited(audio_->playBgm(QStringLiteral("match_ready_end_loop.mp3")));
    });
  }
  // Cancels the cues so that none fires into a closed page. The running coroutines are not
  // cancelled: asset loading and music stop at their own mounted() checks, and the preload goes on
  // for the battle.
  void dispose() override {
    auto& timers = UiRoot::of(context()).timers();
    timers.cancel(fightCue_);
    timers.cancel(halvesInCue_);
    timers.cancel(endCue_);
    if (confetti_) confetti_->dispose();
  }

  WidgetPtr build(BuildContext& context) override {
    const auto& w = widget();
    const auto& themes = kit::backgroundThemes();
    auto* self = this;
    auto onAbility = [self](ActionPtr a) { self->showAction(std::move(a)); };
    auto onItem = [self](ItemPtr i) { self->showItem(std::move(i)); };
    // Builds one side from the same parts, mirrored by `side`. The left half starts at 0.5 and
    // lands at 1.3 seconds; the right starts at 4.5 and lands at 5.
    auto half = [&](IntroSide side) {
      const bool left = side == IntroSide::left;
      auto content = matchIntroSide(
          {.fighter = left ? w.player : w.enemy,
           .theme = themes[std::size_t(left ? themes_.leftTheme : themes_.rightTheme)],
           .pattern = left ? themes_.leftPattern : themes_.rightPattern,
           .side = side,
           .factor = left ? 0.14 : 0.44,
           .skip = skipped_,
           .icons = icons_,
           .statsIcons = statsIcons_,
           .onAbility = onAbility,
           .onItem = onItem});
      WidgetPtr clipped =
          Stack::make({.fit = StackFit::Expand, .children = {content, diagonalLine()}});
      // Without the slide wrapper the half stands in its final place at once.
      if (skipped_) return clipped;
      return kit::SlideIn::make({.child = clipped,
                                 .duration = left ? 0.8 : 0.5,
                                 .delay = left ? 0.5 : 4.5,
                                 .curve = Curves::easeOut,
                                 .beginOffset = QPointF(left ? -1 : 1, 0)});
    };

    WidgetPtr vs = vsLogo();
    // Runs from 3.4 to 4 seconds, so the logo stands before the right half begins to move.
    if (!skipped_) vs = kit::PopIn::make({.child = vs, .duration = 0.6, .delay = 3.4});

    // The halves' grounds are opaque and meet under the divider: once both are in, the page
    // behind them is never seen, so it is not drawn. Until then it is drawn once and copied.
    WidgetPtr backdrop = SizedBox::expand();
    if (!halvesIn_ && !skipped_)
      backdrop = RepaintBoundary::make(kit::PixelImage::make(
          {.assetPath = QStringLiteral("assets/images/math_start_screen_bg.png"),
           .fit = BoxFit::Cover,
           .alignment = Alignment::topCenter(),
           .errorBuilder = [](BuildContext&) {
             return ColoredBox(QColor(0xFF1A1A2E), SizedBox::expand());
           }}));
    // Later layers cover earlier ones. The logo and the confetti lie over both halves, so they
    // ignore the pointer; otherwise they would take the taps meant for abilities, items or the
    // skip. Confetti ticks rebuild just the confetti layer and not the whole page.
    std::vector<WidgetPtr> layers = {
        backdrop,
        half(IntroSide::left),
        half(IntroSide::right),
        IgnorePointer::make(Center(vs)),
        IgnorePointer::make(AnimatedBuilder(
            *confetti_,
            [self](BuildContext&) {
              return CustomPaint::make({.painter = std::make_shared<kit::ConfettiPainter>(
                                            self->particles_, self->confetti_->value(), 4, 0.1)});
            })),
    };
    // Added last, so the button lies above the confetti and receives its own taps.
    if (fightShown_) {
      // Its shadow filter and nine-slice plate would be drawn again on every frame of confetti.
      WidgetPtr button = ScaleIn(
          LayerCache::make({.child = kit::LeagueButton::make({.label = QStringLiteral("FIGHT"),
                                                              .onPressed = w.onFight,
                                                              .width = 220,
                                                              .height = 100,
                                                              .fontSize = 28}),
                            .overflow = 8}));
      // In the normal run this entrance wraps the shorter one of ScaleIn(); after a skip the
      // shorter one plays alone.
      if (!skipped_) button = kit::PopIn::make({.child = button, .duration = 0.8});
      layers.push_back(
          Positioned::make({.left = 0, .right = 0, .bottom = 50, .child = Center(button)}));
    }
    (void)context;
    auto stack = Stack::make({.fit = StackFit::Expand, .children = layers});
    // Once skipped there is nothing left to skip, so the page-wide tap target is left out.
    if (skipped_) return stack;
    // While the intro runs the whole page is one skip target; a tap on a control (the innermost
    // tap target) goes to that control instead.
    return GestureDetector::make(
        {.onTap = [self] { self->skip(); }, .behavior = HitTestBehavior::Opaque, .child = stack});
  }

 private:
  // Grows from nothing over 500 ms whenever it is first put on screen.
  static WidgetPtr ScaleIn(WidgetPtr child) {
    return kit::PopIn::make({.child = std::move(child), .duration = 0.5});
  }

  // Draws VS as plain text until the bitmap font has loaded, and keeps doing so if loading fails.
  // font_ is just tested here as the sign that the font is ready.
  WidgetPtr vsLogo() {
    if (!font_) {
      return Padding::make(
          {.padding = EdgeInsets::all(20),
           .child = Text::make(
               {.text = QStringLiteral("VS"),
                .style = {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
                          .fontSize = 80,
                          .fontWeight = 700,
                          .color = QColor(0xFFFFFF00),
                          .shadows = std::vector<TextShadow>{
                              {.color = Qt::black, .offset = {4, 4}, .blurRadius = 4}}}})});
    }
    // The letters are separate so they can stand on a diagonal: opposite paddings push V up and to
    // the left, and S down and to the right, of the shared centre.
    return Stack::make(
        {.alignment = Alignment::center(),
         .children = {Padding::make(
                          {.padding = EdgeInsets::only(0, 0, 50, 25),
                           .child = kit::BitmapText::make(
                               {.text = QStringLiteral("V"), .scale = 0.8, .letterSpacing = -30})}),
                      Padding::make({.padding = EdgeInsets::only(50, 25),
                                     .child = kit::BitmapText::make({.text = QStringLiteral("S"),
                                                                     .scale = 0.8,
                                                                     .letterSpacing = -30})})}});
  }

  // Jumps to the end of the intro, once. It must do the work of the cues it disables: it starts
  // the closing track and shows the button, since both of those timers return early when skipped_
  // is set.
  void skip() {
    if (skipped_ || !mounted()) return;
    startUnawaited(audio_->playBgm(QStringLiteral("match_ready_end_loop.mp3")));
    setState([this] {
      skipped_ = true;
      fightShown_ = true;
    });
  }

  // Opens the ability's card over the page. The builder captures the pointer by value, so the
  // action lives as long as the dialog needs it. It must not be null, since its name is read for
  // the log.
  void showAction(ActionPtr action) {
    Debug::log(QStringLiteral("Showing details for ") + QString::fromStdString(action->name),
               QStringLiteral("MatchIntro"));
    showDialog(context(),
               [action](BuildContext& ctx) {
                 auto* c = &ctx;
                 // Closes through the dialog's own context and the root navigator, so the pop
                 // removes the dialog and not a page in a nested navigator.
                 return actionDetailCard(
                     action, [c] { Navigator::of(*c, true).pop(); }, false);
               },
               {.barrierColor = QColor(0, 0, 0, 138)});
  }

  // The counterpart of showAction() for items, with the same ownership and the same need for a
  // non-null pointer.
  void showItem(ItemPtr item) {
    Debug::log(QStringLiteral("Showing item details for ") + QString::fromStdString(item->name),
               QStringLiteral("MatchIntro"));
    showDialog(context(),
               [item](BuildContext& ctx) {
                 auto* c = &ctx;
                 return itemDetailCard(
                     item, [c] { Navigator::of(*c, true).pop(); }, true);
               },
               {.barrierColor = QColor(0, 0, 0, 138)});
  }

  QCoro::Task<void> loadAssets() {
    // Holds the state across the suspension, so its members can be used afterwards. Being alive is
    // not being mounted, hence the separate check before setState().
    auto alive = keepAlive();
    try {
      co_await AppAssetLoader::loadAssets();
    } catch (const std::exception& e) {
      // The intro carries on without the sheets: the font and icon fields stay empty, and the logo
      // keeps its plain text.
      Debug::error(QStringLiteral("Error loading assets: ") + QString::fromUtf8(e.what()),
                   describeError(e));
      co_return;
    }
    if (!mounted()) co_return;
    setState([this] {
      font_ = visuals::BitmapFont::shared();
      icons_ = AppAssetLoader::spriteSheets();
      // The sheet map is shared and may be null, so it is tested before the stats sheet is looked
      // up.
      if (icons_) statsIcons_ = icons_->value(QStringLiteral("stats_icons"));
    });
  }

  // The battle that follows finds both fighters' assets and cut-ins loaded or under way and only
  // waits for them. Started on a later turn of the event loop, its images decoded on worker
  // threads first, so no intro frame waits for it.
  static QCoro::Task<void> preloadMatch(std::shared_ptr<const Fighter> player,
                                        std::shared_ptr<const Fighter> enemy,
                                        std::shared_ptr<AudioService> audio, WallTimers* timers) {
    // The coroutine is static and owns its copies of the fighters and the audio service, so it can
    // outlive the page. The raw timers pointer is used for this one wait and not after it.
    co_await timers->delay(milliseconds(0));
    try {
      // Captures the service by value, so the loader stays valid for as long as the preloader
      // keeps it.
      game::PreloadSfx load = [audio](QStringList names) {
        return audio->preloadSfx(std::move(names));
      };
      GRIVVET_AWAIT(, game::BattlePreloader::decodeAhead(player));
      GRIVVET_AWAIT(, game::BattlePreloader::decodeAhead(enemy));
      GRIVVET_AWAIT(, game::BattlePreloader::preloadMatch(player, enemy, load));
    } catch (const std::exception& e) {
      // A failure is logged and goes no further, because nothing on this page depends on the
      // result.
      Debug::log(QStringLiteral("[BATTLE-PRELOAD] intro preload failed: ") +
                 QString::fromUtf8(e.what()));
    }
  }

  QCoro::Task<void> startMusic() {
    auto alive = keepAlive();
    auto audio = audio_;
    // Awaited, so the earlier track's stop is complete before the theme starts. If the page closes
    // meanwhile, the theme is not started.
    co_await audio->stopBgm();
    if (!mounted()) co_return;
    co_await audio->playBgm(QStringLiteral("match_ready_theme.mp3"), false);
  }

  // One generator for the whole page: the themes are drawn first and the confetti later from the
  // same stream, so a change in the number of theme draws also changes the confetti of a given
  // seed.
  std::mt19937 rng_;
  IntroThemes themes_;
  std::unique_ptr<AnimationController> confetti_;
  std::vector<kit::ConfettiParticle> particles_;
  // Set by the cue or by a skip and not cleared again, as with skipped_ and halvesIn_: the intro
  // moves one way.
  bool fightShown_ = false;
  bool skipped_ = false;
  std::shared_ptr<const visuals::BitmapFont> font_;
  std::shared_ptr<const SpriteSheetMap> icons_;
  QImage statsIcons_;
  std::shared_ptr<AudioService> audio_;
  bool halvesIn_ = false;
  WallTimers::TimerId fightCue_ = 0, endCue_ = 0, halvesInCue_ = 0;
};

std::shared_ptr<State> MatchIntroScreen::createState() const {
  return std::make_shared<MatchIntroState>();
}

}  // namespace

// Copies both fighters into the widget, so the caller's objects need not outlive the call.
WidgetPtr matchIntroScreen(const Fighter& player, const Fighter& enemy,
                           std::function<void()> onFight, std::optional<std::uint32_t> seed) {
  // Tests whether a seed was given and not its value, so 0 is a usable seed. Without one, each
  // call draws a fresh seed from the random device.
  return std::make_shared<MatchIntroScreen>(player, enemy, std::move(onFight),
                                            seed ? *seed : std::random_device{}());
}

}  // namespace grivvet::app
