#include "fx/aether/aether_strike_fx.h"

#include "battle_game.h"
#include "engine/position_component.h"

namespace grivvet::game {

void spawnAetherTalonDashMotes(BattleGame&, FighterComponent*, double) {}
void spawnAetherMawThrust(BattleGame&, FighterComponent*, FighterComponent*, double) {}

PositionComponent* spawnAetherWaveAFlight(BattleGame& scene, const QString&, FighterComponent*,
                                          QPointF from, QPointF) {
  auto anchor = std::make_unique<PositionComponent>(from, QSizeF(1, 1), Anchor::center);
  anchor->setPriority(100);
  return scene.add(std::move(anchor));
}

}  // namespace grivvet::game

namespace grivvet::game {

void spawnAetherWaspsCast(BattleGame&, FighterComponent*) {}
void spawnAetherLodestoneCast(BattleGame&, FighterComponent*, FighterComponent*) {}
void spawnAetherWaveACharge(BattleGame&, FighterComponent*, const QString&) {}
void spawnAetherWaveAHit(BattleGame&, const QString&, FighterComponent*, FighterComponent*,
                         double) {}

}  // namespace grivvet::game
