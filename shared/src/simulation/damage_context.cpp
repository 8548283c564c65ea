#include "simulation/damage_context.h"

namespace grivvet {

thread_local DamageType DamageContext::current = DamageType::melee;
thread_local const BattleAction* DamageContext::currentAction = nullptr;
thread_local double DamageContext::defenseIgnore = 0.0;
thread_local int64_t DamageContext::evasionBypass = 0;

void DamageContext::reset() {
  current = DamageType::melee;
  currentAction = nullptr;
  defenseIgnore = 0.0;
  evasionBypass = 0;
}

}  // namespace grivvet
