/*
 * Forwards to CombinedBattleAction after asking asCombined whether the action is a combo.
 */
#include "simulation/combo_bridge.h"

#include <nlohmann/json.hpp>

#include "simulation/combined_battle_action.h"

namespace grivvet {

ActionPtr comboFromComponentsJson(const nlohmann::ordered_json& components) {
  return CombinedBattleAction::fromComponentsJson(components);
}

std::vector<ActionPtr> comboComponents(const BattleAction& action) {
  const CombinedBattleAction* combo = action.asCombined();
  if (!combo) return {};
  return combo->components;
}

ActionPtr comboWithComponent(const BattleAction& combo, const ActionPtr& component) {
  const CombinedBattleAction* c = combo.asCombined();
  // A plain ability comes back as itself; shared_from_this needs it to be owned by a shared_ptr
  // already.
  if (!c) return combo.shared_from_this();
  return c->withComponent(component);
}

}  // namespace grivvet
