/*
 * Restores the calling thread's hit context; the values must match the header's initialisers.
 */
#include "simulation/damage_context.h"

namespace grivvet {

void DamageContext::reset() {
  current = DamageType::melee;
  currentAction = nullptr;
  defenseIgnore = 0.0;
  evasionBypass = 0;
}

}  // namespace grivvet
