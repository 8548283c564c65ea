#pragma once
// Abilities whose own playback shows a part of their outcome, so the turn result leaves that part
// out.

#include <string>

namespace grivvet::fx::ability {

// The ability shows its own energy drain: the turn result adds no regain row for its hit.
bool showsOwnEnergyDrain(const std::string& abilityId);
// The ability blinks its target itself: the turn result adds no damage blink for its hit.
bool blinksTargetItself(const std::string& abilityId);
// The ability plays its own impact: the turn result adds no elemental hit effect.
bool playsOwnImpact(const std::string& abilityId);

}  // namespace grivvet::fx::ability
