/*
 * Builds the two carriers that aether shots fly on, both with a centre anchor and priority 100.
 * The wave flight's carrier goes straight into the scene, which then owns it, while the wasp's
 * dart is handed back still owned by the caller. Neither sets itself in motion here, so the caller
 * moves both.
 */
#include "fx/aether/aether_strike_fx.h"

#include "battle_game.h"
#include "components/deployed_entity_component.h"
#include "engine/position_component.h"
#include "engine/sprite_component.h"

namespace grivvet::game {

void spawnAetherTalonDashMotes(BattleGame&, FighterComponent*, double) {}
void spawnAetherMawThrust(BattleGame&, FighterComponent*, FighterComponent*, double) {}

// A 1 by 1 box centred on `from` serves as the carrier. Ownership passes to the scene, so the
// returned pointer is for moving it and must not be deleted.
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

namespace grivvet::game {

std::unique_ptr<PositionComponent> spawnAetherWaspDart(const DeployedEntityComponent& entity,
                                                       QPointF position) {
  std::unique_ptr<PositionComponent> dart;
  // The shot wears the wasp's own animation when the entity draws one.
  if (auto* drawn = dynamic_cast<const SpriteAnimationComponent*>(entity.visual());
      drawn && !drawn->animation().isEmpty()) {
    auto sprite = std::make_unique<SpriteAnimationComponent>(drawn->animation(), position,
                                                             drawn->size(), Anchor::center);
    // Nearest sampling keeps the pixel art's edges hard when it is scaled.
    sprite->paint().nearest = true;
    dart = std::move(sprite);
  } else {
    // Without an animation the caller still gets a component to fly, never null.
    dart = std::make_unique<PositionComponent>(position, QSizeF(1, 1), Anchor::center);
  }
  dart->setPriority(100);
  // With the centre anchor the mirroring turns the dart in place instead of shifting it sideways.
  if (!entity.ownerIsP1()) dart->setScale({-1, 1});
  return dart;
}
void spawnAetherWaspSting(BattleGame&, FighterComponent*, FighterComponent*) {}

}  // namespace grivvet::game
