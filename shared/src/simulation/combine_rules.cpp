/*
 * Holds the rules for merging abilities and the numbers that depend on the component count. Combos
 * are flattened to their components first, so joining two combos is judged like joining all their
 * parts.
 */
#include "simulation/combine_rules.h"

#include <unordered_set>

#include "simulation/arith.h"
#include "simulation/combined_battle_action.h"

namespace grivvet {

std::optional<std::string> CombineRules::validatePair(const BattleAction& a,
                                                      const BattleAction& b) {
  // Borrowed pointers into a and b, used only during this call.
  std::vector<const BattleAction*> list;
  auto append = [&list](const BattleAction& x) {
    if (const CombinedBattleAction* combo = x.asCombined())
      for (const ActionPtr& c : combo->components) list.push_back(c.get());
    else
      list.push_back(&x);
  };
  append(a);
  append(b);
  for (const BattleAction* x : list)
    if (x->rarity != list.front()->rarity) return "Abilities must be the same rarity";
  // The limit counts flattened parts: a combo of 3 joined with another of 3 makes 6 and is
  // refused.
  if (list.size() > 5) return "Max 5 abilities per combo";
  // Ids alone are compared, so one ability at two levels is still a duplicate.
  std::unordered_set<std::string> ids;
  for (const BattleAction* x : list) ids.insert(x->id);
  if (ids.size() != list.size()) return "Cannot combine duplicate abilities";
  return std::nullopt;
}

double CombineRules::energyMultiplier(int64_t count) {
  // Indexed by component count; 5 and above share 1.9.
  static constexpr double kTable[] = {1.0, 1.0, 1.2, 1.4, 1.65, 1.9};
  if (count < 2) return 1.0;
  if (count >= 6) return kTable[5];
  return kTable[count];
}

int64_t CombineRules::uncombineCost(ItemRarity rarity, int64_t componentCount) {
  int64_t price = 0;
  switch (rarity) {
    case ItemRarity::common:
      price = 50;
      break;
    case ItemRarity::rare:
      price = 100;
      break;
    case ItemRarity::epic:
      price = 200;
      break;
    case ItemRarity::legendary:
      price = 400;
      break;
  }
  // Three rare components cost (3 - 1) * 100 = 200, and a single one costs 0.
  return checkedMul(componentCount - 1, price);
}

bool CombineRules::isUnlocked(int64_t level) {
  return level >= 50;
}

std::vector<ActionPtr> CombineRules::componentsOf(const ActionPtr& ability) {
  if (const CombinedBattleAction* combo = ability->asCombined()) return combo->components;
  return {ability};
}

}  // namespace grivvet
