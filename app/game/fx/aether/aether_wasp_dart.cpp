/*
 * Builds a wasp's shot centred on the given point, copying the animation and size of the entity's
 * visual or using a bare 1 by 1 component when there is none to copy.
 */
#include "fx/aether/aether_wasp_dart.h"

#include "components/deployed_entity_component.h"
#include "engine/position_component.h"
#include "engine/sprite_component.h"

namespace grivvet::game {

// The dynamic cast also yields null for a missing visual, so that case takes the plain branch too.
std::unique_ptr<PositionComponent> spawnAetherWaspDart(const DeployedEntityComponent& entity,
                                                       QPointF position) {
  std::unique_ptr<PositionComponent> dart;
  // The shot wears the wasp's own animation when the entity draws one.
  if (auto* drawn = dynamic_cast<const SpriteAnimationComponent*>(entity.visual());
      drawn && !drawn->animation().isEmpty()) {
    auto sprite = std::make_unique<SpriteAnimationComponent>(drawn->animation(), position,
                                                             drawn->size(), Anchor::center);
    sprite->paint().nearest = true;
    dart = std::move(sprite);
  } else {
    dart = std::make_unique<PositionComponent>(position, QSizeF(1, 1), Anchor::center);
  }
  dart->setPriority(100);
  // Shots of an owner other than P1 are mirrored about their centre, which leaves their position
  // unchanged.
  if (!entity.ownerIsP1()) dart->setScale({-1, 1});
  return dart;
}

}  // namespace grivvet::game
