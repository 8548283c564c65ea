#pragma once
// The earth, aether, tech and shadow effects on a battle stage, one operation after another:
// floor bursts of every element, dirt, punch dirt and a shell crack; the aether talon charge,
// dash and hit rune, a mark, a pod burst and an energy transfer; the shadow charge, hit, screech
// and backdrop tint, self casts, dash, bolt and veil pillar; the rune helix and the prism lance;
// tech glyphs, the missile bit's cast, flight and hit, a drone forming, the tech waves and a mine
// detonation with a glyph trail; a lightning bolt; spiral smoke and a sniper shot (reticle,
// rifle and camera travel). Shared by the "fx_earth_aether" scene and
// the asset coverage test (a scene without a battle log).

#include <memory>

#include "engine/image_cache.h"
#include "fx/aether/aether_rune_helix.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/dirt_particles.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/earth/punch_launch_fx.h"
#include "fx/earth/shell_crack_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/shadow/shadow_fx.h"
#include "fx/shadow/spiral_smoke.h"
#include "fx/shadow/veil_pillar.h"
#include "fx/tech/lightning_fx.h"
#include "fx/tech/sniper_camera.h"
#include "fx/tech/sniper_reticle.h"
#include "fx/tech/sniper_rifle.h"
#include "fx/tech/tech_missile_bit_fx.h"
#include "fx/tech/tech_strike_fx.h"
#include "tools/timed_show.h"

namespace grivvet::game::showcase {

class EarthShowcase : public TimedShow {
 public:
  explicit EarthShowcase(BattleGame& game) : TimedShow(game) {}
  static constexpr double kLength = 21.5;

 private:
  void play(FighterComponent* a, FighterComponent* b, ShowCue at) override {
    const QPointF mid((a->x() + b->x()) / 2, a->y());
    // The preload may not have reached the dirt and vine steps yet; each loads once per process.
    if (at(0.05)) {
      loadDirtParticles(game_);
      loadVineLashArt(game_);
      fx::loadSpiralSmokeArt(game_);
      loadThemeMoteSheets(ImageCache::shared());
    }
    if (at(0.2)) {
      const char* elements[] = {"physical", "fire", "electric", "nature", "tech", "aether"};
      for (int i = 0; i < 6; ++i) {
        FloorBurstOptions o;
        o.feet = QPointF(a->x() + (b->x() - a->x()) * (i + 0.5) / 6, a->y());
        o.width = a->width() * 0.8;
        spawnFloorBurst(game_, elements[i], o);
      }
    }
    if (at(1.2)) {
      FloorBurstOptions o;
      o.host = a;
      o.abilityId = QStringLiteral("stone_skin");
      spawnFloorBurst(game_, QStringLiteral("physical"), o);
      spawnDirtBurst(game_, mid - QPointF(0, a->height() * 0.4), 16, a->priority() + 1, {},
                     a->width(), 1.7, {.floorY = a->y()});
      spawnPunchDirt(game_, b, punchFistPoint(b), -1);
      fx::spawnShellCrack(game_, b, true);
    }
    if (at(2.2)) fx::spawnAetherTalonCharge(game_, a);
    if (at(3.0)) fx::spawnAetherTalonDashMotes(game_, a, 0.4);
    if (at(3.5)) fx::spawnAetherTalonHitRune(game_, a, b);
    if (at(4.2)) {
      fx::spawnAetherMark(game_, b, "durian", 3, 0.45);
      fx::spawnAetherEnergyTransfer(game_, QStringLiteral("oil_bond"), 6, b, a);
    }
    if (at(5.2)) fx::playAetherPodBurst(game_, b, a, 5);
    if (at(6.4)) fx::spawnShadowCharge(game_, b, fx::shadowKitFor("void_waker"));
    if (at(7.0)) fx::spawnShadowHit(game_, b, a, fx::shadowKitFor("void_waker"));
    if (at(7.8)) fx::spawnShadowScreech(game_, a, b);
    if (at(8.6)) {
      fx::spawnTechMissileBitCast(game_, a);
      missile_ = fx::spawnTechMissileFlight(
          game_, a->position().value() - QPointF(0, a->height() * 0.6),
          b->position().value() - QPointF(0, b->height() * 0.5), a->width() * 0.5);
      missileFrom_ = a->x();
    }
    if (t_ > 8.6 && t_ < 9.2)
      if (auto* m = missile_.get()) {
        const double k = (t_ - 8.6) / 0.6;
        m->setPosition(QPointF(a->x() + (b->x() - a->x()) * k, a->y() - a->height() * 0.6));
      }
    if (at(9.2)) {
      if (auto* m = missile_.get()) m->removeFromParent();
      fx::spawnTechMissileHit(game_, b, missileFrom_);
    }
    if (at(9.8)) {
      const QPointF drone = a->position().value() - QPointF(-a->width() * 0.6, a->height() * 0.9);
      fx::spawnTechDroneForm(
          game_, [drone] { return drone; }, false, [] {}, a->width() * 0.5, a->width() * 0.3);
      fx::spawnTechCharge(game_, a, fx::ability::defaultTechKit());
    }
    if (at(10.4)) fx::spawnTechHit(game_, a, b, *fx::ability::techStrikeKitFor("iron_slam"));
    if (at(11.0)) {
      fx::spawnTechSelf(game_, b, *fx::techCastKitFor("counter_plating"));
      fx::spawnTechMinePlant(game_, a, b, *fx::techCastKitFor("sigil_mine"));
    }
    if (at(12.0)) {
      fx::spawnTechDeployCast(game_, a, *fx::techCastKitFor("repair_unit"));
      fx::spawnTechDetonation(game_, b, fx::techDetonationKit());
      fx::spawnTechProjectileTrail(game_, b, -1, b->width() * 0.5);
    }
    if (at(13.0))
      fx::spawnLightningBolt(game_, b->priority() + 4000,
                             a->position().value() - QPointF(0, a->height() * 1.4), {}, {},
                             fx::abilityPalette("electric"), b->priority() + 3,
                             b->position().value() - QPointF(0, b->height() * 0.5));
    if (at(13.6)) {
      fx::spawnShadowSelf(game_, QStringLiteral("phantom_veil"), a, b, {});
      fx::spawnVeilPillar(game_, a, 2.5);
      fx::spawnShadowDash(game_, b, fx::shadowKitFor("phantom_strike"), 0.5);
    }
    if (at(14.4)) {
      fx::spawnShadowSelf(game_, QStringLiteral("chameleon_fade"), b, a, {});
      fx::spawnShadowSelf(game_, QStringLiteral("pendant"), a, b, {});
    }
    if (at(14.8))
      spawnAetherRuneHelix(game_, b->position().value(), b->priority() - 1, b->width(),
                           1.1 * b->width());
    if (at(15.4)) fx::spawnPrismLanceCharge(game_, a);
    if (at(16.8)) fx::firePrismLance(game_, a, b, [] {});
    if (at(18.4)) {
      fx::spawnSpiralSmoke(game_, a->position().value(), a, nullptr, a->width());
      fx::spawnSpiralSmoke(game_, b->position().value(), b, fx::abilityPalette("shadow").get(),
                           b->width());
    }
    if (at(19.4)) {
      auto* zoom = fx::LegendaryZoom::play(game_, a, {.seconds = 1.6});
      const QPointF hand = fx::sniperHand(a->position().value(), a->size(), 1);
      const QPointF target = b->position().value() - QPointF(0, 0.55 * b->height());
      game_.add(std::make_unique<fx::SniperReticleFx>(a->width(), target, 0.45, 0.75,
                                                      fx::sniperReticleTexel(a->width())));
      game_.add(std::make_unique<fx::SniperRifleFx>(hand, target, 1, a->width(), 0.75));
      fx::sniperCameraAim(game_, *zoom, a->size(), a->position().value(), b->position().value(), 1);
      fx::SniperCamera::play(game_, *zoom, a->size(), a->position().value(), b,
                             b->position().value(), 1, 0.75);
    }
  }

  Component::Ref<fx::FloorBurstAnchor> missile_;
  double missileFrom_ = 0;
};

}  // namespace grivvet::game::showcase
