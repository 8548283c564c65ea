#pragma once
// The fire effects on a battle stage, one after another: a burning bed's flame pair over its root
// shadow under the left fighter, a fire vortex and a fire aura on the
// right fighter and a poison aura on the left, the wrath sigil jump on the left, a flame beam that
// grows, holds and retracts, a fireball flying from fighter to fighter and bursting, a magma urn
// thrown at the right fighter pouring a lava pool with its fronts, a charge orb detonated in place,
// a pixel beam with fire spark sprites, the phoenix rite armed and risen on the left, and an
// overgrowth flame ring under the right fighter with a leaf swarm flying over. Shared by
// the "fx_fire" scene and the asset coverage test, which play it on a scene without a battle log.

#include <memory>

#include "fx/ability_palette.h"
#include "fx/character/character_fx.h"
#include "fx/fire/fire_vortex.h"
#include "fx/fire/lava_pool.h"
#include "fx/fire/magma_urn_fx.h"
#include "fx/fire/overgrowth_flame_ring.h"
#include "fx/fire/phoenix_rite_fx.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/fire/procedural_flame_beam.h"
#include "fx/fire/wrath_sigil_fx.h"
#include "fx/nature/nature_motes.h"
#include "fx/particle_flight.h"
#include "fx/pixel_beam.h"
#include "tools/timed_show.h"

namespace grivvet::game::showcase {

class FireShowcase : public TimedShow {
 public:
  explicit FireShowcase(BattleGame& game) : TimedShow(game) { loadMagmaUrnArt(); }
  // Seconds the whole show takes.
  static constexpr double kLength = 12.5;

 private:
  void play(FighterComponent* a, FighterComponent* b, ShowCue at) override {
    const QPointF aMid = a->position().value() - QPointF(0, 0.5 * a->height());
    const QPointF bMid = b->position().value() - QPointF(0, 0.5 * b->height());
    if (at(0.2)) {
      b->holdEdgeGlow(*fx::abilityPalette("fire"), 7);
      a->holdEdgeGlow(*fx::abilityPalette("poison"), 7);
    }
    if (at(0.25)) fx::spawnFireVortex(game_, b);
    if (at(1.0))
      if (auto wrath = BattleAction::getById("wrath_sigil")) {
        BattleGame* g = &game_;
        playWrathSigilJump(
            game_, a, *wrath,
            [g](const QString& cue) {
              g->playAbilitySlotSfx(QStringLiteral("wrath_sigil"), cue,
                                    QStringLiteral("cast_buff.mp3"), 0.25);
            },
            {}, 3.0);
      }
    if (at(0.3)) {
      beam_ = game_.addNew<ProceduralFlameBeam>(FireRecolor{}, std::nullopt, a->width());
      beam_->setPriority(a->priority() + 8);
    }
    if (auto* beam = beam_.get()) {
      // Grows over 0.3 s, holds, then shrinks from 2.4 s: the tip runs back to the mouth.
      const double t = t_ - 0.3;
      beam->clipTime = t;
      beam->dir = 1;
      beam->originX = a->x() + a->width() * 0.42;
      beam->originY = a->y() - a->height() * 0.52;
      beam->endX = game_.viewSize().width() + 200;
      const double full = a->height() * 0.42;
      beam->thickness = t < 0.3   ? full * t / 0.3
                        : t < 2.4 ? full
                                  : full * std::max(0.0, 1 - (t - 2.4) / 0.6);
      if (t >= 3.0) {
        beam->removeFromParent();
        beam_ = nullptr;
      }
    }
    if (at(3.3)) {
      carrier_ = game_.addNew<PositionComponent>(aMid, QSizeF());
      auto ball = std::make_unique<ProceduralFireball>(carrier_.get(), aMid, bMid, a->width());
      game_.add(std::move(ball));
      flightStart_ = t_;
    }
    if (auto* c = carrier_.get()) {
      const double k = std::min(1.0, (t_ - flightStart_) / 0.4);
      c->setPosition(aMid + (bMid - aMid) * k);
      if (k >= 1 && t_ - flightStart_ > 0.5) {
        c->removeFromParent();
        carrier_ = nullptr;
      }
    }
    if (at(4.6)) {
      orbCarrier_ = game_.addNew<PositionComponent>(aMid - QPointF(0, 0.6 * a->height()), QSizeF());
      ProceduralFireball::Options o;
      o.charge = true;
      o.chargeGrowByTime = true;
      o.chargeScale = 1.8;
      o.gatherBoost = 2.2;
      o.growSeconds = 0.63;
      const QPointF p = orbCarrier_->position().value();
      orb_ =
          game_.add(std::make_unique<ProceduralFireball>(orbCarrier_.get(), p, p, a->width(), o));
    }
    if (at(5.6))
      if (auto* orb = orb_.get()) {
        orb->detonateAt(orbCarrier_ ? orbCarrier_->position().value() : aMid);
        if (auto* c = orbCarrier_.get()) c->removeFromParent();
      }
    if (at(2.7)) {
      // The urn from the left fighter: its pool under the right fighter, cooled by both
      // fighters' shadows, lasts until the show ends.
      auto* self = this;
      BattleGame* g = &game_;
      spawnMagmaUrn(
          game_, a,
          [g](const QString& cue) {
            g->playAbilitySlotSfx(QStringLiteral("molotov"), cue, QStringLiteral("cast_area.mp3"),
                                  0.25);
          },
          {a, b}, QPointF(0.3 * a->width(), -0.55 * a->height()), {},
          [self](LavaPool& pool) { self->pool_ = &pool; }, b,
          [self] { return self->t_ < kLength - 0.9; });
    }
    if (at(5.0))
      if (auto* pool = pool_.get()) pool->pulse();
    if (at(7.6)) playPhoenixArming(game_, a, {}, *fx::abilityPalette("fire"));
    if (at(8.2)) {
      endPhoenixArmingSigil(a);
      BattleGame* g = &game_;
      playPhoenixRite(
          game_, a,
          [g](const QString& cue) {
            g->playAbilitySlotSfx(QStringLiteral("phoenix_rite"), cue,
                                  QStringLiteral("cast_buff.mp3"), 0.4);
          },
          *fx::abilityPalette("fire"), 2.4);
    }
    if (at(6.0)) {
      pixel_ = game_.add(std::make_unique<fx::PixelBeamComponent>(
          std::vector<std::uint32_t>{0xAAEE7622u, 0xDDF5BC4Fu, 0xFFFCEDA1u},
          std::vector<std::string>{"fireSparkSprites"}));
      pixel_->setPriority(b->priority() + 8);
    }
    if (auto* p = pixel_.get()) {
      p->time = t_ - 6.0;
      p->direction = -1;
      p->originX = b->x() - b->width() * 0.28;
      p->impactX = a->x() + a->width() * 0.15;
      p->centerY = b->y() - b->height() * 0.52;
      p->viewWidth = game_.viewSize().width();
      p->thickness = b->height() * 0.42;
      p->sparkCount = 24;
      p->hostWidth = b->width();
      if (t_ >= 7.4) {
        p->removeFromParent();
        pixel_ = nullptr;
      }
    }
    // A burning bed's flame pair over its root shadow under the left fighter.
    if (at(0.5)) bed_ = game_.add(std::make_unique<BurnFloorFlames>(a, a->width()));
    if (at(2.6))
      if (auto* bed = bed_.get()) bed->extinguish();
    // The preload may not have reached the leaf sheet yet; it loads once per process.
    if (at(0.05)) loadNatureMoteSheet(game_);
    if (at(8.6)) {
      Component::Ref<FighterComponent> ra(a), rb(b);
      auto fighters = [ra, rb] {
        std::vector<PositionComponent*> both;
        for (auto* f : {ra.get(), rb.get()})
          if (f) both.push_back(f);
        return both;
      };
      const auto& layers = game_.backdropLayers();
      ring_ = game_.add(std::make_unique<OvergrowthFlameRing>(
          QPointF(b->x() + b->footOffsetX(), b->floorY()), fighters,
          layers.size() >= 2 ? layers[1] : nullptr, b->width()));
      swarm_ = spawnOvergrowthLeafSwarm(game_, b, fighters);
    }
    if (at(10.2))
      if (auto* swarm = swarm_.get())
        swarm->goTo(a->floorPoint(), {20 * a->width() / 256, 150 * a->width() / 256},
                    100 * a->width() / 256);
    if (at(11.4))
      if (auto* swarm = swarm_.get()) swarm->fadeOut();
    if (at(11.8))
      if (auto* ring = ring_.get()) ring->fadeOut();
  }

  double flightStart_ = 0;
  Component::Ref<ProceduralFlameBeam> beam_;
  Component::Ref<PositionComponent> carrier_;
  Component::Ref<PositionComponent> orbCarrier_;
  Component::Ref<ProceduralFireball> orb_;
  Component::Ref<fx::PixelBeamComponent> pixel_;
  Component::Ref<LavaPool> pool_;
  Component::Ref<BurnFloorFlames> bed_;
  Component::Ref<OvergrowthFlameRing> ring_;
  Component::Ref<fx::ParticleSwarm> swarm_;
};

}  // namespace grivvet::game::showcase
