/*
 * Answers small questions about an ability from its catalogue fields, ids and tags, and keeps no
 * state. The projectile and log-owner checks feed routeForEntry, which picks the strike an entry
 * plays. Splash form, frame and colours are worked out separately, the frame taking the form as
 * input. contactPhasesFor turns damage and the step script into an ordered list of reactions,
 * which hasPhase can then query.
 */
#include "fx/ability/ability_routing.h"

#include <algorithm>
#include <cmath>

#include "fx/ability/ability_palette.h"
#include "fx/ability/projectile_cells.h"
#include "simulation/protective_effects.h"

namespace grivvet::fx::ability {

bool hasPhase(const ContactPhases& phases, ContactPhase phase) {
  return std::find(phases.begin(), phases.end(), phase) != phases.end();
}

bool routesAsProjectile(const BattleAction& action) {
  if (action.visual == ActionVisual::projectile) return true;
  // These three fly along flight timelines of their own.
  if (action.id == "moth_dust" || action.id == "revolver" || action.id == "drill_shot") return true;
  // An entry in the projectile cell table is enough by itself, so an ability tagged melee still
  // flies if it has a cell; the tag test below is the last resort.
  if (hasProjectileCell(action.id)) return true;
  return action.hasTag(AbilityTag::projectile) && !action.hasTag(AbilityTag::melee);
}

bool entityOwnsLog(const BattleAction& entityAbility, std::string_view name,
                   const BattleAction* resolved) {
  // The resolved ability wins by id, so ownership holds even when the entry's name matches neither
  // the ability nor its effects.
  if (resolved && resolved->id == entityAbility.id) return true;
  if (entityAbility.name == name) return true;
  const auto named = [&](const EffectTemplates& effects) {
    // Effect lists may hold null templates, which are skipped.
    return std::any_of(effects.begin(), effects.end(),
                       [&](const EffectTemplate& e) { return e && e->name == name; });
  };
  return named(entityAbility.selfEffects) || named(entityAbility.targetEffects);
}

ActionPtr entityActionOwningLog(std::string_view name) {
  for (const ActionPtr& action : BattleAction::allActionsList()) {
    // Other types are passed over, so an attack that shares the name can't claim the entry. When
    // several abilities match, registry order decides.
    if (action->type != ActionType::deploy && action->type != ActionType::zone) continue;
    if (entityOwnsLog(*action, name)) return action;
  }
  return nullptr;
}

bool dotLingersAsSporeCloud(const BattleAction& action, const std::optional<std::string>& fx) {
  return fx == "spore_cloud" && elementFor(action) == "poison";
}

bool dotLingersAsFlameGround(const BattleAction& action, const std::optional<std::string>& fx) {
  // An absent fx also passes, since an empty optional differs from "poison".
  return elementFor(action) == "fire" && fx != "poison";
}

SplashForm splashFormFor(const BattleAction& action) {
  // The visual key is tried before ids and tags, so a "tech" ability tagged crit still splashes as
  // an impact.
  const std::string key = action.visualKey.value_or("");
  if (key == "slash" || key == "slash_leech") return SplashForm::slash;
  if (key == "impact" || key == "tech" || key == "tech_sentry") return SplashForm::impact;
  if (action.id == "broadsword" || action.id == "katana" || action.id == "quick_slash")
    return SplashForm::slash;
  if (action.hasTag(AbilityTag::leech) || action.hasTag(AbilityTag::crit)) return SplashForm::slash;
  return SplashForm::impact;
}

int splashFrameFor(SplashForm form, int seed) {
  // C++ remainders keep the sign, so the extra +2 makes negative seeds usable: -3 % 2 is -1, then
  // 1. Impact yields frames 0 and 1, slash 2 and 3.
  const int parity = ((seed % 2) + 2) % 2;
  return (form == SplashForm::slash ? 2 : 0) + parity;
}

std::vector<std::uint32_t> splashColorsFor(const BattleAction& action,
                                           const std::vector<std::uint32_t>& accents) {
  // The three leading whites weight the mix: with two accents the list has six entries, half of
  // them white, the palette's glow last.
  std::vector<std::uint32_t> colors(3, 0xFFFFFFFFu);
  colors.insert(colors.end(), accents.begin(), accents.end());
  colors.push_back(paletteFor(action)->glow);
  return colors;
}

ContactPhases contactPhasesFor(const BattleAction* action, std::int64_t damage, bool isDodge,
                               const std::vector<AbilityStep>& steps) {
  if (!action || isDodge) return {};
  // Rounding decides whether a drain exists at all: 15 damage at 0.1 lifesteal gives 2, while 4
  // damage gives 0.
  const double drained = std::round(double(damage) * action->lifesteal);
  const std::int64_t drainAmount = static_cast<std::int64_t>(drained);
  const std::int64_t energyDrain = action->id == "moth_siphon" ? action->energyGain : 0;

  ContactPhases phases{ContactPhase::hitCue};
  // A hit without steps that still drains gets the splash group, not the generic sheet.
  if (!steps.empty() || drainAmount > 0) {
    phases.push_back(ContactPhase::impactSplash);
    phases.push_back(ContactPhase::elementalImpact);
    const AbilityStep* impact = firstStepOf(steps, AbilityStepKind::impact);
    if (impact && impact->text) phases.push_back(ContactPhase::impactText);
  } else {
    phases.push_back(ContactPhase::genericHitSheet);
  }
  // The reactions below need real damage; a hit for zero keeps its cue and splash or sheet.
  if (damage <= 0) return phases;

  const bool defenseDown =
      std::any_of(action->targetEffects.begin(), action->targetEffects.end(), [](const auto& e) {
        // The type test must come before as, because the list mixes effect types.
        if (!e || !e->template is<StatModEffect>()) return false;
        const auto& mod = e->template as<StatModEffect>();
        return mod.defenseMod < 0 || mod.defenseModPercent < 0;
      });
  const bool aura =
      std::any_of(action->targetEffects.begin(), action->targetEffects.end(), [](const auto& e) {
        return e && e->template is<StatModEffect>() && e->isDebuff() && e->duration() > 0;
      });
  const bool echoes =
      std::any_of(action->selfEffects.begin(), action->selfEffects.end(),
                  [](const auto& e) { return e && e->template is<EvasionEffect>(); });
  if (defenseDown) phases.push_back(ContactPhase::defenseDebuff);
  if (aura) phases.push_back(ContactPhase::debuffAura);
  if (echoes) phases.push_back(ContactPhase::evasionEchoes);
  if (firstStepOf(steps, AbilityStepKind::igniteGround))
    phases.push_back(ContactPhase::igniteGround);
  if (firstStepOf(steps, AbilityStepKind::statusFx)) phases.push_back(ContactPhase::statusFx);
  if (drainAmount > 0 || energyDrain > 0) phases.push_back(ContactPhase::drain);
  return phases;
}

}  // namespace grivvet::fx::ability
