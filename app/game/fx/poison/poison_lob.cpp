#include "fx/poison/poison_lob.h"

#include "battle_game.h"
#include "components/fighter_component.h"
#include "fx/fire/magma_urn_fx.h"

namespace grivvet::game {

PoisonPool::PoisonPool(QPointF centre, std::function<bool()> alive)
    : PositionComponent(centre, QSizeF(1, 1), Anchor::center), alive_(std::move(alive)) {}

void PoisonPool::update(double) {
  if (alive_ && !alive_()) removeFromParent();
}

void spawnPoisonLob(BattleGame& scene, FighterComponent* caster,
                    std::function<void(const QString&)> cue, QPointF, std::function<void()> onSpawn,
                    std::function<void(PoisonPool&)> onPool, FighterComponent* target,
                    std::function<bool()> alive) {
  if (cue) cue(QStringLiteral("form"));
  Component::Ref<FighterComponent> casterRef = caster;
  Component::Ref<FighterComponent> targetRef = target;
  BattleGame* g = &scene;
  scene.addGameDelayed(0.7, [cue] {
    if (cue) cue(QStringLiteral("appear"));
  });
  scene.addGameDelayed(1.15, [cue, casterRef] {
    if (cue) cue(QStringLiteral("throw"));
    if (auto* c = casterRef.get(); c && c->isMounted()) c->playAttackAnimation();
  });
  scene.addGameDelayed(1.15 + 0.62, [g, cue, targetRef, onSpawn, onPool, alive] {
    if (cue) {
      cue(QStringLiteral("break"));
      cue(QStringLiteral("pour"));
    }
    if (onSpawn) onSpawn();
    auto* t = targetRef.get();
    const QPointF centre = t ? magmaUrnPoolCentre(t) : QPointF();
    auto* pool = g->add(std::make_unique<PoisonPool>(centre, alive));
    if (onPool) onPool(*pool);
  });
}

}  // namespace grivvet::game
