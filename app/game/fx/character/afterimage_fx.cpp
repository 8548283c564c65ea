/*
 * Leaves fading copies of a fighter's idle animation along its path. The spawn function checks
 * that there is something to copy, then starts a coroutine that waits, checks the fighter again
 * and drops one copy, five times over the given span. The copies belong to the scene, so they stay
 * where they were dropped while the fighter moves on.
 */
#include "fx/character/afterimage_fx.h"

#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/paint_effects.h"
#include "engine/sprite_component.h"
#include "fx/fx_host.h"
#include "fx/impacts/fx_delay.h"

namespace grivvet::game {

namespace {

// Game-time waits: when the scene goes first, the script's frame ends with its pending delay.
fx::FxScript trailAfterimages(Component& scene, Component::Ref<FighterComponent> fighter,
                              double seconds) {
  // The wait comes first: over 0.5 s the copies appear at 0.1, 0.2, 0.3, 0.4 and 0.5.
  for (int i = 0; i < 5; ++i) {
    co_await fx::fxDelay(&scene, seconds / 5);
    FighterComponent* f = fighter.get();
    // The fighter may have left during the wait, so it is looked up through the ref after each
    // one.
    if (!f || f->isRemoving() || !f->isMounted()) co_return;
    auto* body = f->bodySprite();
    const SpriteAnimation* idle = f->idleAnimation();
    if (!body || !idle) co_return;
    auto* copy = scene.addNew<SpriteAnimationComponent>(*idle, f->position().value(), body->size(),
                                                        Anchor::bottomCenter);
    copy->setScale(body->scale());
    copy->setPriority(f->priority() - 1);
    copy->paint().opacity = 0.45;
    // Fades from 0.45 to nothing in 0.35 s and then removes the copy, which would otherwise stay
    // in the scene unseen.
    copy->add(SequenceEffect::of(OpacityEffect::to(0, EffectTiming::curved(0.35, Curves::easeOut)),
                                 std::make_unique<RemoveEffect>()));
  }
}

}  // namespace

void spawnForwardAfterimages(fx::FxHost& host, FighterComponent* fighter, double seconds) {
  Component& scene = *fx::sceneComponent(host);
  auto* body = fighter ? fighter->bodySprite() : nullptr;
  if (!body || !fighter->idleAnimation() || body->size().isEmpty()) return;
  trailAfterimages(scene, fighter, seconds);
}

}  // namespace grivvet::game
