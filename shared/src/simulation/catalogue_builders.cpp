/*
 * Turns rows of the ability tables into BattleAction objects. A row passes through makeAction for
 * the part it must give and then applyExtras for the optional part, and makeAbility runs both in
 * that order. Each call returns a fresh action that its caller may still change.
 */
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
  // nullptr stands for no key, and assigning it to a string would be undefined, so the action's
  // own value stays.
  if (row.visualKey) a->visualKey = row.visualKey;
  a->iconSheet = row.iconSheet;
  a->iconIndex = row.iconIndex;
  a->power = row.power;
  a->energyCost = row.energyCost;
  // Tags keep their first-seen order and a repeat is dropped.
  for (AbilityTag t : row.tags)
    if (!a->hasTag(t)) a->tags.push_back(t);
  return a;
}

namespace {

template <class Field, class Value>
void setIfGiven(Field& field, const std::optional<Value>& value) {
  // Tests presence, not value: a given 0 or false still overwrites the default.
  if (value) field = *value;
}

}  // namespace

void applyExtras(BattleAction& a, const Extras& e) {
  if (e.iconKey) a.iconKey = e.iconKey;
  setIfGiven(a.energyGain, e.energyGain);
  setIfGiven(a.speed, e.speed);
  // Both effect lists are replaced even when the extras leave them empty.
  a.selfEffects = e.selfEffects;
  a.targetEffects = e.targetEffects;
  setIfGiven(a.defenseScaling, e.defenseScaling);
  setIfGiven(a.recoil, e.recoil);
  setIfGiven(a.lifesteal, e.lifesteal);
  setIfGiven(a.missingHpScaling, e.missingHpScaling);
  setIfGiven(a.priority, e.priority);
  setIfGiven(a.selfDamage, e.selfDamage);
  setIfGiven(a.hits, e.hits);
  setIfGiven(a.hitsPerLevel, e.hitsPerLevel);
  setIfGiven(a.effectChance, e.effectChance);
  setIfGiven(a.damagePerBurn, e.damagePerBurn);
  setIfGiven(a.cleansesSelf, e.cleansesSelf);
  setIfGiven(a.poisonDurationBonus, e.poisonDurationBonus);
  setIfGiven(a.poisonDamageMultiplier, e.poisonDamageMultiplier);
  // The action's cooldown is itself optional, so the whole optional is assigned.
  if (e.cooldown) a.cooldown = e.cooldown;
  setIfGiven(a.oncePerBattle, e.oncePerBattle);
  setIfGiven(a.poolDamagePercent, e.poolDamagePercent);
  setIfGiven(a.energyDrain, e.energyDrain);
  setIfGiven(a.stealsEnergy, e.stealsEnergy);
  setIfGiven(a.energyOnHit, e.energyOnHit);
}

std::shared_ptr<BattleAction> makeAbility(const AbilityRow& row) {
  auto a = makeAction(row.row);
  applyExtras(*a, row.extras);
  return a;
}

}  // namespace grivvet::catalogue
