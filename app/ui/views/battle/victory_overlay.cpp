/*
 * Plays the end of a battle over its scene, from the result label to the way out. After a win the
 * player presses CONTINUE to swap the enemy for a chest and OPEN to open it; the counters then
 * run, the reward cards fly from the chest and the reward page opens. After a loss the counters
 * run by themselves and CONTINUE leaves. Nearly all steps are chained through later(), which ties
 * them to the overlay's life, and a set of flags records how far the sequence has come and guards
 * against repeats. Counters and card poses are computed from wall-clock time, so slow frames do
 * not stretch them.
 */
#include "ui/views/battle/victory_overlay.h"

#include "battle_game.h"
#include "core/services/audio_service.h"
#include "core/utils/guarded_zone.h"
#include "core/wall_timers.h"
#include "engine/overlays.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snapshot_cache.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/ability_frame.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/particles_tooltip.h"
#include "models/species.h"
#include "ui/views/rewards/reward_card.h"
#include "ui/views/rewards/reward_visuals.h"
#include "visuals/species_visual_config.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace grivvet::app {

using namespace grivvet::ui;
using std::chrono::milliseconds;

namespace {

// Starts each request without waiting for it, so the overlay never blocks on sound. Without a
// service every call is silently dropped.
class ServiceVictoryAudio final : public VictoryAudio {
 public:
  explicit ServiceVictoryAudio(std::shared_ptr<AudioService> audio) : audio_(std::move(audio)) {}
  void playSfx(const QString& name, std::optional<double> volume) override {
    if (audio_) startUnawaited(audio_->playSfx(name, {.volume = volume}));
  }
  void playBgm(const QString& name, std::optional<double> volume) override {
    if (audio_) startUnawaited(audio_->playBgm(name, true, volume));
  }
  void stopBgm() override {
    if (audio_) startUnawaited(audio_->stopBgm());
  }

 private:
  std::shared_ptr<AudioService> audio_;
};

// A given seed makes the set of particles repeatable; without one it comes from the random device.
std::vector<kit::ConfettiParticle> makeConfetti(std::optional<std::uint32_t> seed) {
  static const QRgb kColors[] = {0xFF18FFFF, 0xFFFFC107, 0xFFFF5252, 0xFF69F0AE,
                                 0xFFE040FB, 0xFFFFAB40, 0xFFFFFFFF};
  std::mt19937 rng(seed ? *seed : std::random_device()());
  auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(rng);
  };
  std::vector<kit::ConfettiParticle> out;
  for (int i = 0; i < 100; ++i) {
    kit::ConfettiParticle p;
    p.origin = QPointF(uniform(0, 1), -0.2);
    p.velocity = QPointF(uniform(-0.25, 0.25), uniform(0.2, 1.0));
    // Both bounds are inclusive, so 0 to 6 covers the seven colours. A change in their number has
    // to be repeated here.
    p.color = QColor::fromRgba(kColors[std::uniform_int_distribution<int>(0, 6)(rng)]);
    p.size = uniform(4, 12);
    p.spin = uniform(-0.1, 0.1);
    out.push_back(p);
  }
  return out;
}

QString pixelFamily() {
  return QString::fromLatin1(Fonts::kPixelFamily);
}

class VictoryOverlayState final : public StateOf<VictoryOverlay> {
 public:
  // Decides once whether the battle was won; build and the buttons rely on that for the overlay's
  // whole life. The winner's label runs longer because its two words land one after the other.
  void initState() override {
    const auto& a = widget().args;
    won_ = a.game && victoryIsWon(*a.game);
    hasResult_ = a.game && a.game->result().has_value();
    confetti_ = std::make_unique<AnimationController>(context(), 8.0);
    label_ = std::make_unique<AnimationController>(context(), won_ ? 1.4 : 0.6);
    portrait_ = std::make_unique<AnimationController>(context(), 0.8);
    // Drives the flight's frames; the poses themselves follow the wall clock.
    flight_ = std::make_unique<AnimationController>(context(), 1.2);
    label_->forward();
    portrait_->forward();
    if (won_) {
      // Decoded now, not on the frame the reward cards first show ability frames.
      kit::AbilityAssetLoader::loadAbilitySheets();
      // The colours the overlay and its cards may draw text in are collected first and prepared in
      // one call.
      std::vector<QColor> tints{QColor(0xFFFFC107), QColor(0xFF18FFFF), QColor(0xFFFFAB40),
                                QColor(0xFF69F0AE)};
      for (const RewardOption& o : a.game->outcome().itemRewards) {
        tints.push_back(rewardCardColor(o));
        tints.push_back(rewardRarityColor(o.rarity));
        warmRewardCardArt(o);
      }
      kit::warmBitmapTextColours(tints);
      particles_ = makeConfetti(a.confettiSeed);
      confetti_->forward();
      // The cards are built and painted hidden, one every few frames once the portrait has
      // landed, so that the frames they fly in only move finished pictures.
      const int cards = std::min<int>(3, int(a.game->outcome().itemRewards.size()));
      // The cards appear at 1500, 1550 and 1600 ms, after the portrait's 800 ms and before the
      // first button at 2000 ms. The maximum keeps the count from falling if the timers should
      // fire out of order.
      for (int i = 0; i < cards; ++i)
        later(1500 + 50 * i, [i](VictoryOverlayState& s) {
          s.setState([&s, i] { s.cardsWarmed_ = std::max(s.cardsWarmed_, i + 1); });
        });
      if (a.audio) {
        a.audio->stopBgm();
        a.audio->playSfx(QStringLiteral("victory_fanfare.mp3"), 0.7);
        a.audio->playSfx(QStringLiteral("announcer_victory.mp3"), 0.8);
      }
      // The looping music waits until 3.5 s, which leaves the opening to the fanfare and the
      // announcer.
      later(3500, [](VictoryOverlayState& s) {
        if (s.widget().args.audio)
          s.widget().args.audio->playBgm(QStringLiteral("victory_loop.mp3"), 0.5);
      });
      later(2000, [](VictoryOverlayState& s) { s.setState([&s] { s.buttonsShown_ = true; }); });
    } else {
      if (a.audio) {
        a.audio->playSfx(QStringLiteral("announcer_defeat.mp3"), 0.8);
        a.audio->playBgm(QStringLiteral("defeat_theme.mp3"), std::nullopt);
      }
      // Without a result there is nothing to count: CONTINUE comes after 2 s.
      if (hasResult_)
        later(500, [](VictoryOverlayState& s) { s.startCounters(); });
      else
        later(2000, [](VictoryOverlayState& s) { s.setState([&s] { s.buttonsShown_ = true; }); });
    }
  }

  // timerIds_ collects the id of each timer later() has started and is not trimmed when one fires.
  void dispose() override {
    for (auto id : timerIds_) timers().cancel(id);
    confetti_->dispose();
    label_->dispose();
    portrait_->dispose();
    flight_->dispose();
  }

  WidgetPtr build(BuildContext& context) override {
    const QSizeF screen = WindowMetrics::of(context).size;
    // A loss takes its scale from the layout constraints instead of the window size.
    return won_ ? buildWon(screen) : buildLost();
  }

 private:
  WallTimers& timers() { return UiRoot::of(context()).timers(); }

  // Runs fn after `ms` while the overlay is still shown.
  void later(int ms, std::function<void(VictoryOverlayState&)> fn) {
    // A weak handle lets the state die while a timer is pending. The mounted check covers a state
    // that is still alive but already out of the tree, where setState would have no place.
    std::weak_ptr<State> weak = keepAlive();
    timerIds_.push_back(timers().start(milliseconds(ms), [weak, fn] {
      auto s = weak.lock();
      if (!s || !s->mounted()) return;
      fn(static_cast<VictoryOverlayState&>(*s));
    }));
  }

  std::int64_t gold() const { return widget().args.game->outcome().goldReward; }
  std::int64_t xp() const { return widget().args.game->outcome().xpReward; }

  void playSfx(const QString& name) {
    if (widget().args.audio) widget().args.audio->playSfx(name, std::nullopt);
  }

  // Each unit takes 25 ms and xp starts 100 ms after gold ends. With 40 gold and 20 xp, gold runs
  // for 1000 ms, xp from 1100 to 1600 ms, and the button is released at 1600. After a win the
  // button flag is already set by then, so that last step matters for a loss.
  void startCounters() {
    setState([this] { countersShown_ = true; });
    const std::int64_t g = gold(), x = xp();
    animateCounter(g, 25 * g, Counter::gold);
    later(int(25 * g + 100),
          [x](VictoryOverlayState& s) { s.animateCounter(x, 25 * x, Counter::xp); });
    later(int(25 * g + 25 * x + 100),
          [](VictoryOverlayState& s) { s.setState([&s] { s.buttonsShown_ = true; }); });
  }

  enum class Counter { gold, xp };
  // The sound comes on multiples of 5. Zero is one of them, so an empty reward is heard as well.
  void report(Counter c, std::int64_t v) {
    setState([&] { (c == Counter::gold ? goldValue_ : xpValue_) = v; });
    if (v % 5 == 0)
      playSfx(c == Counter::gold ? QStringLiteral("ui_count.mp3")
                                 : QStringLiteral("ui_xp_count.mp3"));
  }
  bool skipped(Counter c) const { return c == Counter::gold ? goldSkipped_ : xpSkipped_; }

  // A reward of 0 is shown at once and needs no ticks.
  void animateCounter(std::int64_t target, std::int64_t duration, Counter c) {
    if (target == 0) {
      report(c, 0);
      return;
    }
    const std::int64_t start = timers().nowMicros() / 1000;
    tick(target, duration, c, start);
  }
  // The value follows the elapsed time, not the number of ticks: with a target of 40 over 1000 ms,
  // a tick at 510 ms shows 20. The last report is the exact target, so rounding or a late tick
  // cannot leave the number short.
  void tick(std::int64_t target, std::int64_t duration, Counter c, std::int64_t start) {
    const std::int64_t elapsed = timers().nowMicros() / 1000 - start;
    // A counter that was skipped before it started ends here on its first tick.
    if (skipped(c) || elapsed >= duration) {
      report(c, target);
      return;
    }
    report(c, std::llround(double(target) * double(elapsed) / double(duration)));
    later(16, [=](VictoryOverlayState& s) { s.tick(target, duration, c, start); });
  }

  // The flag is set before the scene is changed, so a second press cannot swap the enemy again. It
  // also turns the button into OPEN.
  void onContinuePressed() {
    if (continuePressed_) return;
    setState([this] { continuePressed_ = true; });
    widget().args.game->swapEnemyWithChest();
  }

  // Opening starts two independent sequences: the counters, and after a short delay the cards. The
  // cards do not wait for the counters to finish.
  void onOpenPressed() {
    if (chestOpened_) return;
    setState([this] { chestOpened_ = true; });
    widget().args.game->openChest();
    playSfx(QStringLiteral("chest_open.mp3"));
    // The level-up sound plays even if the overlay is gone by then.
    std::shared_ptr<VictoryAudio> audio = widget().args.audio;
    // Goes to the timers directly and holds the audio itself, because dispose cancels whatever
    // later() has started.
    timers().start(milliseconds(200), [audio] {
      if (audio) audio->playSfx(QStringLiteral("ui_level_up.mp3"), std::nullopt);
    });
    startCounters();
    // Both timers give way to cardsSkipped_: by then skipCards has shown the cards and scheduled
    // the next page, which would otherwise open twice. The 1400 ms leave room for the longest
    // flight, 820 + 2 * 150 = 1120 ms.
    later(victoryCardDelayMs(gold(), xp()), [](VictoryOverlayState& s) {
      if (s.cardsSkipped_) return;
      s.showCards();
      s.later(1400, [](VictoryOverlayState& s2) {
        if (!s2.cardsSkipped_) s2.navigateToRewards();
      });
    });
  }

  void showCards() {
    setState([this] { cardsShown_ = true; });
    // Zero point of the poses; victoryCardPose gets the milliseconds since this moment. The
    // controller beside it does no more than ask for frames, and its 1.2 s outlast the last card's
    // landing.
    cardsStartMicros_ = timers().nowMicros();
    flight_->forward();
    playSfx(QStringLiteral("ui_popup_open.mp3"));
  }

  // Sets the final number at once, without waiting for the next tick. The pending tick then sees
  // the flag, reports the same number and stops.
  void skipGold() {
    if (goldSkipped_) return;
    setState([this] {
      goldSkipped_ = true;
      goldValue_ = gold();
    });
  }
  void skipXp() {
    if (xpSkipped_) return;
    setState([this] {
      xpSkipped_ = true;
      xpValue_ = xp();
    });
  }
  // A tap after the chest has opened finishes both counters, launches the cards if they are still
  // waiting and moves on after 200 ms. The flag is raised first, so the timers of the normal
  // course find it and do nothing.
  void skipCards() {
    if (cardsSkipped_ || !chestOpened_) return;
    cardsSkipped_ = true;
    skipGold();
    skipXp();
    if (!cardsShown_) showCards();
    later(200, [](VictoryOverlayState& s) { s.navigateToRewards(); });
  }

  // Without a reward page the overlay goes straight to the exit.
  void navigateToRewards() {
    const auto& a = widget().args;
    if (!a.rewardSelection) {
      if (a.onExit) a.onExit();
      return;
    }
    // Built once outside the route, so a rebuild of the route returns the same page widget.
    WidgetPtr page = a.rewardSelection(a.game->outcome());
    Navigator::of(context(), true)
        .push(PageRoute::make(
            {.builder = [page](BuildContext&) { return page; }, .opaque = false, .duration = 0.6}));
    game::BattleGame* game = a.game;
    // The new page is not opaque and takes 600 ms to come in, so the overlay stays beneath it and
    // is removed at 650 ms.
    later(650, [game](VictoryOverlayState&) {
      // A failure to remove the overlay is swallowed, since the reward page is already on the way.
      try {
        game->overlays().remove(QStringLiteral("victory"));
      } catch (...) {
      }
    });
  }

  void onLostContinue() {
    // Once: a second press would apply the battle's experience and gold twice.
    if (exitRun_) return;
    exitRun_ = true;
    if (widget().args.onExit) widget().args.onExit();
  }

  WidgetPtr counterRow(std::int64_t value, const QString& unit, QRgb color, double scale,
                       std::function<void()> onTap) {
    // The opaque behaviour lets taps between the glyphs count too.
    return GestureDetector::make(
        {.onTap = std::move(onTap),
         .behavior = HitTestBehavior::Opaque,
         .child = kit::BitmapText::make({.text = QStringLiteral("%1 %2").arg(value).arg(unit),
                                         .scale = scale,
                                         .color = QColor::fromRgba(color),
                                         .letterSpacing = -20})});
  }

  // The gap is taken as given: a caller that scales the text has to scale the gap itself.
  WidgetPtr counters(double s, double gapPx) {
    auto* self = this;
    return Column({.mainAxisSize = MainAxisSize::Min,
                   .spacing = gapPx,
                   .children = {counterRow(goldValue_, QStringLiteral("GOLD"), 0xFFFFC107, 0.4 * s,
                                           [self] { self->skipGold(); }),
                                counterRow(xpValue_, QStringLiteral("XP"), 0xFF18FFFF, 0.4 * s,
                                           [self] { self->skipXp(); })}});
  }

  WidgetPtr timeoutLine(double s) {
    return Text::make({.text = QStringLiteral("TIME OUT!"),
                       .style = {.fontFamily = pixelFamily(),
                                 .fontSize = 16 * s,
                                 .color = QColor(0xFFFFAB40),
                                 .shadows = std::vector<TextShadow>{{.color = QColor(Qt::black),
                                                                     .offset = {2 * s, 2 * s},
                                                                     .blurRadius = 4 * s}}}});
  }
  bool timedOut() const {
    const auto& r = widget().args.game->result();
    return r && r->isTimeout;
  }

  // Maps the part of v between a and b to 0..1: for 0.2 to 0.5, a v of 0.35 gives 0.5. Opacity
  // uses this plain value, while the scale takes the elastic curve and swings past full size
  // before it settles.
  WidgetPtr smashWord(const QString& word, double v, double a, double b) {
    const double p = std::clamp((v - a) / (b - a), 0.0, 1.0);
    if (p <= 0) return SizedBox::shrink();
    return Opacity::make(
        {.opacity = p,
         .child = Transform::scale(
             0.5 + 0.5 * Curves::elasticOut(p),
             kit::BitmapText::make(
                 {.text = word, .scale = 1, .color = QColor(0xFFFFC107), .letterSpacing = -5}))});
  }

  WidgetPtr wonLabel() {
    auto* self = this;
    // Rebuilds the label alone on each tick. Over 1.4 s, YOU comes in from 0.28 to 0.70 s and WIN!
    // from 0.84 to 1.26 s.
    return AnimatedBuilder(*label_, [self](BuildContext&) {
      const double v = self->label_->value();
      WidgetList col;
      if (self->timedOut()) {
        col.push_back(self->timeoutLine(1));
        col.push_back(SizedBox::make({.height = 8}));
      }
      col.push_back(Row({.mainAxisAlignment = MainAxisAlignment::Center,
                         .mainAxisSize = MainAxisSize::Min,
                         .spacing = 60,
                         .children = {self->smashWord(QStringLiteral("YOU"), v, 0.2, 0.5),
                                      self->smashWord(QStringLiteral("WIN!"), v, 0.6, 0.9)}}));
      return Column({.mainAxisSize = MainAxisSize::Min, .children = std::move(col)});
    });
  }

  WidgetPtr lostLabel(double s) {
    auto* self = this;
    return AnimatedBuilder(*label_, [self, s](BuildContext&) {
      // The elastic curve passes 1, so the opacity is clamped while the scale may overshoot. The
      // scale starts at 0.3 and settles at 0.6.
      const double v = Curves::elasticOut(self->label_->value());
      WidgetList col;
      if (self->timedOut()) {
        col.push_back(self->timeoutLine(s));
        col.push_back(SizedBox::make({.height = 8 * s}));
      }
      col.push_back(kit::BitmapText::make({.text = QStringLiteral("DEFEAT"),
                                           .scale = s,
                                           .color = QColor(0xFFFF5252),
                                           .letterSpacing = -5 * s}));
      return Opacity::make({.opacity = std::clamp(v, 0.0, 1.0),
                            .child = Transform::scale((0.5 * v + 0.5) * 0.6,
                                                      Column({.mainAxisSize = MainAxisSize::Min,
                                                              .children = std::move(col)}))});
    });
  }

  // The key is the label, so the change from CONTINUE to OPEN makes a new PopScale that pops in
  // afresh. Rebuilds with the same label keep the running one, or each counter tick would start
  // the effect again.
  WidgetPtr button(const QString& label, double w, double h, double font,
                   std::function<void()> onPressed) {
    return KeyedSubtree::make(Key(label),
                              PopInOnce(kit::LeagueButton::make({.label = label,
                                                                 .onPressed = std::move(onPressed),
                                                                 .width = w,
                                                                 .height = h,
                                                                 .fontSize = font})));
  }
  static WidgetPtr PopInOnce(WidgetPtr child) { return ImplicitAnimationFrom0(std::move(child)); }
  static WidgetPtr ImplicitAnimationFrom0(WidgetPtr child) {
    return PopScale::make(std::move(child));
  }

  // Scales its child in from 0 over 700 ms on the elastic curve, once per identity.
  class PopScale final : public StatefulWidget {
   public:
    explicit PopScale(WidgetPtr c) : child(std::move(c)) {}
    static WidgetPtr make(WidgetPtr c) { return std::make_shared<PopScale>(std::move(c)); }
    std::shared_ptr<State> createState() const override;
    WidgetPtr child;
  };
  class PopScaleState final : public StateOf<PopScale> {
   public:
    void initState() override {
      c_ = std::make_unique<AnimationController>(context(), 0.7);
      c_->forward();
    }
    void dispose() override { c_->dispose(); }
    WidgetPtr build(BuildContext&) override {
      auto* self = this;
      // The child is read from the current widget on each tick, so a rebuilt button shows through
      // while the scaling runs.
      return AnimatedBuilder(*c_, [self](BuildContext&) {
        return Transform::scale(Curves::elasticOut(self->c_->value()), self->widget().child);
      });
    }

   private:
    std::unique_ptr<AnimationController> c_;
  };

  // The flags are tested in the order of the sequence, so one button at most is on screen. After a
  // win it goes from nothing to CONTINUE, OPEN and nothing again.
  WidgetPtr actionButton(double s) {
    if (!buttonsShown_) return SizedBox::shrink();
    auto* self = this;
    if (!won_)
      return button(QStringLiteral("CONTINUE"), 220 * s, 80 * s, 18 * s,
                    [self] { self->onLostContinue(); });
    if (!continuePressed_)
      return button(QStringLiteral("CONTINUE"), 220, 80, 18, [self] { self->onContinuePressed(); });
    if (!chestOpened_)
      return button(QStringLiteral("OPEN"), 150, 80, 18, [self] { self->onOpenPressed(); });
    return SizedBox::shrink();
  }

  WidgetPtr winnerPortrait() {
    const auto& fighter = widget().args.game->p1Fighter();
    const Species species = fighter ? fighter->species : Species::bear;
    const QString path = QStringLiteral("assets/images/characters/%1/win.png")
                             .arg(QString::fromUtf8(nameOf(species)));
    // A missing picture leaves the place empty; the drop still runs.
    const QImage image = kit::KitImages::get(path);
    const auto config = visuals::getBattleAnimConfig(species, QStringLiteral("win"));
    auto* self = this;
    auto picture =
        image.isNull()
            ? SizedBox::shrink()
            : Transform::make({.transform = QTransform()
                                                .translate(config.offset.x(), config.offset.y())
                                                .scale(config.scale, config.scale),
                               .alignment = Alignment::bottomCenter(),
                               // Scaling the large picture on every frame cost more than the
                               // rest of the overlay; it stands still once it has dropped in.
                               .child = LayerCache::make(
                                   {.child = RawImage::make({.image = image,
                                                             .fit = BoxFit::Contain,
                                                             .alignment = Alignment::bottomCenter(),
                                                             .height = 900})})});
    // The picture is built outside the builder, so a tick of the drop changes no more than the
    // offset around it.
    return AnimatedBuilder(*portrait_, [self, picture](BuildContext&) {
      // Moves from 900 px below to 90 px below. The curve overshoots, so the portrait rises a
      // little above its resting place before it settles.
      const double drop = 900 + (90 - 900) * Curves::easeOutBack(self->portrait_->value());
      return Transform::translate(
          QPointF(0, drop),
          SizedBox::make(
              {.width = 900,
               .height = 900,
               .child = Align::make({.alignment = Alignment::bottomCenter(), .child = picture})}));
    });
  }

  // Builds the warmed cards, hidden or in flight. The screen size, the chest position and the
  // shown flag are captured by value, so buildWon has to call this again when the screen or the
  // flag changes.
  WidgetPtr flyingCards(QSizeF screen) {
    const auto& options = widget().args.game->outcome().itemRewards;
    const QPointF chest = widget().args.game->getChestRatio();
    const QSizeF card = rewardCardSize(screen.width());
    auto* self = this;
    WidgetList cards;
    for (int i = 0; i < std::min<int>(cardsWarmed_, int(options.size())); ++i) {
      // Painted once at its landing size (inside its hover and pulse) and drawn turned and
      // scaled from that picture: painting the card at each frame's scale was most of the frame.
      // The same widget on every rebuild of this layer keeps that picture.
      if (cardFaces_.size() <= std::size_t(i))
        cardFaces_.push_back(RewardCard::make({.option = options[std::size_t(i)],
                                               .showShadow = false,
                                               .showSelect = false,
                                               .snapshot = true}));
      WidgetPtr face = cardFaces_[std::size_t(i)];
      const bool shown = cardsShown_;
      cards.push_back(AnimatedBuilder(*flight_, [self, i, screen, chest, card, face,
                                                 shown](BuildContext&) {
        const double ms = double(self->timersNow() - self->cardsStartMicros_) / 1000.0;
        FlyingCardPose pose = victoryCardPose(i, ms, screen, chest);
        // A hidden card is posed at 820 + 150 * i ms, the end of its flight, where it stands
        // upright at full size.
        const bool visible = shown && pose.visible;
        // Hidden (before its flight) it keeps the shape it flies in, so nothing is built again.
        if (!visible) pose = victoryCardPose(i, 820 + 150 * i, screen, chest);
        // Filling the turned rounded shape on each frame cost more than drawing it as a picture.
        auto flash = IgnorePointer::make(SnapshotCache::make(
            {.child =
                 DecoratedBox::make({.decoration = {.color = QColor(Qt::white),
                                                    .borderRadius = BorderRadius::circular(16)}}),
             .overflow = 1,
             .opacity = pose.flashOpacity}));
        return Stack::make(
            {.children = {Positioned::make(
                 {.left = pose.topLeft.x(),
                  .top = pose.topLeft.y(),
                  .width = card.width(),
                  .height = card.height(),
                  .child = std::make_shared<RawVisibility>(
                      visible,
                      Transform::scale(pose.scale,
                                       Transform::rotate(pose.rotation,
                                                         Stack::make({.fit = StackFit::Expand,
                                                                      .children = {face, flash}}))),
                      true)})}});
      }));
    }
    return Stack::make({.fit = StackFit::Expand, .children = std::move(cards)});
  }
  std::int64_t timersNow() { return timers().nowMicros(); }

  // Layers are pushed from back to front, and the button goes last so that it lies above the tap
  // layer that skips the cards.
  WidgetPtr buildWon(QSizeF screen) {
    auto* self = this;
    WidgetList layers;
    // No cache: the confetti moves on every frame, so one would only add a full-screen copy.
    layers.push_back(Positioned::fill(AnimatedBuilder(*confetti_, [self](BuildContext&) {
      return CustomPaint::make({.painter = std::make_shared<kit::ConfettiPainter>(
                                    self->particles_, self->confetti_->value(), 8, 0.25)});
    })));
    // The usual mapping of a ratio to an alignment would be 2r - 1; this one stands 1.3 further
    // left. A ratio of 0.5 gives -1.3.
    const double r = widget().args.game->getWinnerXRatio();
    layers.push_back(Positioned::fill(
        Align::make({.alignment = Alignment(2 * r - 2.3, 1), .child = winnerPortrait()})));
    layers.push_back(
        Positioned::make({.left = 0, .top = 60, .right = 0, .child = Center(wonLabel())}));
    if (countersShown_)
      layers.push_back(Positioned::make(
          {.left = 0, .top = 0.35 * screen.height(), .right = 0, .child = Center(counters(1, 8))}));
    // The tap layer exists from the opening of the chest. It remains after a skip, when further
    // taps end at the guard in skipCards.
    if (cardsShown_ || (chestOpened_ && !cardsSkipped_))
      layers.push_back(
          Positioned::fill(GestureDetector::make({.onTap = [self] { self->skipCards(); },
                                                  .behavior = HitTestBehavior::Translucent,
                                                  .child = SizedBox::expand()})));
    if (cardsWarmed_ > 0 || cardsShown_) {
      // The counters rebuild the overlay on every tick while the cards fly: the same card widgets
      // let those rebuilds stop above the cards instead of rebuilding (and repainting) each one.
      // Keyed: the layers that come and go before it must not take its place.
      const std::pair<int, bool> cardsState{cardsWarmed_, cardsShown_};
      // These are the values flyingCards captures; with any of them stale, the kept layer would
      // show too few cards or keep them hidden.
      if (!cardsLayer_ || cardsScreen_ != screen || cardsLayerState_ != cardsState) {
        cardsLayer_ = Positioned::make({.left = 0,
                                        .top = 0,
                                        .right = 0,
                                        .bottom = 0,
                                        .child = flyingCards(screen),
                                        .key = Key(QStringLiteral("victory-cards"))});
        cardsScreen_ = screen;
        cardsLayerState_ = cardsState;
      }
      layers.push_back(cardsLayer_);
    }
    layers.push_back(Positioned::make(
        {.left = 0, .top = 0.6 * screen.height(), .right = 0, .child = Center(actionButton(1))}));
    return Stack::make({.fit = StackFit::Expand, .children = std::move(layers)});
  }

  WidgetPtr buildLost() {
    auto* self = this;
    return LayoutBuilder::make([self](BuildContext&, const BoxConstraints& c) {
      // Without a height limit the design height of 720 is assumed, which gives a scale of 1.
      const double s = victoryLostScale(c.hasBoundedHeight() ? c.maxHeight : 720);
      WidgetList col{Spacer(3), self->lostLabel(s), Spacer(1)};
      if (self->countersShown_) col.push_back(self->counters(s, 10 * s));
      col.push_back(Spacer(1));
      col.push_back(self->actionButton(s));
      col.push_back(Spacer(2));
      return Stack::make(
          {.fit = StackFit::Expand,
           .children = {ColoredBox(QColor(0, 0, 0, 128)), Column({.children = std::move(col)})}});
    });
  }

  bool won_ = false, hasResult_ = false;
  std::unique_ptr<AnimationController> confetti_, label_, portrait_, flight_;
  std::vector<kit::ConfettiParticle> particles_;
  std::int64_t goldValue_ = 0, xpValue_ = 0;
  bool continuePressed_ = false, chestOpened_ = false, countersShown_ = false, cardsShown_ = false,
       buttonsShown_ = false, goldSkipped_ = false, xpSkipped_ = false, cardsSkipped_ = false,
       exitRun_ = false;
  // Wall-clock time at which the cards took off; without meaning until cardsShown_ is set.
  std::int64_t cardsStartMicros_ = 0;
  int cardsWarmed_ = 0;
  // Indexed by card and kept for the overlay's life, so each card keeps its widget and its
  // finished picture when the layer is rebuilt.
  WidgetList cardFaces_;
  WidgetPtr cardsLayer_;
  QSizeF cardsScreen_;
  std::pair<int, bool> cardsLayerState_;
  std::vector<WallTimers::TimerId> timerIds_;
};

// Placed outside the class because PopScaleState is declared after PopScale.
std::shared_ptr<State> VictoryOverlayState::PopScale::createState() const {
  return std::make_shared<PopScaleState>();
}

}  // namespace

std::shared_ptr<VictoryAudio> victoryAudioOf(std::shared_ptr<AudioService> audio) {
  return std::make_shared<ServiceVictoryAudio>(std::move(audio));
}

// The scene is kept by address and must outlive the overlay.
WidgetPtr victoryOverlay(game::BattleGame& scene, std::shared_ptr<AudioService> audio,
                         std::function<void()> onExit,
                         std::function<WidgetPtr(const BattleOutcome&)> rewardSelection) {
  return VictoryOverlay::make({.game = &scene,
                               .audio = victoryAudioOf(std::move(audio)),
                               .onExit = std::move(onExit),
                               .rewardSelection = std::move(rewardSelection)});
}

// No result or no player fighter counts as not won. A timeout gets no special treatment: the
// winner's id decides.
bool victoryIsWon(const game::BattleGame& game) {
  const auto& r = game.result();
  return r && game.p1Fighter() && r->winnerId == game.p1Fighter()->id;
}

// 25 ms for each unit of reward on top of 400 ms, capped at 700. Nothing earned gives 400, and the
// cap is reached from a sum of 12 upwards.
int victoryCardDelayMs(std::int64_t gold, std::int64_t xp) {
  return int(std::min<std::int64_t>(700, 25 * (gold + xp) + 400));
}

// A height of 720 gives 1. At 200 the limit of 0.4 applies and at 1440 the limit of 1.5.
double victoryLostScale(double height) {
  return std::clamp(height / 720, 0.4, 1.5);
}

// Gives the pose of card i at ms after take-off, without any state. The index must be 0 to 2,
// since there are three resting places. The chest is given as fractions of the screen.
FlyingCardPose victoryCardPose(int i, double ms, QSizeF screen, QPointF chest) {
  const double W = screen.width(), H = screen.height();
  const QSizeF card = rewardCardSize(W);
  const double w = card.width(), h = card.height();
  const double total = 820 + 150 * i, hold = 150 * i;
  const double raw = std::clamp(ms / total, 0.0, 1.0);
  // Each card waits 150 ms longer than the one before and then flies for 820 ms. Card 1 has a
  // total of 970: t is 0 up to 150 ms and 1 at 970.
  const double t = Curve::interval(hold / total, 1.0, Curves::easeOutBack)(raw);
  FlyingCardPose pose;
  // Until its wait is over the card has the default pose, without the visible flag set below.
  if (t <= 0) return pose;
  static constexpr double kRest[] = {0.25, 0.5, 0.75};
  const double left = kRest[i] * W - w / 2, top = (H - h) / 2;
  const double startLeft = chest.x() * W - w / 2, startTop = chest.y() * H - h / 2;
  // The easing carries t beyond 1, which lets the position run past its goal and return. Turn,
  // scale and flash use the clamped value, so they end exactly at the landing pose.
  const double b = std::clamp(t, 0.0, 1.0);
  pose.visible = true;
  // A straight line from the chest to the resting place, raised by a sine arc. The lift is 0.28 of
  // the card's height at half way and 0 at both ends.
  pose.topLeft = QPointF(left + (startLeft - left) * (1 - t),
                         top + (startTop - top) * (1 - t) - std::sin(b * M_PI) * 0.28 * h);
  // One full turn that unwinds to 0, while the scale grows from 0.18 to 1.
  pose.rotation = (1 - b) * 2 * M_PI;
  pose.scale = 0.82 * b + 0.18;
  // The flash jumps to 0.45 just after 0.86 of the way and fades out by the landing: at 0.93 it is
  // 0.225.
  pose.flashOpacity = b > 0.86 ? 0.45 * std::clamp(1 - (b - 0.86) / 0.14, 0.0, 1.0) : 0.0;
  return pose;
}

std::shared_ptr<State> VictoryOverlay::createState() const {
  return std::make_shared<VictoryOverlayState>();
}

}  // namespace grivvet::app
