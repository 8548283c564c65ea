#pragma once
// CombinedBattleAction: a combo of abilities of one rarity that fills one loop slot and acts as
// one ability. Component 0 is the core, the others its modifiers; every inherited field is derived
// from the components at construction. Copies with edits ignore the edits and rebuild the combo.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <vector>

#include "simulation/battle_action.h"

namespace grivvet {

class CombinedBattleAction final : public BattleAction {
 public:
  // components must not be empty.
  explicit CombinedBattleAction(std::vector<ActionPtr> components);
  static std::shared_ptr<const CombinedBattleAction> make(std::vector<ActionPtr> components);

  const std::vector<ActionPtr> components;

  const CombinedBattleAction* asCombined() const override { return this; }
  ActionPtr copyWith(const Edit& edit) const override;

  // {"id": core id, "level": core level, "combinedComponents": [...]}.
  nlohmann::ordered_json toJson() const override;
  nlohmann::ordered_json componentsToJson() const;
  // Throws DecodeError "Combined component <id> not found in registry" for an unknown id.
  static std::shared_ptr<const CombinedBattleAction> fromComponentsJson(
      const nlohmann::ordered_json& list);
  // A new combo with the first component of the same id replaced; unchanged copy when none matches.
  ActionPtr withComponent(const ActionPtr& component) const;
};

}  // namespace grivvet
