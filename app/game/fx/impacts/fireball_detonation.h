#pragma once
// The procedural fireball's explosion at a fighter's chest, sized for the caster.

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::game {

// A fireball blast of the size at once, at the target's anchor raised by 0.45 of its height.
void detonateFireballAt(Component& scene, PositionComponent* target, double size);

}  // namespace grivvet::game
