#pragma once
// The shell crack on a hit target. Quiet until the earth family is built.

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class FxHost;

// "shell_crack_timeline" on the target, mirrored when the caster is not the left fighter.
void spawnShellCrack(FxHost& scene, PositionComponent* target, bool casterIsLeft);

}  // namespace grivvet::fx
