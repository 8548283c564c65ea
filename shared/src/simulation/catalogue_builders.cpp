#include "simulation/catalogue_builders.h"

namespace grivvet::catalogue {

std::shared_ptr<BattleAction> makeAction(const Row& row) {
  auto a = std::make_shared<BattleAction>();
  a->id = row.id;
  a->name = row.name;
  a->description = row.description;
  a->rarity = row.rarity;
  a->type = row.type;
  a->visual = row.visual;
  a->damageType = row.damageType;
  if (row.visualKey) a->visualKey = row.visualKey;
  a->iconSheet = row.iconSheet;
  a->iconIndex = row.iconIndex;
  a->power = row.power;
  a->energyCost = row.energyCost;
  for (AbilityTag t : row.tags)
    if (!a->hasTag(t)) a->tags.push_back(t);
  return a;
}

}  // namespace grivvet::catalogue
