#include "fx/tech/tech_strike_fx.h"

#include "battle_game.h"

namespace grivvet::game {

void spawnTechProjectileTrail(BattleGame&, PositionComponent*, double, double) {}

void spawnTechDroneForm(BattleGame& scene, std::function<QPointF()>, bool,
                        std::function<void()> onDone, double, double) {
  // The form timeline runs about 0.8 s after its 0.3 s wait.
  if (onDone) scene.addGameDelayed(1.1, std::move(onDone));
}

void SniperCamera::play(BattleGame&, fx::LegendaryZoom&, QSizeF, QPointF, FighterComponent*,
                        QPointF, double, double) {}

}  // namespace grivvet::game

namespace grivvet::game {

void spawnTechMinePlant(BattleGame&, FighterComponent*, FighterComponent*,
                        const fx::ability::TechKit&) {}
void spawnTechDeployCast(BattleGame&, FighterComponent*, const fx::ability::TechKit&) {}
void spawnTechMissileBitCast(BattleGame&, FighterComponent*) {}

}  // namespace grivvet::game
