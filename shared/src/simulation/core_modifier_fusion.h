#pragma once
// Folds a combo's modifier abilities into its core: the strike a combo fights with.

#include <vector>

#include "simulation/battle_action.h"

namespace grivvet {

struct CoreModifierFusion {
  // The core itself without modifiers; else a copy of the core with merged tags, cloned effects,
  // and the power, lifesteal and scalings that the modifiers add by their type.
  static ActionPtr compose(const ActionPtr& core, const std::vector<ActionPtr>& modifiers);
};

}  // namespace grivvet
