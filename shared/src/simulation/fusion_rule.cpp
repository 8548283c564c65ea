/*
 * Decides whether the parts of a combo are alike enough to be shown as one strike, and builds that
 * strike. tryFuse asks fuses first, then goes once through the components, adding up amounts,
 * taking the largest of the fractions and joining effects and tags. What cannot be added, such as
 * icon and priority, comes from the first component, while name and rarity come from the combo.
 * The components themselves are not changed.
 */
#include "simulation/fusion_rule.h"

#include <algorithm>

#include "simulation/arith.h"
#include "simulation/combine_rules.h"
#include "simulation/combined_battle_action.h"

namespace grivvet {
namespace {

// Sharing a tag outside this list does not make attacks fuse, though tryFuse still merges such
// tags into the strike.
constexpr AbilityTag kElemental[] = {AbilityTag::fire,     AbilityTag::poison, AbilityTag::leech,
                                     AbilityTag::electric, AbilityTag::aether, AbilityTag::nature,
                                     AbilityTag::tech};

}  // namespace

// One elemental tag must be on every component; overlaps between pairs are not enough. Fire and
// poison, poison and leech, fire and leech share a tag pair by pair, yet none runs through all
// three, so they do not fuse.
bool FusionRule::fuses(const std::vector<ActionPtr>& c) {
  // Also keeps c.front() below from being called on an empty list.
  if (c.size() < 2) return false;
  for (const ActionPtr& a : c) {
    if (a->type != ActionType::attack) return false;
    if (a->damageType != c.front()->damageType) return false;
  }
  std::vector<AbilityTag> shared;
  for (AbilityTag t : c.front()->tags)
    if (std::find(std::begin(kElemental), std::end(kElemental), t) != std::end(kElemental))
      shared.push_back(t);
  // Starts from the first component's elemental tags and strikes out those a later component
  // lacks.
  for (size_t i = 1; i < c.size(); ++i)
    std::erase_if(shared, [&](AbilityTag t) { return !c[i]->hasTag(t); });
  return !shared.empty();
}

// Components with ids a and b give the id "fused:a+b", so the same parts in another order give
// another id. Sums that leave the 64-bit range throw.
ActionPtr FusionRule::tryFuse(const CombinedBattleAction& combo) {
  const std::vector<ActionPtr>& c = combo.components;
  if (!fuses(c)) return nullptr;
  const BattleAction& first = *c.front();
  auto strike = std::make_shared<BattleAction>();
  strike->id = "fused:";
  strike->description = "Fused strike of ";
  int64_t power = 0, cost = 0, gain = 0, recoil = 0, selfDamage = 0;
  double lifesteal = c.front()->lifesteal, defenseScaling = c.front()->defenseScaling,
         missingHpScaling = c.front()->missingHpScaling;
  // Pairwise maximum that keeps the later value unless the earlier is strictly larger.
  auto maxOf = [](double acc, double v) { return acc > v ? acc : v; };
  for (size_t i = 0; i < c.size(); ++i) {
    const BattleAction& a = *c[i];
    if (i > 0) {
      strike->id += "+";
      strike->description += " + ";
      lifesteal = maxOf(lifesteal, a.lifesteal);
      defenseScaling = maxOf(defenseScaling, a.defenseScaling);
      missingHpScaling = maxOf(missingHpScaling, a.missingHpScaling);
    }
    strike->id += a.id;
    strike->description += a.name;
    power = checkedAdd(power, a.power);
    cost = checkedAdd(cost, a.energyCost);
    gain = checkedAdd(gain, a.energyGain);
    recoil = checkedAdd(recoil, a.recoil);
    selfDamage = checkedAdd(selfDamage, a.selfDamage);
    // Effects are appended in component order and duplicates stay; tags are taken over once.
    strike->selfEffects.insert(strike->selfEffects.end(), a.selfEffects.begin(),
                               a.selfEffects.end());
    strike->targetEffects.insert(strike->targetEffects.end(), a.targetEffects.begin(),
                                 a.targetEffects.end());
    for (AbilityTag t : a.tags)
      if (!strike->hasTag(t)) strike->tags.push_back(t);
  }
  strike->description += ".";
  strike->name = combo.name;
  strike->type = ActionType::attack;
  // Ten percent of the summed power is given up: 20 and 30 make 50, and the strike has 45.
  // Rounding the sum instead of each part keeps rounding errors from adding up.
  strike->power = roundHalfAway(static_cast<double>(power) * 0.9);
  strike->energyCost = roundHalfAway(
      static_cast<double>(cost) * CombineRules::energyMultiplier(static_cast<int64_t>(c.size())));
  strike->energyGain = gain;
  strike->lifesteal = lifesteal;
  strike->defenseScaling = defenseScaling;
  strike->missingHpScaling = missingHpScaling;
  strike->recoil = recoil;
  strike->selfDamage = selfDamage;
  // The look, level, priority and damage type follow the first component; fuses has made sure that
  // the damage type is the same for the rest.
  strike->iconKey = first.iconKey;
  strike->iconSheet = first.iconSheet;
  strike->iconIndex = first.iconIndex;
  strike->visual = first.visual;
  strike->visualKey = first.visualKey;
  strike->level = first.level;
  strike->priority = first.priority;
  strike->damageType = first.damageType;
  strike->rarity = combo.rarity;
  return strike;
}

}  // namespace grivvet
