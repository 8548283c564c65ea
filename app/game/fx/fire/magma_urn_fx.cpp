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

void spawnMagmaUrn(BattleGame& scene, FighterComponent* caster,
                   std::function<void(const QString&)> cue, std::vector<FighterComponent*> fighters,
                   QPointF, std::function<void()> onSpawn, std::function<void(LavaPool&)> onPool,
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
  std::vector<Component::Ref<FighterComponent>> others;
  for (FighterComponent* f : fighters) others.emplace_back(f);
  scene.addGameDelayed(1.15 + 0.62, [g, cue, targetRef, others, onSpawn, onPool, alive] {
    if (cue) cue(QStringLiteral("break"));
    if (onSpawn) onSpawn();
    if (cue) cue(QStringLiteral("pour"));
    FighterComponent* t = targetRef.get();
    if (!t) return;
    // The pool's fighters: the target first, then the others still on the stage.
    auto standing = [targetRef, others] {
      std::vector<FighterComponent*> out;
      if (auto* tt = targetRef.get()) out.push_back(tt);
      for (const auto& f : others)
        if (auto* ff = f.get(); ff && ff != targetRef.get()) out.push_back(ff);
      return out;
    };
    auto* pool = g->add(std::make_unique<LavaPool>(alive, magmaUrnPoolCentre(t), standing,
                                                   0.62 * t->height(), t->width()));
    if (onPool) onPool(*pool);
  });
}

}  // namespace grivvet::game
