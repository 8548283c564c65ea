#include "fx/fire/magma_urn_fx.h"

#include "battle_game.h"
#include "components/fighter_component.h"

namespace grivvet::game {

bool magmaUrnOwnsTick(const std::string& entityAbilityName, const QString& tickName) {
  return tickName == QLatin1String("Burn") && entityAbilityName == "Magma Urn";
}

QPointF magmaUrnPoolCentre(const FighterComponent* fighter) {
  if (!fighter) return {};
  return QPointF(fighter->position()) + QPointF(fighter->footOffsetX(), 0);
}

LavaPool::LavaPool(QPointF centre, std::function<bool()> alive)
    : PositionComponent(centre, QSizeF(1, 1), Anchor::center), alive_(std::move(alive)) {}

void LavaPool::update(double) {
  if (alive_ && !alive_()) removeFromParent();
}

void spawnMagmaUrn(BattleGame& scene, FighterComponent* caster,
                   std::function<void(const QString&)> cue, std::vector<FighterComponent*>, QPointF,
                   std::function<void()> onSpawn, std::function<void(LavaPool&)> onPool,
                   FighterComponent* target, std::function<bool()> alive) {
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
    auto* pool = g->add(std::make_unique<LavaPool>(magmaUrnPoolCentre(targetRef.get()), alive));
    if (onPool) onPool(*pool);
  });
}

}  // namespace grivvet::game
