/*
 * Builds a combo from a component list and converts it to and from JSON. The constructor works out
 * the id, texts, cost and tags, so an edit, a decode or a component swap makes a new combo through
 * make instead of changing one in place. Order matters throughout, because the first component is
 * the core.
 */
#include "simulation/combined_battle_action.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "models/json_read.h"
#include "simulation/arith.h"
#include "simulation/combine_rules.h"
#include "simulation/combo_naming.h"

namespace grivvet {
namespace {

// Returns its argument so that the check can stand before front(), which is undefined on an empty
// vector.
const std::vector<ActionPtr>& requireComponents(const std::vector<ActionPtr>& components) {
  if (components.empty()) throw std::invalid_argument("a combo needs at least one component");
  return components;
}

}  // namespace

CombinedBattleAction::CombinedBattleAction(std::vector<ActionPtr> list)
    : components(std::move(list)) {
  // Reads the member, since list has already been moved from. The reference stays valid because
  // components owns the core.
  const BattleAction& core = *requireComponents(components).front();
  id = "combo:";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) id += "+";
    // The order is part of the id: bear_paw then fox_cheap gives "combo:bear_paw+fox_cheap", the
    // reverse another id.
    id += components[i]->id;
  }
  name = ComboNaming::nameFor(components);
  if (components.size() >= 2) {
    description = "CORE: " + core.name + ", empowered by ";
    for (size_t i = 1; i < components.size(); ++i) {
      if (i > 1) description += ", ";
      description += components[i]->name;
    }
    description += ".";
  } else {
    description = core.description;
  }
  type = core.type;
  power = core.power;
  iconKey = core.iconKey;
  iconSheet = core.iconSheet;
  iconIndex = core.iconIndex;
  visual = core.visual;
  visualKey = core.visualKey;
  rarity = core.rarity;
  level = core.level;
  priority = core.priority;
  int64_t costSum = 0;
  for (const ActionPtr& c : components) costSum = checkedAdd(costSum, c->energyCost);
  // Costs 35 and 25 give 60 * 1.2 = 72 for two components.
  energyCost =
      roundHalfAway(static_cast<double>(costSum) *
                    CombineRules::energyMultiplier(static_cast<int64_t>(components.size())));
  for (const ActionPtr& c : components)
    for (AbilityTag t : c->tags)
      if (std::find(tags.begin(), tags.end(), t) == tags.end()) tags.push_back(t);
}

std::shared_ptr<const CombinedBattleAction> CombinedBattleAction::make(
    std::vector<ActionPtr> list) {
  return std::make_shared<const CombinedBattleAction>(std::move(list));
}

// A combo's fields follow from its components, so the edit has nothing of its own to set.
ActionPtr CombinedBattleAction::copyWith(const Edit&) const {
  return make(components);
}

nlohmann::ordered_json CombinedBattleAction::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // Writes the core's id, not the "combo:" one; the component list is what restores the combo.
  j["id"] = components.front()->id;
  j["level"] = components.front()->level;
  j["combinedComponents"] = componentsToJson();
  return j;
}

nlohmann::ordered_json CombinedBattleAction::componentsToJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // List order is kept so that the core is still first after loading.
  for (const ActionPtr& c : components) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["id"] = c->id;
    entry["level"] = c->level;
    list.push_back(std::move(entry));
  }
  return list;
}

std::shared_ptr<const CombinedBattleAction> CombinedBattleAction::fromComponentsJson(
    const nlohmann::ordered_json& list) {
  if (!list.is_array()) throw DecodeError("type error: \"combinedComponents\" must be a list");
  // Checked here so that bad data gives a DecodeError, not the constructor's invalid_argument.
  if (list.empty()) throw DecodeError("a combo needs at least one component");
  std::vector<ActionPtr> parts;
  parts.reserve(list.size());
  for (const auto& element : list) {
    json_read::requireObject(element, "combined component");
    const std::string componentId = json_read::requiredString(element, "id");
    ActionPtr ability = BattleAction::getById(componentId);
    // One unknown id rejects the whole combo; dropping it would change the cost and name, or even
    // the core.
    if (!ability) throw DecodeError("Combined component " + componentId + " not found in registry");
    const int64_t level = json_read::truncatedNumber(element, "level", 1);
    parts.push_back(BattleAction::atLevel(ability, level));
  }
  return make(std::move(parts));
}

ActionPtr CombinedBattleAction::withComponent(const ActionPtr& component) const {
  // Copies the pointers only, so this combo stays as it was and the other components are shared.
  std::vector<ActionPtr> copy = components;
  for (ActionPtr& c : copy) {
    if (c->id == component->id) {
      c = component;
      break;
    }
  }
  // Rebuilding refreshes what depends on the swapped part, such as the combo's level when the core
  // is replaced.
  return make(std::move(copy));
}

}  // namespace grivvet
