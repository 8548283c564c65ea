#pragma once
// The nature hits and self casts on a battle stage, one after another: the ascension rite and a
// tongue snap that binds its target in vines, every leech choreography and the generic leech hit,
// leech ticks, a tidal mend pool with its pulses and drain, an ascension heal tick, a sprung trap,
// a vine shot, a dash trail and a delayed detonation. Shared by the "fx_nature" scene and the
// asset coverage test, which play it on a scene without a battle log and hold its wall-clock
// timers, so the battle never ends under it.

#include <memory>

#include "fx/nature/ascension_fx.h"
#include "fx/nature/leech_fx.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/tidal_mend_fx.h"
#include "fx/nature/tongue_snap_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "simulation/battle_action.h"
#include "simulation/protective_effects.h"
#include "tools/timed_show.h"

namespace grivvet::game::showcase {

// A catalogue nature ability that stuns, rare or rarer (any rare one without such).
inline ActionPtr natureStunAbility() {
  ActionPtr any;
  for (const auto& a : BattleAction::allActionsList()) {
    if (a->isCore || a->rarity == ItemRarity::common) continue;
    if (!any) any = a;
    for (const auto& e : a->targetEffects)
      if (e && e->is<StunEffect>()) return a;
  }
  return any;
}

class NatureShowcase : public TimedShow {
 public:
  explicit NatureShowcase(BattleGame& game) : TimedShow(game) {}
  // Seconds the whole show takes.
  static constexpr double kLength = 15;

 private:
  void play(FighterComponent* a, FighterComponent* b, ShowCue at) override {
    // The preload may not have reached these steps yet; each loads once per process.
    if (at(0.05)) {
      loadVineLashArt(game_);
      loadNatureMoteSheet(game_);
      loadTongueSnapArt(game_);
      loadAscensionScrollArt(game_);
    }
    if (at(0.2)) {
      spawnNatureBackdropTint(game_);
      spawnAscensionRite(game_, a, [this] { game_.shakeCamera(1); });
    }
    if (at(1.2)) {
      Component::Ref<FighterComponent> ra(a), rb(b);
      spawnTongueSnap(game_, a, b, [this, ra, rb] {
        if (auto action = natureStunAbility(); action && rb && ra) {
          const NatureHit hit = spawnNatureHit(game_, *action, rb.get(), ra.get());
          if (hit.shake > 0) game_.shakeCamera(hit.shake);
        }
      });
    }
    if (at(2.4)) spawnLeechHit(game_, b, "wolf_bite", ItemRarity::common);
    if (at(3.2)) spawnLeechHit(game_, b, "scratch", ItemRarity::rare);
    if (at(4.6)) spawnLeechHit(game_, b, "tusk_gore", ItemRarity::rare);
    if (at(6.0)) spawnLeechHit(game_, b, "blood_frenzy", ItemRarity::epic);
    if (at(7.6)) spawnLeechHit(game_, b, "night_fang", ItemRarity::legendary);
    if (at(9.4)) spawnLeechHit(game_, b, "leech_strike", ItemRarity::rare);
    if (at(10.0)) spawnLeechTick(game_, b);
    if (at(10.2)) spawnTidalMend(game_, a, 3);
    for (double tick : {10.8, 11.4, 12.0})
      if (at(tick)) tidalMendTick(game_, a);
    if (at(10.8)) spawnAscensionTick(game_, b);
    if (at(12.2)) {
      if (auto action = natureStunAbility()) spawnNatureTrapSpring(game_, *action, b, a, 1.5);
      spawnNatureVineShot(game_, a, b);
      spawnNatureTrail(game_, a, VineKit::forTier(natureVineTierRare()), 0.6);
    }
    if (at(13.6)) playNatureDelayedDetonation(game_, b, a);
  }
};

}  // namespace grivvet::game::showcase
