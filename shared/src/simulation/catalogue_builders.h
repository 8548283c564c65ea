#pragma once
// Internal helpers of the catalogues: one call per ability row, effect templates from their
// parameter records. Not part of the public model.

#include <memory>
#include <optional>
#include <vector>

#include "simulation/battle_action.h"
#include "simulation/item_passive.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet::catalogue {

struct Row {
  const char* id;
  const char* name;
  ItemRarity rarity;
  ActionType type;
  ActionVisual visual;
  DamageType damageType;
  const char* visualKey;  // nullptr: none
  std::int64_t iconSheet;
  std::int64_t iconIndex;
  std::int64_t power;
  std::int64_t energyCost;
  std::vector<AbilityTag> tags;
  const char* description;
};

std::shared_ptr<BattleAction> makeAction(const Row& row);

template <class E>
EffectTemplate fx(typename E::Params params) {
  return std::make_shared<const E>(std::move(params));
}

inline std::shared_ptr<DoTEffect> dotTemplate(DoTEffect::Params params) {
  return std::make_shared<DoTEffect>(std::move(params));
}

}  // namespace grivvet::catalogue
