#pragma once
// The poison and gas effects on a battle stage, one operation after another: the caster's poison
// foot and charge flash, a charging glob that is released and splashes on the foe, a poison hit,
// a gas cloud around the foe (front copy clipped to it) and a puff cloud of pieces, the lobbed
// zone with its bed and smoke, the smokes, a spore cloud with its ticks, the slow-death sigil, a
// foot bed, pool pulses, the timeline shortcuts, the paralysis sequence and a dash trail. Shared by
// the "fx_poison" scene and the asset coverage test, which play it on a scene without a battle log.

#include <memory>
#include <optional>

#include "fx/ability_palette.h"
#include "fx/character_fx_registry.h"
#include "fx/gas/gas_cloud.h"
#include "fx/impacts/impact_burst.h"
#include "fx/nature/paralysis_fx.h"
#include "fx/poison/poison_fx.h"
#include "fx/poison/poison_pool.h"
#include "fx/poison/slow_death_sigil_fx.h"
#include "fx/poison/venom_glob.h"
#include "tools/timed_show.h"

namespace grivvet::game::showcase {

class PoisonShowcase : public TimedShow {
 public:
  explicit PoisonShowcase(BattleGame& game) : TimedShow(game) {}
  // Seconds the whole show takes.
  static constexpr double kLength = 13;

 private:
  void play(FighterComponent* a, FighterComponent* b, ShowCue at) override {
    const QPointF hand = a->position().value() + QPointF(0.3 * a->width(), -0.55 * a->height());
    if (at(0.2)) fx::spawnPoisonFlash(game_, a);
    if (at(0.6)) glob_ = fx::spawnChargeGlob(game_, hand, a->priority() + 1, a->width());
    if (at(1.0)) {
      for (auto* g : game_.childrenOfType<fx::VenomGlob>())
        if (g->carrier() == glob_.get()) g->release();
    }
    // The released glob splashes where it hangs when its carrier goes (0.9 s after the charge).
    if (at(1.45)) fx::spawnPoisonHit(game_, a, b, nullptr);
    if (at(2.4)) {
      game::GasFrontClip clip;
      clip.fighter = b;
      clip.flipped = b->isVlipped();
      game::spawnGasCloud(game_, b->position().value() - QPointF(0, 0.72 * b->height()),
                          *fx::abilityPalette("poison"), nullptr, b->priority(), 1.12 * b->width(),
                          clip);
      if (const auto* puff = fx::findCharacterFx("gas_puff_pieces")) {
        fx::CharacterFxContext ctx;
        ctx.game = &game_;
        ctx.host = a;
        ctx.position = a->position().value();
        puff->build(ctx);
      }
    }
    if (at(3.0)) {
      fx::PoisonLob::Callbacks cb;
      cb.alive = [this] { return t_ < 9.5; };
      fx::spawnPoisonLob(game_, a, QPointF(0.3 * a->width(), -0.55 * a->height()), b, cb);
    }
    if (at(4.2)) {
      fx::spawnPoisonRibbonSmoke(game_, a);
      fx::spawnPoisonCorrodeSmoke(game_, b);
    }
    if (at(4.8))
      game_.add(std::make_unique<fx::SporeCloudZone>("spore_burst", std::nullopt, b->priority() + 1,
                                                     12, 2, 5.0, b));
    if (at(5.2)) {
      fx::SlowDeathSigilLifeSource source;
      source.victimPoisoned = [this] { return t_ < 10; };
      source.casterTurns = [] { return 0; };
      fx::spawnSlowDeathSigil(game_, a, source);
    }
    if (at(5.8)) fx::spawnPoisonFootBed(game_, a, QStringLiteral("spore_burst"), 2.0);
    if (at(6.4) || at(7.4)) {
      if (auto* field = fx::PoisonPoolField::last()) field->pool()->pulse();
    }
    if (at(6.8)) {
      fx::spawnPoisonVortexSprite(game_, a);
      fx::spawnPoisonStingSmoke(game_, b, b->position().value() - QPointF(0, 0.5 * b->height()));
    }
    if (at(7.6))
      fx::splashGlobAt(game_, b->position().value() - QPointF(0, 0.3 * b->height()), b->width());
    if (at(8.2)) {
      Component::Ref<BattleGame> scene(&game_);
      auto cue = [scene](const QString& slot) {
        if (BattleGame* g = scene.get())
          g->playAbilitySlotSfx(QStringLiteral("paralysis"), slot, QStringLiteral("cast_buff.mp3"),
                                0.4);
      };
      fx::startParalysis(game_, a, b, cue, fx::abilityPalette("poison"), 2.5, {},
                         std::make_shared<Completion>());
    }
    if (at(11.4)) fx::spawnPoisonTrail(game_, b, true, QStringLiteral("venom_fang"), 0.5);
  }

  Component::Ref<PositionComponent> glob_;
};

}  // namespace grivvet::game::showcase
