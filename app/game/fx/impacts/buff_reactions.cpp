/*
 * Plays short reactions on a fighter: charge particles rising from its feet, a debuff flash with a
 * falling icon, an attack rise text and dash streaks. The sparks, squares, streaks and icon are
 * scene components that fade and remove themselves, so callers keep no handle to them. The charge
 * and the streaks also hand back an awaiter: the charge completes on a plain timer whatever its
 * particles do, the streaks when their loop ends. Scripts that run on after the call hold the
 * fighter through a Ref and look it up again after a wait.
 */
#include "fx/impacts/buff_reactions.h"

#include <memory>

#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/completion.h"
#include "engine/effect.h"
#include "engine/image_cache.h"
#include "engine/paint_effects.h"
#include "engine/sprite.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fx_host.h"
#include "fx/impacts/fx_delay.h"
#include "fx/particle_flight.h"
#include "fx/poison/poison_bubble_swarm.h"

namespace grivvet::game {

using fx::fxDelay;
using fx::FxScript;

namespace {

VisualRandom& buffRng() {
  static VisualRandom random;
  return random;
}

// The callback captures a Ref and tests it, so an effect that finishes after its owner has gone
// does nothing. Put it on the effect that finishes last, because the owner goes with it.
template <class E>
std::unique_ptr<E> removingOwner(std::unique_ptr<E> effect, Component* owner) {
  Component::Ref<Component> ref(owner);
  effect->onComplete = [ref] {
    if (auto* c = ref.get()) c->removeFromParent();
  };
  return effect;
}

// Takes the shared pointer by value, so the coroutine keeps the Completion alive after the
// spawning function has returned.
FxScript completeBuffAfter(const Component* scene, double seconds,
                           std::shared_ptr<Completion> done) {
  co_await fxDelay(scene, seconds);
  done->complete();
}

// Fades its parent spark in, then out, and removes it.
class SparkLife : public Component {
 public:
  SparkLife(double delay, double seconds) : delay_(delay), seconds_(seconds) {}
  void update(double dt) override {
    age_ += dt;
    auto* spark = dynamic_cast<fx::FireSparkComponent*>(parent());
    if (!spark) return;
    const double t = age_ - delay_;
    const double in = std::clamp(t / 0.05, 0.0, 1.0);
    // With delay 0 and seconds 0.5 the spark is fully in at 0.05, starts to fade at 0.075 and is
    // removed at 0.225.
    const double outStart = 0.15 * seconds_;
    const double out = std::clamp((t - outStart) / (0.3 * seconds_), 0.0, 1.0);
    spark->opacity = t < 0 ? 0 : in * (1 - out);
    if (t >= outStart + 0.3 * seconds_) spark->removeFromParent();
  }

 private:
  double delay_, seconds_;
  double age_ = 0;
};

FxScript streakScript(Component& scene, Component::Ref<PositionComponent> fighter,
                      double duringSeconds, std::shared_ptr<Completion> done) {
  auto& r = buffRng();
  const QColor glow = QColor::fromRgba(fx::abilityPalette("physical")->glow);
  for (int i = 0; i < 6; ++i) {
    // The wait comes before the streak, so with 0.5 seconds the first appears at about 0.083 and
    // the sixth at 0.5.
    co_await fxDelay(&scene, duringSeconds / 6);
    auto* f = fighter.get();
    // Leaves the loop instead of returning, so that done is still completed and a waiting caller
    // goes on. A null fighter ends here too, after one step.
    if (!f || !f->isMounted()) break;
    QColor c = r.nextBool() ? QColor(Qt::white) : glow;
    c.setAlphaF(0.75f);
    auto* streak = scene.addNew<RectangleComponent>(
        f->position().value() + QPointF(20 * r.nextDouble() - 10, -(30 + 70 * r.nextDouble())),
        QSizeF(34 + 22 * r.nextDouble(), 2.6), c, Anchor::center);
    streak->setAngle(0.5 * r.nextDouble() - 0.25);
    streak->setPriority(f->priority() + 1);
    // A streak lives 0.8 seconds, so the last ones are still on screen when the awaiter completes.
    streak->add(
        removingOwner(OpacityEffect::fadeOut(EffectTiming::linear(0.35).delay(0.45)), streak));
  }
  done->complete();
}

// Eight kit pieces thrown over the first 55 % of the charge.
FxScript kitBursts(Component& scene, Component::Ref<PositionComponent> fighter,
                   const ThemePieces& kit, QPointF centre, double seconds) {
  auto& r = buffRng();
  double waited = 0;
  for (int i = 0; i < 8; ++i) {
    // The delay counts from the start of the charge, so only the part not yet waited is slept.
    // With 0.5 seconds the bursts are about 0.034 apart, and the first comes without a wait.
    const double at = chargeParticleDelay(i, 8, seconds);
    if (at > waited) co_await fxDelay(&scene, at - waited);
    waited = at;
    auto* f = fighter.get();
    // A plain return is enough here, since the charge's completion runs on its own timer.
    if (!f || !f->isMounted()) co_return;
    ThemeBurst values;
    values.hostPriority = f->priority();
    values.spreadX = 0.25;
    values.spreadY = 0;
    kit.burst(scene, centre - QPointF(0, 20 * r.nextDouble()), 1, f->width(), values);
  }
}

}  // namespace

// Spreads the starts evenly over the first 55 % of the time: index 11 of 22 with 0.5 seconds gives
// 0.1375. A count of zero or less gives 0 instead of a division by zero.
double chargeParticleDelay(int index, int count, double seconds) {
  return count > 0 ? index * 0.55 * seconds / count : 0;
}

Completion::Awaiter spawnChargeFx(Component& scene, QPointF feet, QColor colour,
                                  const QString& element, PositionComponent* fighter,
                                  const ChargeOptions& options) {
  auto done = std::make_shared<Completion>();
  const double seconds = options.seconds;
  // Without a fighter nothing is drawn, but the awaiter still completes after the full time.
  if (fighter) {
    FloorBurstOptions floor;
    floor.host = fighter;
    floor.feet = feet;
    floor.abilityId = options.abilityId;
    spawnFloorBurst(scene, element, floor);
    // The local point 10 above the bottom middle of the fighter's box, mapped into its parent's
    // space.
    const QPointF centre = fighter->toParent(QPointF(fighter->width() / 2, fighter->height() - 10));
    const ThemePieces* kit = themePiecesFor(
        {options.abilityId.isEmpty() ? std::nullopt : std::optional(options.abilityId), element,
         nullptr});
    // Tested before the kit, so poison gets its bubbles even when theme pieces were found.
    if (element == QLatin1String("poison")) {
      static const fx::BubbleSwarmShape kChargeBubbles{18,  0,    0, 0.35, 0.7,  0.45, 0.8, 0.03,
                                                       1.2, 0.03, 5, 11,   0.25, 0.3,  0.25};
      fx::spawnPoisonBubbleSwarm(scene, centre, fighter->priority() + 1, kChargeBubbles,
                                 fighter->width());
    } else if (kit) {
      kitBursts(scene, fighter, *kit, centre, seconds);
    } else {
      auto& r = buffRng();
      for (int i = 0; i < 22; ++i) {
        QColor c = colour;
        // The empty test also keeps nextInt from being called with 0. About three particles in ten
        // take an accent colour.
        if (!options.accentColors.empty() && r.nextDouble() < 0.3)
          c = options.accentColors[std::size_t(r.nextInt(int(options.accentColors.size())))];
        const double s = 2.5 + 3.5 * r.nextDouble();
        const QPointF at = centre + QPointF(70 * r.nextDouble() - 35, -20 * r.nextDouble());
        const double d = chargeParticleDelay(i, 22, seconds);
        const QPointF by(16 * r.nextDouble() - 8, -(50 + 70 * r.nextDouble()));
        PositionComponent* particle = nullptr;
        if (element == QLatin1String("fire")) {
          auto* spark = scene.addNew<fx::FireSparkComponent>(c, at, fighter->priority() + 1, r, s,
                                                             fighter->width());
          // Hidden until SparkLife reaches the particle's delay, otherwise it would show at its
          // start point too early.
          spark->opacity = 0;
          spark->add(std::make_unique<SparkLife>(d, seconds));
          particle = spark;
        } else {
          auto* sq = scene.addNew<RectangleComponent>(at, QSizeF(s, s), c, Anchor::center);
          sq->setPriority(fighter->priority() + 1);
          sq->paint().opacity = 0;
          sq->add(OpacityEffect::to(1, EffectTiming::linear(0.05).delay(d)));
          // Same timing as SparkLife, built from effects: the fade out begins 0.15 of the time
          // after the particle's delay and ends at 0.45, taking the square with it.
          sq->add(removingOwner(
              OpacityEffect::to(0, EffectTiming::linear(0.3 * seconds).delay(d + 0.15 * seconds)),
              sq));
          particle = sq;
        }
        // The drift ends together with the fade. The last particle starts at 0.525 of the time and
        // ends at 0.975, just before the charge completes.
        particle->add(
            MoveEffect::by(by, EffectTiming::curved(0.45 * seconds, Curves::easeOut).delay(d)));
      }
    }
  }
  completeBuffAfter(&scene, seconds, done);
  return done->wait();
}

void spawnDefenseDebuffFx(Component& scene, PositionComponent* fighter, QColor color) {
  if (!fighter) return;
  // The flash needs a FighterComponent with a body sprite; the icon below appears for other
  // components as well.
  if (auto* f = dynamic_cast<FighterComponent*>(fighter); f && f->bodySprite())
    f->bodySprite()->add(
        std::make_unique<ColorEffect>(color, 0.6, EffectTiming::linear(0.16).alternating()));
  const QPointF at = fighter->position().value() - QPointF(0, 95);
  const QImage sheet = ImageCache::shared().loadNow(QStringLiteral("ui/stats_icons.png"));
  if (sheet.isNull()) return;
  // The sheet is read as four columns, and the icon is the fourth one, a square cell in the top
  // row.
  const double cell = sheet.width() / 4.0;
  auto* icon = scene.addNew<SpriteComponent>(Sprite(sheet, QRectF(3 * cell, 0, cell, cell)), at,
                                             QSizeF(26, 26), Anchor::center);
  icon->setPriority(1000);
  icon->add(MoveEffect::by({3, 0}, EffectTiming::linear(0.05).alternating(4)));
  icon->add(RotateEffect::by(0.9, EffectTiming::curved(0.55, Curves::easeIn).delay(0.25)));
  // Falls and turns from 0.25 to 0.8 seconds, while the fade runs from 0.5 to 0.85 and so removes
  // the icon only after it has landed.
  icon->add(MoveEffect::by({6, 70}, EffectTiming::curved(0.55, Curves::easeIn).delay(0.25)));
  icon->add(removingOwner(OpacityEffect::fadeOut(EffectTiming::linear(0.35).delay(0.5)), icon));
}

void spawnStatRiseFx(Component& scene, PositionComponent* fighter) {
  // A null fighter or one of another type fails the cast, and nothing is shown.
  if (auto* f = dynamic_cast<FighterComponent*>(fighter))
    if (auto* host = fx::fxHostOf(&scene))
      host->showCharacterText(f, BattleTextLanguage::stat(StatKind::attack, 12));
}

Completion::Awaiter spawnAirStreaks(Component& scene, PositionComponent* fighter,
                                    double duringSeconds) {
  auto done = std::make_shared<Completion>();
  streakScript(scene, fighter, duringSeconds, done);
  return done->wait();
}

}  // namespace grivvet::game
