#pragma once
// Species cut-ins: the designed sequence that replaces a combination's combo intro.

#include "simulation/battle_log.h"
#include "simulation/fighter.h"

namespace grivvet::game {

// True when the entry's combination has a species cut-in, which then replaces the combo intro.
bool cutInPlaysFor(const Fighter& fighter, const BattleLog& log);

}  // namespace grivvet::game
