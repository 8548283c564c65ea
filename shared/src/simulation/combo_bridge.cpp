#include "simulation/combo_bridge.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#if __has_include("simulation/combined_battle_action.h")
#include "simulation/combined_battle_action.h"
#define GRIVVET_HAVE_COMBOS 1
#endif

namespace grivvet {

#ifdef GRIVVET_HAVE_COMBOS
ActionPtr comboFromComponentsJson(const nlohmann::ordered_json& components) {
  return CombinedBattleAction::fromComponentsJson(components);
}
std::vector<ActionPtr> comboComponents(const BattleAction& action) {
  const CombinedBattleAction* combo = action.asCombined();
  if (!combo) return {};
  return std::vector<ActionPtr>(combo->components.begin(), combo->components.end());
}
ActionPtr comboWithComponent(const BattleAction& combo, const ActionPtr& component) {
  return combo.asCombined()->withComponent(component);
}
#else
ActionPtr comboFromComponentsJson(const nlohmann::ordered_json&) {
  throw std::logic_error("combined abilities are not available in this build");
}
std::vector<ActionPtr> comboComponents(const BattleAction&) { return {}; }
ActionPtr comboWithComponent(const BattleAction& combo, const ActionPtr&) {
  return combo.shared_from_this();
}
#endif

}  // namespace grivvet
