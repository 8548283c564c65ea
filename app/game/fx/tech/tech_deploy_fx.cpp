/*
 * Gives battle code the timing and the anchor of tech deploys and missiles: a drone's forming
 * reports done after 1.1 s, and a flight returns a 1 x 1 component at its start.
 */
#include "fx/tech/tech_deploy_fx.h"

#include "battle_game.h"
#include "engine/position_component.h"

namespace grivvet::game {

void spawnTechDroneForm(BattleGame& scene, std::function<QPointF()>, bool,
                        std::function<void()> onDone, double, double) {
  // The form timeline runs about 0.8 s after its 0.3 s wait.
  if (onDone) scene.addGameDelayed(1.1, std::move(onDone));
}

void spawnTechMissileBitCast(BattleGame&, FighterComponent*) {}

}  // namespace grivvet::game

namespace grivvet::game {

PositionComponent* spawnTechMissileFlight(BattleGame& scene, QPointF from, QPointF, double) {
  auto anchor = std::make_unique<PositionComponent>(from, QSizeF(1, 1), Anchor::center);
  anchor->setPriority(100);
  // The scene owns the anchor from here on; the caller only borrows the pointer.
  return scene.add(std::move(anchor));
}
void spawnTechMissileHit(BattleGame&, FighterComponent*, double) {}

}  // namespace grivvet::game
