/*
 * Spawns short-lived hit visuals into a scene. The stun effect adds three orbs, a body blink and a
 * floor burst, then hands back an awaiter that a detached delay completes, so a caller can wait or
 * go on. The elemental impact first decides between a procedural burst and a frame strip, then
 * adds the floor burst, and lastly throws kit pieces or plain squares when no procedural burst was
 * used. Once spawned, orbs and strips run from their own update() and remove themselves.
 */
#include "fx/impacts/ability_hits.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "engine/paint_effects.h"
#include "engine/sprite.h"
#include "engine/sprite_animation.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fx_sheet_registry.h"
#include "fx/glow_blink.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/impacts/impact_burst.h"

namespace grivvet::fx {

namespace {

// One of three orbs circling a stunned fighter's head. Host-layered orbs slip behind the head on
// the far side of their circle and behind the face above the chin line.
class SpiralOrb : public PositionComponent, public TransientFx {
 public:
  SpiralOrb(PositionComponent* fighter, double seconds, int priority, double phase, QColor color,
            bool hostLayered, const game::ThemePieces* pieces)
      : PositionComponent(QPointF(), QSizeF(8, 8), Anchor::center),
        fighter_(fighter),
        seconds_(seconds),
        priority_(priority),
        phase_(phase),
        color_(color),
        hostLayered_(hostLayered) {
    // The requested priority is only the starting layer; place() moves the orb between layers as
    // it circles.
    setPriority(priority);
    // A kit's spinning piece takes the place of the drawn orb.
    if (pieces && fighter)
      if (auto piece = pieces->sprite(QPointF(4, 4), fighter->width(), 0, nullptr, 2.5)) {
        // The orb goes undrawn only once a piece was really added, so a kit that yields no sprite
        // still leaves a visible circle.
        add(std::move(piece));
        drawsOrb_ = false;
      }
  }
  // The circle's centre is read once here, so the orbs stay where the fighter stood at mount. rel_
  // keeps the requested priority as an offset from the fighter's, which lets host-layered orbs
  // follow later changes of the fighter's layer.
  void onMount() override {
    if (auto* f = fighter_.get()) {
      origin_ = f->position().value();
      rel_ = priority_ - f->priority();
    }
    place();
  }
  void update(double dt) override {
    elapsed_ += dt;
    auto* f = fighter_.get();
    if (elapsed_ >= seconds_ || !f || !f->isMounted()) {
      removeFromParent();
      return;
    }
    place();
  }
  void render(QPainter& painter) override {
    if (!drawsOrb_) return;
    painter.save();
    painter.setPen(Qt::NoPen);
    QColor c = color_;
    c.setAlphaF(0.9f);
    painter.setBrush(c);
    painter.drawEllipse(QPointF(4, 4), 4, 4);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(4, 4), 1.8, 1.8);
    painter.restore();
  }

 private:
  // Both axes share one angle, 40 wide and 15 high, which gives a flattened circle seen at a
  // slant. The sine also serves as depth: below zero the orb is on the upper, far side. At t = 0
  // and phase 0, a fighter 200 high gets its orb 40 right of and 124 above the origin.
  void place() {
    auto* f = fighter_.get();
    if (!f) return;
    const double t = elapsed_;
    const double around = std::sin(4.5 * t + phase_);
    const QPointF at(
        origin_.x() + 40 * std::cos(4.5 * t + phase_),
        origin_.y() - (0.62 * f->height() + 8 * std::sin(2.4 * t + phase_)) + 15 * around);
    setPosition(at);
    int want = priority_;
    if (hostLayered_) {
      // The far side drops the orb by 8 layers, which puts it behind the fighter only while rel_
      // is under 8. With rel_ = 5 it lands 3 below the fighter.
      if (around < 0)
        want = f->priority() + rel_ - 8;
      else if (at.y() < game::stoneSkinChinY(f))
        want = f->priority() - 1;
      else
        want = f->priority() + rel_;
    } else if (around < 0) {
      want = priority_ - 8;
    }
    if (want != priority()) setPriority(want);
  }

  Component::Ref<PositionComponent> fighter_;
  double seconds_;
  int priority_;
  double phase_;
  QColor color_;
  bool hostLayered_;
  bool drawsOrb_ = true;
  double elapsed_ = 0;
  QPointF origin_;
  int rel_ = 0;
};

// The completion is passed by value so that the coroutine's frame keeps a share of it through the
// delay, after spawnStunFx has returned and even when the caller drops the awaiter.
FxScript completeAfter(const Component* scene, double seconds, std::shared_ptr<Completion> done) {
  co_await fxDelay(scene, seconds);
  done->complete();
}

}  // namespace

// A null fighter skips the visuals, yet the delay still runs and completes, so a waiting script
// keeps its timing. A null palette falls back to "physical".
Completion::Awaiter spawnStunFx(Component& scene, PositionComponent* fighter, int priority,
                                const QString& abilityId, const PaletteRef& palette,
                                double seconds) {
  auto done = std::make_shared<Completion>();
  const AbilityPalette& p = palette ? *palette : *abilityPalette("physical");
  const QString element = QString::fromStdString(p.name);
  const QColor glow = QColor::fromRgba(p.glow);
  if (fighter) {
    if (auto* f = dynamic_cast<game::FighterComponent*>(fighter); f && f->bodySprite())
      addGlowBlink(f->bodySprite(), glow, int(std::ceil(seconds / 0.3)));
    // Fire and poison abilities keep their orbs in front of the head.
    const bool hostLayered = !abilityId.isEmpty() && !game::isFrozenFxAbility(abilityId);
    // An empty ability id is passed as no id, which leaves the element and palette to find the
    // kit.
    const game::ThemePieces* kit = game::themePiecesFor(
        {abilityId.isEmpty() ? std::nullopt : std::optional(abilityId), element, palette});
    // The phases 0, 2π/3 and 4π/3 keep the three orbs a third of a turn apart, since they share
    // one angular speed.
    for (int i = 0; i < 3; ++i)
      scene.addNew<SpiralOrb>(fighter, seconds, priority, i * 2 * std::numbers::pi / 3, glow,
                              hostLayered, kit);
    game::FloorBurstOptions floor;
    floor.host = fighter;
    floor.seconds = seconds;
    floor.abilityId = abilityId;
    game::spawnFloorBurst(scene, element, floor);
  }
  completeAfter(&scene, seconds, done);
  return done->wait();
}

namespace {

// An element strip that fades out over its last 40 % and removes itself at its end.
class ElementImpactStrip : public SpriteAnimationComponent, public TransientFx {
 public:
  ElementImpactStrip(SpriteAnimation animation, QPointF position, double size)
      : SpriteAnimationComponent(std::move(animation), position, QSizeF(size, size),
                                 Anchor::center) {
    removeOnFinish = true;
  }
  // Opacity stays untouched for the first 60 % of the strip: 14 frames at 12 a second last about
  // 1.17 s, so the fade starts at 0.7 s. The check on total keeps an empty animation from dividing
  // by zero.
  void update(double dt) override {
    SpriteAnimationComponent::update(dt);
    age_ += dt;
    const double total = animation().totalDuration();
    const double fadeFrom = total * 0.6;
    if (total > 0 && age_ > fadeFrom)
      paint().opacity =
          1 - Curves::easeIn(std::clamp((age_ - fadeFrom) / (total - fadeFrom), 0.0, 1.0));
  }

 private:
  double age_ = 0;
};

}  // namespace

PositionComponent* spawnElementImpactStrip(Component& scene, const QString& strip, QPointF point,
                                           int priority, double size) {
  const auto sheet = fxSheet(strip);
  if (!sheet) return nullptr;
  int frames = sheet->columns();
  QPointF shift(0, 0);
  if (strip == QLatin1String("impact_nature")) {
    // The shift is a fraction of the drawn size and is subtracted from the point. At size 390 this
    // one moves the strip about 3 units left and 21 up.
    frames = 14;
    shift = QPointF(0.0076, 0.0545);
  } else if (strip == QLatin1String("impact_aether")) {
    frames = 12;
    shift = QPointF(0.0543, 0.02);
  } else {
    return nullptr;  // only the two element strips
  }
  // A sheet with fewer cells than the fixed frame count plays what it has instead of asking for
  // cells past its end.
  frames = std::min(frames, sheet->count());
  if (frames <= 0) return nullptr;
  auto* c = scene.addNew<ElementImpactStrip>(sheet->animation(0, frames, 1.0 / 12, Loop::No),
                                             point - shift * size, size);
  c->setPriority(priority);
  return c;
}

// The floor burst is spawned on both paths, while the kit pieces and squares belong to the
// non-procedural path. A strip that could not be spawned leaves `strip` false, which raises the
// number of pieces or squares to fill the gap.
void spawnElementalImpact(Component& scene, const BattleAction& action, QPointF point,
                          PositionComponent* target, int floorPriority, int impactPriority,
                          QPointF outward) {
  const QString element = QString::fromStdString(ability::elementFor(action));
  const bool procedural = game::impactKindFor(element).has_value();
  bool strip = false;
  if (procedural) {
    game::spawnProceduralImpact(scene, element, point, impactPriority, {.outward = outward});
  } else {
    const QString name = game::elementImpactStripNameFor(action);
    strip = !name.isEmpty() && fxSheet(name) &&
            spawnElementImpactStrip(scene, name, point, impactPriority);
  }
  game::FloorBurstOptions floor;
  floor.host = target;
  floor.feet = point + QPointF(0, 40);
  floor.width = 120;
  floor.priority = floorPriority;
  floor.abilityId = QString::fromStdString(action.id);
  game::spawnFloorBurst(scene, game::floorElementFor(action), floor);
  if (procedural) return;
  if (const game::ThemePieces* kit = game::themePiecesForAction(action)) {
    game::ThemeBurst values;
    values.hostPriority = impactPriority - 3;
    // A purely vertical direction counts as rightwards.
    values.dir = outward.x() >= 0 ? 1 : -1;
    kit->burst(scene, point, strip ? 5 : 8, target ? target->width() : 0, values);
    return;
  }
  // Without a kit the palette's squares burst from the point.
  const auto palette = ability::paletteFor(action);
  static VisualRandom random;
  const int n = strip ? 12 : 20;
  for (int i = 0; i < n; ++i) {
    // The first square is the larger core-coloured one; the rest alternate glow on odd and spark
    // on even indices.
    const std::uint32_t argb = i == 0 ? palette->core : (i % 2 ? palette->glow : palette->spark);
    const double side = (i == 0 ? 5 : 2.5) + random.nextDouble() * 3;
    auto* sq = scene.addNew<RectangleComponent>(point, QSizeF(side, side), QColor::fromRgba(argb),
                                                Anchor::center);
    sq->setPriority(impactPriority);
    // Each square gets its own direction, a flight of 0.35 to 0.5 s and a distance of 40 to 100
    // units.
    const double a = random.nextDouble() * 2 * std::numbers::pi;
    const double w = random.nextDouble() * 0.15 + 0.35;
    const double v = random.nextDouble() * 60 + 40;
    sq->add(MoveEffect::by({v * std::cos(a), v * std::sin(a)},
                           EffectTiming::curved(w, Curves::easeOut)));
    // The delays are fractions of the same flight time, so smoke colour (0.3 + 0.7), fade (0.5 +
    // 0.5) and movement all end together at w, when the square is removed.
    sq->add(std::make_unique<ColorEffect>(QColor::fromRgba(palette->smoke), 1.0,
                                          EffectTiming::linear(0.7 * w).delay(0.3 * w), true));
    auto fade = OpacityEffect::fadeOut(EffectTiming::linear(0.5 * w).delay(0.5 * w));
    // The callback holds a Ref instead of the pointer, so a square that went away earlier is
    // simply skipped.
    Component::Ref<Component> ref(sq);
    fade->onComplete = [ref] {
      if (auto* c = ref.get()) c->removeFromParent();
    };
    sq->add(std::move(fade));
  }
}

}  // namespace grivvet::fx
