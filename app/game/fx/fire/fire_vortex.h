#pragma once
// The fire vortex on a fighter. Quiet until the fire family is built.

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class FxHost;

// "fire_vortex_timeline" on the fighter with rising embers; false when the timeline is missing.
bool spawnFireVortex(FxHost& scene, PositionComponent* fighter);

}  // namespace grivvet::fx
