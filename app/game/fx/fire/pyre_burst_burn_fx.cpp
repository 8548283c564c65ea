/*
 * Turns a fighter's burn into timed events: one function pays the burn stacks out one by one, the
 * other brightens the burn shortly before a hit. Both put their work in a lambda that may run
 * later from a timer, so it holds component references and checks them again on each run. The
 * payout goes to the fighter's burn bed if one can take it, otherwise to timers.
 */
#include "fx/fire/pyre_burst_burn_fx.h"

#include <algorithm>

#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "engine/game.h"
#include "engine/timer_component.h"
#include "fx/character/character_fx.h"
#include "fx/fx_host.h"
#include "simulation/fighter.h"

namespace grivvet::game {

namespace {

bool inScene(const Component::Ref<FighterComponent>& f) {
  auto* c = f.get();
  return c && !c->isRemoving() && c->findGame();
}

}  // namespace

void pyreBurstBlowBurns(fx::FxHost& host, FighterComponent* target, long long damagePerStack,
                        int stacks, std::function<void(int)> onBlow) {
  if (stacks <= 0 || !target || target->isRemoving() || !target->findGame()) return;
  const Fighter* record = target->fighterRecord();
  // Read once here, so later rows use the maximum health at the time of the hit; 0 stands for no
  // record and is passed on as no value.
  const double maxHp = record ? double(record->totalStats().health) : 0;
  Component::Ref<FighterComponent> ref(target);
  Component& game = *fx::sceneComponent(host);
  Component::Ref<Component> scene(&game);
  fx::FxHost* hostOfScene = &host;
  auto payout = [ref, scene, hostOfScene, damagePerStack, maxHp, onBlow](int i) {
    // The host is held as a raw pointer, so the scene reference is tested before it is used.
    if (!inScene(ref) || !scene) return;
    if (onBlow) onBlow(i);
    // With zero damage or less, onBlow still runs for the stack but no row is shown.
    if (damagePerStack > 0)
      hostOfScene->textStackOf(ref.get())->show(
          BattleTextLanguage::damage(damagePerStack, std::nullopt, false,
                                     maxHp > 0 ? std::optional<double>(maxHp) : std::nullopt));
  };
  if (BurnFloorFlames* bed = target->burnFlames()) {
    // A bed that never reached the scene is the fighter's own and dies with the drop; only a
    // placed bed can blow, else the timers below pay out.
    Component::Ref<BurnFloorFlames> placed(bed->findGame() ? bed : nullptr);
    target->dropBurnFlames();
    // Read again through the reference, since the drop may have ended the bed; a missing or
    // extinguished one falls through to the timers.
    if (BurnFloorFlames* b = placed.get(); b && !b->isExtinguished()) {
      b->blowAway(stacks, payout);
      return;
    }
  }
  // Stack 0 pays at once and the rest follow: 3 stacks pay at 0, 0.09 and 0.18 s.
  payout(0);
  for (int i = 1; i < stacks; ++i)
    game.addNew<TimerComponent>(i * 0.09, [payout, i] { payout(i); });
}

void pyreBurstFlareBurns(fx::FxHost& host, FighterComponent* target, double delay,
                         std::function<void()> onFlare) {
  if (!target) return;
  Component::Ref<FighterComponent> ref(target);
  auto flare = [ref, onFlare] {
    if (!inScene(ref)) return;
    if (onFlare) onFlare();
    if (BurnFloorFlames* bed = ref->burnFlames()) bed->flare();
    ref->flickerBurnTint();
  };
  // The flare leads the hit by 0.25 s: a delay of 1 waits 0.75, while 0.2 gives 0 and flares at
  // once. The inner max keeps the upper bound from falling below the lower for a negative delay,
  // as std::clamp requires.
  const double wait = std::clamp(delay - 0.25, 0.0, std::max(delay, 0.0));
  if (wait > 0)
    fx::sceneComponent(host)->addNew<TimerComponent>(wait, flare);
  else
    flare();
}

}  // namespace grivvet::game
