/*
 * Chooses how a battle log entry is played back and starts hit effects. createAbility() tries an
 * installed maker first, then the unique abilities, and falls back to StandardAbility, so it
 * always returns a component. playSentryTick() is a free function that plays a sentry's shot and
 * shows the damage bolt by bolt. Work that finishes after a call returns holds Refs rather than
 * plain pointers.
 */
#include "components/effect_manager.h"

#include <QPainter>

#include <algorithm>
#include <optional>

#include "battle_game.h"
#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "components/unique_abilities/lightning_emitter_ability.h"
#include "components/unique_abilities/paralysis_ability.h"
#include "engine/effect.h"
#include "fx/ability/cast_rules.h"
#include "fx/character/character_fx.h"
#include "fx/glow_blink.h"
#include "fx/impacts/amount_shares.h"
#include "fx/impacts/hit_reactions.h"

namespace grivvet::game {

EffectManager::EffectManager(BattleGame& game) : game_(game) {}

// --- Deployed entities ---------------------------------------------------------------------------

bool playSentryTick(BattleGame& scene, DeployedEntityComponent* entity,
                    Component::Ref<FighterComponent> target, long long damage) {
  // False tells the caller that nothing was played. The entity must have an action, since its id
  // is read here.
  if (!entity || entity->ability()->id != "raccoon_sentry") return false;
  entity->playAttackAnimation();
  scene.playAbilitySlotSfx(QStringLiteral("raccoon_sentry"), QStringLiteral("shoot"),
                           QStringLiteral("cast_entity.mp3"), 0.4);
  // Two to four bolts, following the damage within those limits: 1 gives 2 bolts, 3 gives 3, 50
  // gives 4. One share per bolt is requested.
  const int count = int(std::clamp<long long>(damage, 2, 4));
  const std::vector<int> shares = splitShares(int(damage), count);
  // The position is the entity's feet, so this lies 0.55 of its height above the ground: 110 up
  // for a height of 200.
  const QPointF muzzle = entity->position().value() - QPointF(0, 0.55 * entity->height());
  Component::Ref<BattleGame> sceneRef(&scene);
  // Runs when a bolt lands, by which time the scene or target may be gone. The shares are captured
  // by value because the local vector ends with this call.
  std::function<void(int, QPointF)> onHit = [sceneRef, target, shares](int index, QPointF) {
    auto* g = sceneRef.get();
    auto* c = target.get();
    if (!g || !c || index < 0 || index >= int(shares.size())) return;
    g->showCharacterText(c, BattleTextLanguage::damage(shares[std::size_t(index)], std::nullopt,
                                                       false, std::nullopt, 0.11));
    c->takeDamageVisual();
  };
  spawnLaserBolts(scene, muzzle, std::move(onHit), target.get(), count);
  return true;
}

// --- Abilities -----------------------------------------------------------------------------------

std::unique_ptr<AbilityComponent> EffectManager::createAbility(const BattleLog& log,
                                                               FighterComponent* actor,
                                                               FighterComponent* target) {
  // A maker may decline by returning null, and the built-in choice then applies.
  if (maker_)
    if (auto made = maker_(game_, log, actor, target)) return made;
  if (auto unique = _getUniqueAbility(log, actor, target)) return unique;
  return std::make_unique<StandardAbility>(game_, log, actor, target);
}

std::unique_ptr<AbilityComponent> EffectManager::_getUniqueAbility(const BattleLog& log,
                                                                   FighterComponent* actor,
                                                                   FighterComponent* target) {
  // The lookup can find nothing, and the null action is passed on with the log's action type. A
  // null result from this method sends createAbility() to StandardAbility.
  const ActionPtr action = BattleAction::findByName(log.actionName);
  switch (fx::ability::uniquePlaybackFor(action.get(), log.actionType)) {
    case fx::ability::UniquePlayback::lightningEmitter:
      return std::make_unique<LightningEmitterAbility>(game_, log, actor, target);
    case fx::ability::UniquePlayback::paralysis:
      return std::make_unique<ParalysisAbility>(game_, log, actor, target);
    case fx::ability::UniquePlayback::none:
      break;
  }
  return nullptr;
}

void EffectManager::playElementalVFX(const BattleLog& log, FighterComponent* target) {
  if (!target) return;
  const ActionPtr action = BattleAction::findByName(log.actionName);
  // An unknown action counts as physical. Only the five elements listed next keep their own
  // effect; anything else, physical included, plays "impact".
  const std::string element = action ? fx::ability::elementFor(*action) : "physical";
  const bool own = element == "fire" || element == "poison" || element == "nature" ||
                   element == "aether" || element == "shadow";
  // Runs on its own: the scene does not wait for the hit effect.
  auto running =
      spawnElementalVfx(game_, target->position().value(),
                        QString::fromStdString(own ? element : "impact"), target->height());
  (void)running;
}

}  // namespace grivvet::game
