#pragma once
// The few combo operations the fighter and slot records need, kept behind plain functions so the
// records do not depend on the combo class's header.

#include <nlohmann/json_fwd.hpp>

#include "simulation/battle_action.h"

namespace grivvet {

// Builds a combo from a "combinedComponents" list.
ActionPtr comboFromComponentsJson(const nlohmann::ordered_json& components);
// The components of a combo, in order (empty for a plain ability).
std::vector<ActionPtr> comboComponents(const BattleAction& action);
// A new combo with the first component of the same id replaced by the given ability.
ActionPtr comboWithComponent(const BattleAction& combo, const ActionPtr& component);

}  // namespace grivvet
