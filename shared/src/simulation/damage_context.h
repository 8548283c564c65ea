#pragma once
// The context of the one hit being resolved, so that effect hooks, which only receive fighters and
// an amount, can see the ability and damage type of the hit and add defense penetration and
// evasion bypass to it. Outside a hit it holds its reset values (melee, no ability). It is one
// record per thread: resolution is not re-entrant, and a thread resolves one battle at a time.

#include <cstdint>

#include "simulation/ability_enums.h"

namespace grivvet {

class BattleAction;

struct DamageContext {
  // Defined inline with constant initialisers: every user then reaches the thread-local storage
  // directly, without the initialisation wrapper that a definition in one .cpp file implies.
  static constinit inline thread_local DamageType current = DamageType::melee;
  static constinit inline thread_local const BattleAction* currentAction = nullptr;
  static constinit inline thread_local double defenseIgnore = 0.0;
  static constinit inline thread_local int64_t evasionBypass = 0;

  static void reset();
};

}  // namespace grivvet
