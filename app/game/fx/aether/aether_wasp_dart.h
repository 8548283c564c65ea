#pragma once
// The shot of the deployed aether wasps: the component that flies from the swarm to its target.

#include <QPointF>

#include <memory>

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class DeployedEntityComponent;

// A shot of the deployed wasps, not yet added: the caller adds and flies it.
std::unique_ptr<PositionComponent> spawnAetherWaspDart(const DeployedEntityComponent& entity,
                                                       QPointF position);

}  // namespace grivvet::game
