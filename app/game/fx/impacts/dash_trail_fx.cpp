/*
 * Draws what a fast fighter leaves behind, as flames and sparks or as coloured squares or kit
 * pieces, and the blast of a fire strike. Both trails start a coroutine that splits the time into
 * equal steps, waits, looks the fighter up again and places new pieces where it now stands.
 * Leaving the loop early still completes the awaiter, so a caller is not left waiting when the
 * fighter goes. The foot flame is moved by a separate scene component, which must be told the same
 * duration as the trail. The strike has no awaiter and does its work within the call.
 */
#include "fx/impacts/dash_trail_fx.h"

#include <algorithm>
#include <memory>
#include <numbers>

#include "core/curves.h"
#include "engine/effect.h"
#include "engine/paint_effects.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/ability_palette.h"
#include "fx/character/theme_pieces.h"
#include "fx/fighter_steps.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/fireball_detonation.h"
#include "fx/impacts/fx_delay.h"
#include "fx/particle_flight.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

using fx::fxDelay;
using fx::FxScript;

namespace {

VisualRandom& trailRng() {
  static VisualRandom random;
  return random;
}

// Moves a timeline's floor anchor with the fighter's feet for the dash, then leaves it where the
// dash ended.
class FollowFloorPoint : public Component, public TransientFx {
 public:
  FollowFloorPoint(fx::TimelinePlayer* player, PositionComponent* fighter, double seconds)
      : player_(player), fighter_(fighter), seconds_(seconds) {}
  void update(double dt) override {
    elapsed_ += dt;
    // Player and fighter are looked up through their Refs on each update, since either can go
    // during the dash.
    auto* player = player_.get();
    auto* f = fighter_.get();
    auto* anchor = player ? dynamic_cast<PositionComponent*>(player->parent()) : nullptr;
    // One failed condition ends the following for good. When the time runs out the anchor keeps
    // its last position, so the flame burns on where the dash stopped.
    if (elapsed_ > seconds_ || !fx::isPresent(f) || !anchor || !player->isMounted()) {
      removeFromParent();
      return;
    }
    anchor->setPosition(f->absolutePosition());
  }

 private:
  Component::Ref<fx::TimelinePlayer> player_;
  Component::Ref<PositionComponent> fighter_;
  double seconds_;
  double elapsed_ = 0;
};

// Shrinks its spark to nothing over the seconds and removes it.
class SparkShrink : public Component {
 public:
  SparkShrink(double side, double seconds) : side_(side), seconds_(seconds) {}
  void update(double dt) override {
    age_ += dt;
    auto* spark = dynamic_cast<PositionComponent*>(parent());
    if (!spark) return;
    // A spark of side 6 with 0.18 seconds measures 3 at 0.09. The max keeps the size from going
    // negative when the last frame overshoots.
    const double s = side_ * std::max(0.0, 1 - age_ / seconds_);
    spark->setSize(QSizeF(s, s));
    if (age_ >= seconds_) spark->removeFromParent();
  }

 private:
  double side_, seconds_;
  double age_ = 0;
};

// The sign of d is the dash direction, and a negative value mirrors the timeline.
fx::SpawnFxOptions firePlacement(QPointF feet, double width, double d) {
  fx::SpawnFxOptions o;
  o.feet = feet;
  o.width = width;
  o.mirrored = d < 0;
  o.palette = *fx::abilityPalette("fire");
  return o;
}

void trailSparks(Component& scene, PositionComponent* f, QPointF p, double d) {
  auto& r = trailRng();
  const auto& fire = *fx::abilityPalette("fire");
  // The glow tone is listed twice, so it is picked two times in three.
  const std::uint32_t tones[] = {fire.glow, fire.glow, fire.smoke};
  for (int k = 0; k < 3; ++k) {
    // Gives sides from 4.4 up to 11.
    const double s = (r.nextDouble() * 3 + 2) * 2.2;
    const QPointF at = p + QPointF(r.nextDouble() * 20 - 10, -(r.nextDouble() * 60 + 20));
    const QColor colour = QColor::fromRgba(tones[r.nextInt(3)]);
    auto* spark = scene.addNew<fx::FireSparkComponent>(colour, at, f->priority() + 1, r, s,
                                                       f->width(), fx::fireSparkShadeGains(r));
    // Multiplying by the negated direction sends the spark back against the dash, 20 to 60 across
    // and 10 to 40 up.
    const QPointF by(-(r.nextDouble() * 40 + 20) * d, -(r.nextDouble() * 30 + 10));
    spark->add(MoveEffect::by(by, EffectTiming::curved(0.18, Curves::easeOut)));
    // Uses the same 0.18 seconds as the drift, so the spark reaches size zero as it stops.
    spark->add(std::make_unique<SparkShrink>(s, 0.18));
  }
}

FxScript fireTrailSteps(Component& scene, Component::Ref<PositionComponent> fighter,
                        double duringSeconds, QString sfxAbilityId,
                        std::shared_ptr<Completion> done) {
  auto& r = trailRng();
  // Read before the first wait, so that the first step already has a position to compare with.
  double previousX = fighter ? fighter->x() : 0;
  for (int i = 0; i < 10; ++i) {
    co_await fxDelay(&scene, duringSeconds / 10);
    auto* f = fighter.get();
    if (!fx::isPresent(f)) break;
    const QPointF p = f->position().value();
    // The direction comes from the movement since the last step, so it turns with the fighter. No
    // movement counts as rightward.
    const double d = p.x() - previousX >= 0 ? 1 : -1;
    previousX = p.x();
    const double w = f->width();
    // Extra foot flames at three of the ten steps, placed once and not moved afterwards. They take
    // the absolute position, while the other pieces use the position within the parent.
    if (i == 2 || i == 5 || i == 8) {
      fx::SpawnFxOptions foot;
      foot.feet = f->absolutePosition();
      foot.width = w;
      fx::spawnFxTimeline(&scene, "dash_foot_flame_timeline", foot);
    }
    fx::spawnFxTimeline(&scene, "dash_fire_spark_trail_timeline", firePlacement(p, w, d));
    // With the default 0.4 seconds the sounds fall at 0.08, 0.24 and 0.36. An empty ability id
    // keeps the trail silent.
    if ((i == 1 || i == 5 || i == 8) && !sfxAbilityId.isEmpty())
      if (auto* host = fx::fxHostOf(&scene))
        host->playAbilitySlotSfx(sfxAbilityId, QStringLiteral("trail"),
                                 QStringLiteral("hit_light.mp3"), 0.2);
    trailSparks(scene, f, p, d);
    const int trails = r.nextDouble() < 0.4 ? 2 : 1;
    for (int k = 0; k < trails; ++k) {
      // Placed 18 to 40 ahead of the fighter in the dash direction, not behind it.
      const QPointF at(p.x() + (r.nextDouble() * 22 + 18) * d, p.y());
      fx::spawnFxTimeline(&scene, "dash_fire_trail_timeline",
                          firePlacement(at, r.nextDouble() * 70 + 80, d));
    }
  }
  done->complete();
}

// The colours are taken by value and live in the coroutine. The kit is a plain pointer, so it must
// stay valid until the last step.
FxScript sparkleSteps(Component& scene, Component::Ref<PositionComponent> fighter,
                      std::vector<QColor> colors, double seconds, const ThemePieces* kit,
                      std::shared_ptr<Completion> done) {
  auto& r = trailRng();
  for (int i = 0; i < 8; ++i) {
    co_await fxDelay(&scene, seconds / 8);
    auto* f = fighter.get();
    if (!fx::isPresent(f)) break;
    const QPointF p = f->position().value();
    // A kit replaces the coloured squares altogether, and the colours are then ignored.
    if (kit) {
      ThemeBurst values;
      values.dir = 1;
      values.speed = 1;
      values.spreadX = 0.05;
      values.spreadY = 0;
      values.hostPriority = f->priority();
      kit->burst(scene, p - QPointF(0, r.nextDouble() * 70 + 15), 1, f->width(), values);
      continue;
    }
    // Skips the drawing but not the step, so the awaiter still takes the full time with no
    // colours.
    if (colors.empty()) continue;
    for (int k = 0; k < 4; ++k) {
      const double side = r.nextDouble() * 3.5 + 2;
      const QPointF at = p + QPointF(r.nextDouble() * 26 - 13, -(r.nextDouble() * 70 + 15));
      QColor c = colors[std::size_t(r.nextInt(int(colors.size())))];
      c.setAlphaF(0.9f);
      auto* sq = scene.addNew<RectangleComponent>(at, QSizeF(side, side), c, Anchor::center);
      sq->setAngle(r.nextDouble() * std::numbers::pi);
      sq->setPriority(f->priority() + 1);
      sq->add(MoveEffect::by({r.nextDouble() * 40 - 20, r.nextDouble() * 30 - 15},
                             EffectTiming::curved(0.35, Curves::easeOut)));
      // Run in sequence, so the removal waits for the fade, which lasts as long as the drift.
      sq->add(SequenceEffect::of(OpacityEffect::fadeOut(EffectTiming::linear(0.35)),
                                 std::make_unique<RemoveEffect>()));
    }
  }
  done->complete();
}

// A point 45 % of the height above the target's absolute position: 90 up for a height of 200.
QPointF chestOf(PositionComponent* target) {
  return target->absolutePosition() - QPointF(0, 0.45 * target->height());
}

}  // namespace

Completion::Awaiter spawnFireTrail(Component& scene, PositionComponent* fighter,
                                   double duringSeconds, const QString& sfxAbilityId) {
  auto done = std::make_shared<Completion>();
  // Completes before handing out the awaiter, so no step has to pass when there is no fighter to
  // follow.
  if (!fx::isPresent(fighter)) {
    done->complete();
    return done->wait();
  }
  fx::SpawnFxOptions foot;
  foot.feet = fighter->absolutePosition();
  foot.width = fighter->width();
  // The flame outlasts the dash: 0.4 seconds of dash give 1.483. A negative duration counts as
  // zero.
  foot.seconds = 1.083 + std::max(0.0, duringSeconds);
  foot.worldLocked = false;
  // The follower is added only when a timeline was really spawned.
  if (auto* player = fx::spawnFxTimeline(&scene, "dash_foot_flame_timeline", foot))
    scene.addNew<FollowFloorPoint>(player, fighter, duringSeconds);
  fireTrailSteps(scene, fighter, duringSeconds, sfxAbilityId, done);
  return done->wait();
}

Completion::Awaiter spawnSparkleTrail(Component& scene, PositionComponent* fighter,
                                      std::vector<std::uint32_t> colors, double seconds,
                                      const ThemePieces* kit) {
  auto done = std::make_shared<Completion>();
  std::vector<QColor> qcolors;
  for (auto c : colors) qcolors.push_back(QColor::fromRgba(c));
  sparkleSteps(scene, fighter, std::move(qcolors), seconds, kit, done);
  return done->wait();
}

void spawnFirepawHit(Component& scene, PositionComponent* caster, PositionComponent* target,
                     PositionComponent* fistFireball) {
  if (!target) return;
  auto* host = fx::fxHostOf(&scene);
  if (fx::isPresent(fistFireball)) {
    const QPointF point = chestOf(target);
    // A fist fireball started this frame may not be mounted yet.
    for (const auto* list : {&scene.children(), &scene.pendingChildren()})
      for (const auto& c : *list)
        if (auto* ball = dynamic_cast<ProceduralFireball*>(c.get());
            ball && ball->carrier() == fistFireball)
          ball->detonateAt(point);
    // Removed after the search, which still compares carriers with this pointer.
    fistFireball->removeFromParent();
  } else {
    // Without a caster the blast takes its width from the target.
    detonateFireballAt(scene, target, caster ? caster->width() : target->width());
  }
  // The shake and the explosion follow on both paths, whether a carried ball went off or a new
  // blast was made.
  if (host) host->shakeCamera(3);
  fx::SpawnFxOptions blast;
  blast.host = target;
  blast.width = target->width();
  fx::spawnFxTimeline(&scene, "fire_explosion_timeline", blast);
}

}  // namespace grivvet::game
