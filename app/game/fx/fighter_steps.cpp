/*
 * Helpers that place effects on a fighter and defer steps until later. The deferred steps hold
 * refs instead of raw pointers and look them up again when they fire, so a step whose fighter or
 * scene has gone is silently dropped. Two of them wait on the host's game delay, the others on a
 * timer added as a child of a component.
 */
#include "fx/fighter_steps.h"

#include "engine/component.h"
#include "engine/position_component.h"
#include "engine/timer_component.h"
#include "fx/fx_host.h"

namespace grivvet::fx {

QPointF raisedOn(const PositionComponent* fighter, double fraction) {
  // Y grows downward, so subtracting raises the point: position y 500, height 200 and fraction
  // 0.25 give y 450.
  return fighter->position().value() - QPointF(0, fraction * fighter->height());
}

double facingSign(const PositionComponent* fighter) {
  // Null, or a component that is no FxFighter, gives 1.
  const auto* f = dynamic_cast<const FxFighter*>(fighter);
  return f && f->isVlipped() ? -1 : 1;
}

bool isPresent(const Component* component) {
  return component && component->isMounted() && !component->isRemoving();
}

void afterIfMounted(FxHost& host, double seconds, PositionComponent* fighter,
                    std::function<void(Component&, PositionComponent*)> step) {
  Component::Ref<PositionComponent> ref(fighter);
  Component::Ref<Component> gameRef(sceneComponent(host));
  host.addGameDelayed(seconds, [ref, gameRef, step = std::move(step)] {
    auto* f = ref.get();
    // Only mounting is tested here; unlike timerWhilePresent, a fighter already being removed is
    // not ruled out.
    if (!f || !f->isMounted() || !gameRef.get()) return;
    step(*gameRef.get(), f);
  });
}

void afterIfAllMounted(FxHost& host, double seconds, std::vector<PositionComponent*> fighters,
                       std::function<void(Component&)> step) {
  std::vector<Component::Ref<PositionComponent>> refs(fighters.begin(), fighters.end());
  Component::Ref<Component> gameRef(sceneComponent(host));
  host.addGameDelayed(seconds, [refs, gameRef, step = std::move(step)] {
    // One missing fighter cancels the whole step, while an empty list leaves only the scene to
    // check.
    for (const auto& r : refs)
      if (!r.get() || !r.get()->isMounted()) return;
    if (auto* g = gameRef.get()) step(*g);
  });
}

void timerOn(Component* on, double seconds, std::function<void()> step) {
  if (on) on->add(std::make_unique<TimerComponent>(seconds, std::move(step)));
}

void timerWhilePresent(Component* on, double seconds, Component& scene, PositionComponent* fighter,
                       std::function<void(Component&, PositionComponent*)> step) {
  Component::Ref<Component> sceneRef(&scene);
  Component::Ref<PositionComponent> ref(fighter);
  timerOn(on, seconds, [sceneRef, ref, step = std::move(step)] {
    if (Component* s = sceneRef.get(); s && isPresent(ref.get())) step(*s, ref.get());
  });
}

}  // namespace grivvet::fx
