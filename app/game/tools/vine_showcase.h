#pragma once
// The vine toolkit on a battle stage, one operation after another: charge burst and caster vines,
// wraps (one riding), a volley, a foot bed and back vines, the thorn seed from sprout to burst,
// the talonslate rock from conjure to shatter, the rite's eruption, a staged overgrowth (stage 2
// on its own, stage 3 with its camera tour, stage 4 on its own), vine guard and mend, and the
// release of the caster vines. Shared by the "fx_vines" scene and the asset coverage test, which
// play it on a scene without a battle log and hold its wall-clock timers, so the battle never
// ends under it.

#include <functional>
#include <memory>
#include <vector>

#include "fx/earth/dirt_particles.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/thorn_seed_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "simulation/battle_action.h"
#include "tools/timed_show.h"

namespace grivvet::game::showcase {

// Loop slots with the abilities whose art the scene loads only when a fighter has them.
inline void giveVineAbilities(Fighter& f) {
  std::int64_t index = 20;
  for (const char* id : {"heartwood_rite", "thorn_seed", "brick"})
    if (auto action = BattleAction::getById(id)) {
      EntrySlot slot;
      slot.slotType = SlotType::loop;
      slot.slotIndex = index++;
      slot.action = action;
      f.slots.push_back(slot);
    }
}

class VineShowcase : public TimedShow {
 public:
  explicit VineShowcase(BattleGame& game) : TimedShow(game) {}
  // Seconds the whole show takes.
  static constexpr double kLength = 16;

 private:
  void play(FighterComponent* a, FighterComponent* b, ShowCue at) override {
    const VineKit epic = VineKit::forTier(natureVineTierEpic());
    // The preload may not have reached these steps yet; each loads once per process.
    if (at(0.05)) {
      loadVineLashArt(game_);
      loadNatureMoteSheet(game_);
      loadDirtParticles(game_);
    }
    if (at(0.2)) {
      spawnVineLashCasterVines(game_, a, epic);
      VineWrapOptions o;
      o.seconds = 2.5;
      o.ride = true;
      o.torsoFit = true;
      o.kit = epic;
      o.nearby = {a};
      spawnVineLashWrap(game_, b, o);
    }
    if (at(1.0)) spawnVineLashVolley(game_, a, b);
    if (at(1.6)) {
      spawnVineFootBed(game_, b, 1.2);
      spawnVineCastBackVines(game_, a, epic);
      b->playJumpAttackAnimation(-60, 0.8);
    }
    if (at(2.4)) {
      const double facing = a->isVlipped() ? -1 : 1;
      const QPointF origin =
          a->floorPoint() + QPointF(facing * a->width() * 0.3, -a->height() * 0.5);
      seed_ = spawnThornSeedCast(game_, a, origin, b->floorPoint() - QPointF(0, b->height() * 0.5),
                                 facing);
    }
    if (at(3.0)) {
      if (seed_.seed) seed_.seed->launch();
      if (seed_.sprout) seed_.sprout->withdraw();
    }
    if (at(3.4)) spawnThornSeedBurst(game_, b, b->floorPoint() - QPointF(0, b->height() * 0.5), 1);
    if (at(3.8)) rock_ = spawnTalonslateConjure(game_, a, 1);
    if (at(4.6))
      if (auto* r = rock_.get()) r->launch(talonslateRockTarget(*r, b), b);
    if (at(5.4))
      spawnOvergrowthCastEruption(game_, a, b, epic, [this] { game_.shakeCamera(3); },
                                  game_.overgrowthVines(), {});
    if (at(6.6))
      if (auto* v = game_.overgrowthVines()) v->showStage(2, a);
    if (at(8.2))
      if (auto* v = game_.overgrowthVines()) {
        v->showStage(3, a, true);
        game_.add(std::make_unique<OvergrowthCameraTour>(b, nullptr, v, nullptr));
      }
    if (at(13.0)) {
      spawnVineGuard(game_, b, true, true, true, epic, 1.2, true);
      spawnVineMend(game_, a, true, false, epic);
    }
    if (at(14.0)) {
      releaseVineLashCasterVines(game_, a, 1, epic);
      if (auto* v = game_.overgrowthVines()) v->showStage(4, b);
    }
  }

  ThornSeedCast seed_;
  Component::Ref<TalonslateRock> rock_;
};

}  // namespace grivvet::game::showcase
