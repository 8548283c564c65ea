/*
 * Builds one strike out of a core move and a list of modifier moves. Totals start from the core's
 * values in local variables, each modifier is folded in by list order, and the results are written
 * into a copy of the core at the end. The core and the modifiers are only read, because they are
 * shared. Tags and effects are taken from each modifier whatever its type, while numbers depend on
 * the type.
 */
#include "simulation/core_modifier_fusion.h"

#include <algorithm>

#include "simulation/arith.h"
#include "simulation/over_time_effects.h"

namespace grivvet {

ActionPtr CoreModifierFusion::compose(const ActionPtr& core,
                                      const std::vector<ActionPtr>& modifiers) {
  // With nothing to fold in, the caller gets the same handle back and not a copy.
  if (modifiers.empty()) return core;
  std::vector<AbilityTag> tags = core->tags;
  EffectTemplates selfEffects, targetEffects;
  // Effects are cloned so that the fused move shares no effect object with the core.
  for (const EffectTemplate& e : core->selfEffects) selfEffects.push_back(e->clone());
  for (const EffectTemplate& e : core->targetEffects) targetEffects.push_back(e->clone());
  int64_t power = core->power;
  double lifesteal = core->lifesteal;
  double defenseScaling = core->defenseScaling;
  double missingHpScaling = core->missingHpScaling;
  int64_t recoil = core->recoil;
  int64_t selfDamage = core->selfDamage;
  // A comparison that is not true (a NaN) keeps the accumulated value.
  auto larger = [](double acc, double v) { return v > acc ? v : acc; };

  for (const ActionPtr& m : modifiers) {
    // Core tags stay first and a tag already present is skipped, so the merged list keeps the
    // order of first appearance.
    for (AbilityTag t : m->tags)
      if (std::find(tags.begin(), tags.end(), t) == tags.end()) tags.push_back(t);
    for (const EffectTemplate& e : m->selfEffects) selfEffects.push_back(e->clone());
    for (const EffectTemplate& e : m->targetEffects) targetEffects.push_back(e->clone());
    switch (m->type) {
      case ActionType::attack:
        // Half of the power is added, rounded for each modifier on its own: two modifiers of power
        // 7 add 4 + 4 = 8, not 7.
        power = checkedAdd(power, roundHalfAway(static_cast<double>(m->power) * 0.5));
        // Lifesteal and the scalings take the largest value instead of a sum: 0.1 on the core with
        // modifiers of 0.2 and 0.3 gives 0.3. Recoil and self damage below do add up, in full.
        lifesteal = larger(lifesteal, m->lifesteal);
        defenseScaling = larger(defenseScaling, m->defenseScaling);
        missingHpScaling = larger(missingHpScaling, m->missingHpScaling);
        recoil = checkedAdd(recoil, m->recoil);
        selfDamage = checkedAdd(selfDamage, m->selfDamage);
        break;
      case ActionType::zone:
        power = checkedAdd(power, roundHalfAway(static_cast<double>(m->power) * 0.5));
        break;
      case ActionType::heal:
        // A heal adds no power to the strike. Its full power becomes a one-turn heal on the user,
        // with an id built from the modifier's id so that heals from different modifiers stay
        // distinct.
        selfEffects.push_back(std::make_shared<HealOverTimeEffect>(
            HealOverTimeEffect::Params{.id = "combo_heal_" + m->id,
                                       .name = "Empowered Mend",
                                       .description = "Healing folded in from " + m->name + ".",
                                       .duration = 1,
                                       .healAmount = m->power,
                                       .target = EffectTarget::self}));
        // This adds where attacks take the maximum, so modifier order matters. From a core at 0, a
        // heal and then an attack with 0.2 ends at 0.3; the attack first and then the heal ends at
        // 0.5.
        if (core->type == ActionType::attack) lifesteal += 0.3;
        break;
      // These types contribute only the tags and effects merged above.
      case ActionType::buff:
      case ActionType::deploy:
        break;
    }
  }
  // Fields not assigned here keep the core's values. The vectors are moved out of the locals,
  // which must not be read afterwards.
  return core->copyWith([&](BattleAction& a) {
    a.tags = std::move(tags);
    a.selfEffects = std::move(selfEffects);
    a.targetEffects = std::move(targetEffects);
    a.power = power;
    a.lifesteal = lifesteal;
    a.defenseScaling = defenseScaling;
    a.missingHpScaling = missingHpScaling;
    a.recoil = recoil;
    a.selfDamage = selfDamage;
  });
}

}  // namespace grivvet
