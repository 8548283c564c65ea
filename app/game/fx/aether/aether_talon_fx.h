#pragma once
// The aether talon: its charge on the caster, motes along a dash and the hit rune that releases
// the held talon on the target. Quiet until the aether family is built.

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class FxHost;

void spawnAetherTalonCharge(FxHost& scene, PositionComponent* caster, double feetScale = 1);
void spawnAetherTalonDashMotes(FxHost& scene, PositionComponent* fighter, double seconds);
void spawnAetherTalonHitRune(FxHost& scene, PositionComponent* caster, PositionComponent* target);

}  // namespace grivvet::fx
