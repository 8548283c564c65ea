#include "fx/tech/tech_deploy_fx.h"

#include "battle_game.h"

namespace grivvet::game {

void spawnTechDroneForm(BattleGame& scene, std::function<QPointF()>, bool,
                        std::function<void()> onDone, double, double) {
  // The form timeline runs about 0.8 s after its 0.3 s wait.
  if (onDone) scene.addGameDelayed(1.1, std::move(onDone));
}

void spawnTechMissileBitCast(BattleGame&, FighterComponent*) {}

void SniperCamera::play(BattleGame&, fx::LegendaryZoom&, QSizeF, QPointF, FighterComponent*,
                        QPointF, double, double) {}

}  // namespace grivvet::game
