#pragma once
// The fire vortex on a fighter: "fire_vortex_timeline" with twenty embers of the fire palette
// bursting around the fighter, then falling and fading.

#include <cstdint>
#include <optional>

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class FxHost;

// Throws the embers and starts the timeline on the fighter; false when the timeline is missing
// (the embers fly all the same).
bool spawnFireVortex(FxHost& scene, PositionComponent* fighter,
                     std::optional<std::uint64_t> seed = std::nullopt);

}  // namespace grivvet::fx
