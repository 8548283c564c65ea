/*
 * Stages larger reactions around a fighter: fire on the floor, a flame flash, motes streaming to a
 * health bar and a burst of vines. The flash is put together from the charge effect, a fire vortex
 * and the floor fire. The flash and the stream return awaiters that run on fixed timers, so they
 * complete without asking whether the visuals have ended. The vines and motes carry their own fade
 * and removal, and one random generator is shared by the stream and the vine burst.
 */
#include "fx/impacts/fighter_reactions.h"

#include <QPainter>

#include <algorithm>
#include <memory>

#include "core/curves.h"
#include "engine/camera.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/paint_effects.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/ability_palette.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fire/fire_vortex.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/buff_reactions.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/status_zones.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

using fx::fxDelay;
using fx::FxScript;

namespace {

VisualRandom& reactionsRng() {
  static VisualRandom random;
  return random;
}

// Holds the Completion by shared pointer, because the function that made it returns long before
// the delay is over.
FxScript completeAfter(const Component* scene, double seconds, std::shared_ptr<Completion> done) {
  co_await fxDelay(scene, seconds);
  done->complete();
}

// An animated sprite that grows up out of the floor (bottom-up reveal and a tilt that settles)
// and stays when its animation ends.
class GrowingSpriteAnimation : public SpriteAnimationComponent, public GroundGrowth {
 public:
  // The bottom centre anchor puts the position at the root, so the sprite rises and tilts from the
  // floor.
  GrowingSpriteAnimation(SpriteAnimation animation, QPointF position, int priority, double size)
      : SpriteAnimationComponent(std::move(animation), position, QSizeF(size, size),
                                 Anchor::bottomCenter) {
    setPriority(priority);
  }
  void update(double dt) override {
    // The animation advances first, then the growth step works on the sprite with the same dt.
    SpriteAnimationComponent::update(dt);
    stepGrowth(*this, dt);
  }
  void render(QPainter& painter) override {
    // The normal drawing is passed in as a callback, so the reveal can wrap it and show just the
    // part grown so far.
    renderRevealed(painter, size(), [&] { SpriteAnimationComponent::render(painter); });
  }
};

}  // namespace

void spawnCasterFloorFire(Component* parent, PositionComponent* caster,
                          std::optional<ColorFilter> spriteTint,
                          const fx::AbilityPalette* palette) {
  if (!parent || !caster) return;
  const QPointF feet = caster->absolutePosition();
  const double w = caster->width();
  fx::SpawnFxOptions o;
  o.feet = feet;
  o.width = w;
  o.priorityRel = 2;
  o.spriteTint = spriteTint;
  if (palette) o.palette = *palette;
  fx::TimelinePlayer* player = fx::spawnFxTimeline(parent, "floor_fire_video_timeline", o);
  Game* game = parent->findGame();
  // The fire may already be burning at this point; without a game or a player there is merely no
  // depth zone to add.
  if (!player || !game) return;
  fx::ParticleDepthZone zone;
  // Feet and width are copied, so the zone stays where the caster stood. With feet at (500, 600)
  // and width 200 it spans x 301 to 699, and the y bound is 499.24.
  zone.bounds = [feet, w] {
    return fx::ParticleDepthZone::Bounds{feet.x() - 0.995 * w, feet.x() + 0.995 * w,
                                         feet.y() + 0.1 * w - 0.6038 * w};
  };
  zone.priority = [] { return 21; };
  // Alive while the player loads, then while it is mounted.
  Component::Ref<Component> ref(player);
  // Captures the Ref and not the player pointer, so the zone can still be asked after the player
  // has gone.
  zone.alive = [ref] {
    Component* p = ref.get();
    return p && !p->isRemoving() && !p->isRemoved();
  };
  zone.fighter = caster;
  fx::addParticleDepthZone(game, std::move(zone));
}

Completion::Awaiter spawnFlameFlash(Component& scene, PositionComponent* fighter) {
  auto done = std::make_shared<Completion>();
  if (fighter) {
    // The charge's own awaiter is dropped, so these 0.5 seconds and the timer at the end must be
    // kept equal by hand. Without a fighter just the timer runs.
    ChargeOptions charge;
    charge.seconds = 0.5;
    (void)spawnChargeFx(scene, fighter->absolutePosition(),
                        QColor::fromRgba(fx::abilityPalette("fire")->glow), QStringLiteral("fire"),
                        fighter, charge);
    if (auto* host = fx::fxHostOf(&scene)) fx::spawnFireVortex(*host, fighter);
    spawnCasterFloorFire(&scene, fighter);
  }
  completeAfter(&scene, 0.5, done);
  return done->wait();
}

// A point 160 in from the chosen side and 70 below the top. A view from 0 to 800 across with its
// top at 0 gives (160, 70) on the left and (640, 70) on the right.
QPointF hpBarStreamTarget(const QRectF& visible, bool toLeft) {
  return {toLeft ? visible.left() + 160 : visible.right() - 160, visible.top() + 70};
}

Completion::Awaiter spawnHpBarStream(Component* scene, PositionComponent* fighter, bool toLeft,
                                     const ThemePieces* pieces) {
  auto done = std::make_shared<Completion>();
  if (!scene || !fighter) {
    done->complete();
    return done->wait();
  }
  const QPointF from = fighter->position().value();
  // Straight up is the fallback when there is no host, the host is a sandbox or no game is found.
  QPointF target = from - QPointF(0, 400);
  auto* host = fx::fxHostOf(scene);
  if (Game* game = scene->findGame(); host && !host->sandbox() && game) {
    const Camera& camera = game->camera();
    // Both screen corners are turned into world points, so the target fits the camera at this
    // moment. It is not updated if the camera moves later.
    const QRectF visible(camera.screenToWorld(QPointF(0, 0)),
                         camera.screenToWorld(QPointF(camera.viewportSize().width(),
                                                      camera.viewportSize().height())));
    target = hpBarStreamTarget(visible, toLeft);
  }
  auto& r = reactionsRng();
  for (int i = 0; i < 8; ++i) {
    const QPointF start = from + QPointF(40 * r.nextDouble() - 20, -(40 + 60 * r.nextDouble()));
    PositionComponent* mote = nullptr;
    if (pieces) {
      auto sprite = pieces->sprite(start, fighter->width(), 1001, &r, 4);
      // A kit may give no sprite, and then this mote is left out while the others still fly.
      if (!sprite) continue;
      auto* s = scene->add(std::move(sprite));
      s->add(SequenceEffect::of(
          OpacityEffect::fadeOut(EffectTiming::linear(0.2).delay(0.05 * i + 0.45)),
          std::make_unique<RemoveEffect>()));
      mote = s;
    } else {
      QColor white(Qt::white);
      white.setAlphaF(0.9f);
      const double side = 3 + 3 * r.nextDouble();
      auto* sq =
          scene->addNew<RectangleComponent>(start, QSizeF(side, side), white, Anchor::center);
      sq->setPriority(1001);
      sq->add(SequenceEffect::of(
          OpacityEffect::fadeOut(EffectTiming::linear(0.2).delay(0.05 * i + 0.45)),
          std::make_unique<RemoveEffect>()));
      mote = sq;
    }
    // The flight takes 0.5 to 0.7 seconds and the fade ends 0.65 after the same delay, so the
    // slowest motes vanish just before they arrive.
    mote->add(MoveEffect::to(
        target + QPointF(60 * r.nextDouble() - 30, 0),
        EffectTiming::curved(0.5 + 0.2 * r.nextDouble(), Curves::easeIn).delay(0.05 * i)));
  }
  // The last mote fades from 0.8 to 1.0 seconds, so the caller goes on while it is still
  // disappearing.
  completeAfter(scene, 0.9, done);
  return done->wait();
}

void spawnVineBurst(Component& scene, PositionComponent* fighter) {
  if (!fighter) return;
  FloorBurstOptions floor;
  floor.host = fighter;
  spawnFloorBurst(scene, QStringLiteral("nature"), floor);
  auto& r = reactionsRng();
  // A missing or empty sheet costs only the vines; the floor burst and the embers still play.
  if (const auto sheet = fx::fxSheet(QStringLiteral("vine_lash_anim")); sheet && sheet->count()) {
    const QPointF at = fighter->position().value();
    for (int i = 0; i < 4; ++i) {
      const bool even = i % 2 == 0;
      const double size = 70 + 40 * r.nextDouble();
      // The vines stand at about -51, -17, 17 and 51, each shifted by up to 6. Even ones sit lower
      // and draw in front of the fighter, odd ones higher and behind.
      const QPointF p = at + QPointF((i - 1.5) * 34 + 12 * r.nextDouble() - 6, even ? 4 : -6);
      auto* vine =
          scene.addNew<GrowingSpriteAnimation>(sheet->animation(0, sheet->count(), 0.22, Loop::Yes),
                                               p, fighter->priority() + (even ? 1 : -1), size);
      // Staggers the sprouting: the fourth vine starts between 0.18 and 0.21 seconds.
      vine->sproutAt = 0.06 * i + 0.03 * r.nextDouble();
      vine->tilt = (r.nextBool() ? 1 : -1) * (0.25 + 0.15 * r.nextDouble());
      vine->paint().nearest = true;
      if (r.nextBool()) vine->setScale(QPointF(-1, 1));
      // The delay is the same for each vine, so despite the staggered start they fade together
      // from 1.4 seconds and are gone at 1.7.
      vine->add(SequenceEffect::of(OpacityEffect::fadeOut(EffectTiming::linear(0.3).delay(1.4)),
                                   std::make_unique<RemoveEffect>()));
    }
  }
  const auto& nature = fx::abilityPalette("nature");
  std::vector<QColor> colours;
  for (auto c : nature->burst()) colours.push_back(QColor::fromRgba(c));
  // The pieces are looked up by element and palette alone, with no ability id.
  scene.addNew<BuffEmberEmitter>(fighter, std::move(colours), fighter->priority() + 1, 1.2,
                                 themePiecesFor({std::nullopt, QStringLiteral("nature"), nature}));
}

}  // namespace grivvet::game
