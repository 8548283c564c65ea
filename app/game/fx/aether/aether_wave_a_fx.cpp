#include "fx/aether/aether_wave_a_fx.h"

#include <vector>

#include "battle_game.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "fx/aether/aether_rune_helix.h"
#include "fx/character/combo_fx.h"

namespace grivvet::game {

double spawnAetherWaveADetonation(BattleGame&, FighterComponent*, const QString& actionName) {
  return actionName == QLatin1String("Omen") ? 0.5 : 0.3;
}

void playAetherMarkDetonation(BattleGame& scene, FighterComponent* actor, const QString& name) {
  if (name.toLower().contains(QLatin1String("omen"))) {
    scene.playAbilitySlotSfx(QStringLiteral("owl_omen"), QStringLiteral("detonate"),
                             QStringLiteral("cast_area.mp3"), 0.5);
    spawnSkyPillar(scene, actor->position().value(), actor->priority() - 1, 1.8,
                   1.1 * actor->width());
    spawnAetherRuneHelix(scene, actor->position().value(), actor->priority() - 1, actor->width(),
                         1.1 * actor->width());
    scene._triggerCameraShake(spawnAetherWaveADetonation(scene, actor, name));
    const bool actorLeft = actor == scene.p1View();
    for (auto* e : std::vector<DeployedEntityComponent*>(scene.deployedEntities))
      if (e->ability()->id == "owl_omen" && e->ownerIsLeft() != actorLeft) {
        std::erase(scene.deployedEntities, e);
        e->removeFromParent();
      }
  }
  if (name == QLatin1String("Spiral Rune")) {
    scene.playAbilitySlotSfx(QStringLiteral("drill_shot"), QStringLiteral("detonate"),
                             QStringLiteral("cast_area.mp3"), 0.5);
    scene._triggerCameraShake(spawnAetherWaveADetonation(scene, actor, name));
  }
}

}  // namespace grivvet::game
