#pragma once
// The shell crack on a struck fighter.

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class FxHost;

// "shell_crack_timeline" on the target, mirrored unless the attacker is the left fighter.
void spawnShellCrack(FxHost& scene, PositionComponent* target, bool casterIsLeft);

}  // namespace grivvet::fx
