/*
 * Spawns short-lived visuals on a scene and reports their end through a shared Completion. The
 * splash and bolt functions add components that move, fade and remove themselves, while a separate
 * FxScript waits a fixed time and completes the awaiter the caller holds. Since that timer does
 * not watch the components, its length has to cover the longest effect it stands for. The puff
 * returns a bool instead, and the remaining functions only compute a size, strip name, colour or
 * height.
 */
#include "fx/impacts/hit_reactions.h"

#include <QPainter>

#include <cmath>
#include <memory>
#include <numbers>

#include "core/curves.h"
#include "engine/game.h"
#include "engine/paint_effects.h"
#include "engine/sprite.h"
#include "engine/sprite_animation.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/glow_blink.h"
#include "fx/impacts/fx_delay.h"

namespace grivvet::game {

using fx::fxDelay;
using fx::FxScript;

namespace {

VisualRandom& reactionRng() {
  static VisualRandom random;
  return random;
}

// A filled circle in its paint colour, anchored at its centre.
class FxCircle : public PositionComponent, public HasPaint, public TransientFx {
 public:
  FxCircle(QPointF centre, double radius, QColor color)
      : PositionComponent(centre, QSizeF(2 * radius, 2 * radius), Anchor::center) {
    paint_.color = color;
  }
  Paint& paint() override { return paint_; }
  void render(QPainter& painter) override {
    painter.save();
    painter.setOpacity(painter.opacity() * paint_.clampedOpacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint_.color);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawEllipse(QRectF(QPointF(0, 0), size()));
    painter.restore();
  }

 private:
  Paint paint_;
};

// Removes the component once the effect ends.
template <class E>
std::unique_ptr<E> thenRemove(std::unique_ptr<E> effect, Component* target) {
  // The callback holds a Ref and checks it, since the target may already be gone when the effect
  // ends.
  Component::Ref<Component> ref(target);
  effect->onComplete = [ref] {
    if (auto* c = ref.get()) c->removeFromParent();
  };
  return effect;
}

FxScript completeReactionAfter(const Component* scene, double seconds,
                               std::shared_ptr<Completion> done) {
  // The coroutine keeps its own copy of done, so the Completion outlives the function that started
  // it; if this frame is ended with the scene, done is never completed.
  co_await fxDelay(scene, seconds);
  done->complete();
}

QColor pick(const std::vector<QColor>& colors) {
  if (colors.empty()) return Qt::white;
  return colors[std::size_t(reactionRng().nextInt(int(colors.size())))];
}

}  // namespace

double fitSplashSize(double wanted, double room) {
  // 1.09 is the splash's final 1.15 scale less the 0.06 it is set back behind the hit point. A
  // wanted 200 with 150 of room gives 142 / 1.09, about 130; a room under 8 gives 0.
  const double r = (room - 8) / 1.09;
  if (wanted <= r) return wanted;
  return std::clamp(r, 0.0, wanted);
}

Completion::Awaiter spawnWhiteSplash(Component& parent, QPointF position, int priority,
                                     double direction, const WhiteSplashOptions& options) {
  auto done = std::make_shared<Completion>();
  const double s = direction >= 0 ? 1 : -1;
  if (auto sheet = fx::fxSheet(QStringLiteral("white_splash_anime"))) {
    const double f = sheet->sprite(0).sourceSize().height();
    const int frame = std::clamp(options.frameIndex, 0, 3);
    // Frames are squares as wide as the sheet's frame is high, with 6% trimmed from each side: for
    // frame 2 at a height of 100 the cut is 88 square, starting at 206, 6.
    const Sprite sprite(sheet->image(), QRectF(frame * f + 0.06 * f, 0.06 * f, 0.88 * f, 0.88 * f));
    const Game* game = parent.findGame();
    const double viewWidth = game ? game->size().width() : 0;
    const double room = s > 0 ? viewWidth - position.x() : position.x();
    const double m = fitSplashSize(200 * options.scale, room);
    auto* c = parent.addNew<SpriteComponent>(sprite, position - QPointF(0.06 * m * s, 0),
                                             QSizeF(m, m), Anchor::centerLeft);
    c->setPriority(priority);
    for (const QColor& col : options.colors)
      if (col.rgb() != QColor(Qt::white).rgb()) {
        c->paint().colorFilter = ColorFilter::mode(col, BlendMode::Modulate);
        break;
      }
    // Pops from 0.55 to full size by 0.06 s, swells from 0.16 to 0.24 s and is faded out and
    // removed by 0.25 s, inside the 0.3 s the completion waits.
    c->setScale(QPointF(0.55 * s, 0.55));
    c->add(ScaleEffect::to({s, 1}, EffectTiming::curved(0.06, Curves::easeOutCubic)));
    c->add(ScaleEffect::to({1.15 * s, 1.15}, EffectTiming::linear(0.08).delay(0.16)));
    c->add(thenRemove(OpacityEffect::fadeOut(EffectTiming::linear(0.07).delay(0.18)), c));
    completeReactionAfter(&parent, 0.3, done);
    return done->wait();
  }
  auto& r = reactionRng();
  const int streaks = int(std::lround(12 * options.scale));
  for (int i = 0; i < streaks; ++i) {
    const double a = 1.1 * r.nextDouble() - 0.55;
    const QPointF dir(std::cos(a) * direction, std::sin(a));
    const double v = (140 + 220 * r.nextDouble()) * options.scale;
    const double h = (3 + 6 * r.nextDouble()) * options.scale;
    const double w = (1.5 + r.nextDouble()) * h;
    auto* rect = parent.addNew<RectangleComponent>(
        position + QPointF(6 * direction, 0), QSizeF(w, h), pick(options.colors), Anchor::center);
    rect->setPriority(priority);
    // With direction -1 the flight angle is pi - a; a rectangle looks the same after half a turn,
    // so -a lines it up with its path.
    rect->setAngle(a * direction);
    const double t = 0.22 + 0.16 * r.nextDouble();
    rect->add(MoveEffect::by(dir * v * t, EffectTiming::curved(t, Curves::easeOutCubic)));
    rect->add(thenRemove(OpacityEffect::fadeOut(EffectTiming::curved(t, Curves::easeIn)), rect));
  }
  for (int i = 0; i < 5; ++i) {
    auto* drop = parent.addNew<FxCircle>(position, 2 + 3 * r.nextDouble(), pick(options.colors));
    drop->setPriority(priority);
    const double k = 30 + 60 * r.nextDouble();
    const double w = (40 + 90 * r.nextDouble()) * direction;
    // y grows downward, so the drop rises k and then falls 1.4k, ending 0.4k below its start after
    // 0.36 s. Its fade ends at 0.38 s, which the 0.4 s completion covers together with the longest
    // streak, also under 0.38 s.
    drop->add(SequenceEffect::of(
        MoveEffect::by({0.6 * w, -k}, EffectTiming::curved(0.16, Curves::easeOut)),
        MoveEffect::by({0.4 * w, 1.4 * k}, EffectTiming::curved(0.2, Curves::easeIn))));
    drop->add(thenRemove(OpacityEffect::fadeOut(EffectTiming::linear(0.34).delay(0.04)), drop));
  }
  completeReactionAfter(&parent, 0.4, done);
  return done->wait();
}

namespace {

// A bolt flying in a straight line; onArrive runs once at the end, then it is removed.
class LaserBolt : public RectangleComponent, public TransientFx {
 public:
  LaserBolt(QPointF from, QPointF to, double seconds, std::function<void()> onArrive)
      : RectangleComponent(from, QSizeF(18, 3), QColor::fromRgba(fx::abilityPalette("tech")->glow),
                           Anchor::center),
        from_(from),
        to_(to),
        seconds_(seconds),
        onArrive_(std::move(onArrive)) {
    setPriority(999);
    setAngle(std::atan2(to.y() - from.y(), to.x() - from.x()));
  }
  void update(double dt) override {
    age_ += dt;
    const double p = std::clamp(age_ / seconds_, 0.0, 1.0);
    setPosition(from_ + (to_ - from_) * p);
    // The callback is moved out before it runs, so it cannot fire again if update is called once
    // more before the removal takes effect.
    if (p >= 1 && onArrive_) {
      auto arrive = std::move(onArrive_);
      onArrive_ = nullptr;
      arrive();
      removeFromParent();
    }
  }
  void render(QPainter& painter) override {
    RectangleComponent::render(painter);
    const QColor core = QColor::fromRgba(fx::abilityPalette("tech")->core);
    painter.fillRect(QRectF(4, 0.8, 10, 1.4), core);
  }

 private:
  QPointF from_, to_;
  double seconds_;
  double age_ = 0;
  std::function<void()> onArrive_;
};

FxScript boltScript(Component& scene, QPointF start, std::function<void(int, QPointF)> onHit,
                    Component::Ref<PositionComponent> target, int count,
                    std::shared_ptr<Completion> done) {
  auto& r = reactionRng();
  // The target is looked up anew for each bolt because it may go during a wait; without it no bolt
  // is fired, but the rhythm is kept. The 0.14 s wait also follows the last bolt, so three bolts
  // complete after 0.42 + 0.3 = 0.72 s, later than the last arrival at 0.68 s at most.
  for (int b = 0; b < count; ++b) {
    if (auto* t = target.get()) {
      const QPointF end =
          t->position().value() + QPointF(16 * r.nextDouble() - 8, -(55 + 30 * r.nextDouble()));
      // Flight runs at 1400 units a second: 280 takes 0.2 s, while distances under 112 are held to
      // 0.08 s and those over 560 to 0.4 s.
      const double seconds =
          std::clamp(std::hypot(end.x() - start.x(), end.y() - start.y()) / 1400, 0.08, 0.4);
      Component* host = &scene;
      scene.addNew<LaserBolt>(start, end, seconds, [host, onHit, b, end] {
        onHit(b, end);
        auto* flash =
            host->addNew<FxCircle>(end, 6, QColor::fromRgba(fx::abilityPalette("tech")->spark));
        flash->paint().opacity = 0.8;
        flash->setPriority(999);
        flash->add(ScaleEffect::to({1.8, 1.8}, EffectTiming::curved(0.12, Curves::easeOut)));
        flash->add(thenRemove(OpacityEffect::fadeOut(EffectTiming::linear(0.15)), flash));
      });
    }
    co_await fxDelay(&scene, 0.14);
  }
  co_await fxDelay(&scene, 0.3);
  done->complete();
}

}  // namespace

Completion::Awaiter spawnLaserBolts(Component& scene, QPointF start,
                                    std::function<void(int, QPointF)> onHit,
                                    PositionComponent* target, int count) {
  auto done = std::make_shared<Completion>();
  boltScript(scene, start, std::move(onHit), target, count, done);
  return done->wait();
}

bool spawnNaturePuff(Component& scene, PositionComponent* fighter, int priority) {
  auto sheet = fx::fxSheet(QStringLiteral("nature_puff"));
  if (!sheet || !fighter) return false;
  const int frames = std::min(8, sheet->count());
  if (frames <= 0) return false;
  auto* puff = scene.addNew<SpriteAnimationComponent>(
      sheet->animation(0, frames, 1.0 / 12, Loop::No), fx::raisedOn(fighter, 0.58),
      QSizeF(282, 282), Anchor::center);
  puff->removeOnFinish = true;
  puff->setPriority(priority);
  return true;
}

QString elementImpactStripNameFor(const BattleAction& action) {
  const std::string element = fx::ability::elementFor(action);
  if (element == "nature") return QStringLiteral("impact_nature");
  if (element == "aether" || element == "shadow") return QStringLiteral("impact_aether");
  return {};
}

QColor chargeColorFor(const BattleAction& action) {
  return QColor::fromRgba(fx::ability::paletteFor(action)->glow);
}

QColor fullValue(const QColor& color) {
  // Qt reports hue -1 for greys, which is raised to 0; their saturation is 0, so greys and black
  // come out white. A colour such as 100, 50, 0 becomes about 255, 128, 0.
  QColor out = QColor::fromHsvF(std::max(0.0f, color.hsvHueF()), color.hsvSaturationF(), 1.0f,
                                color.alphaF());
  return out;
}

double stoneSkinChinY(PositionComponent* fighter) {
  if (!fighter) return 0;
  // The position is the feet, so the top is its y less the height. With feet at 500, height 200,
  // width 256 and no chest anchor the result is 300 + 70 + 4 = 374.
  const QPointF feet = fighter->position().value();
  double chestFraction = 0.35;
  if (auto* f = fx::asFxFighter(fighter))
    if (auto chest = f->fxAnchorFraction(QStringLiteral("chest"))) chestFraction = chest->y();
  return feet.y() - fighter->height() + chestFraction * fighter->height() +
         4.0 / 256 * fighter->width();
}

}  // namespace grivvet::game
