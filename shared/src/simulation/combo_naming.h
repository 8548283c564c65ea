#pragma once
// The name of a combo (from its components' tags and types) and the id of the combo intro the
// battle scene plays. Both count, per tag, the components that carry it.

#include <string>
#include <vector>

#include "simulation/battle_action.h"

namespace grivvet {

struct ComboNaming {
  static std::string nameFor(const std::vector<ActionPtr>& components);
};

struct ComboFx {
  // "combo_overdrive", "combo_tempest", "combo_ascension" or "combo_cataclysm".
  static std::string fxIdFor(const std::vector<ActionPtr>& components);
};

}  // namespace grivvet
