/*
 * Decides how a log entry is played without touching the scene or keeping state.
 * resolveActionForLog turns the logged name into an ability, and the other functions take that
 * ability, its id or the entry and return a choice or a time. The cast rules read rarity, id and
 * the step table, while routeForEntry tests its routes in a fixed order and returns the first that
 * fits.
 */
#include "fx/ability/cast_rules.h"

#include <algorithm>

#include "fx/ability/ability_props.h"
#include "fx/ability/ability_routing.h"
#include "fx/ability/ability_sequence.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fusion_rule.h"

namespace grivvet::fx::ability {

std::string_view routeName(AbilityRoute route) {
  switch (route) {
    case AbilityRoute::deployZone:
      return "deployZone";
    case AbilityRoute::entityTrigger:
      return "entityTrigger";
    case AbilityRoute::entityOwned:
      return "entityOwned";
    case AbilityRoute::summonDestroyed:
      return "summonDestroyed";
    case AbilityRoute::healBuff:
      return "healBuff";
    case AbilityRoute::talonslate:
      return "talonslate";
    case AbilityRoute::propStrike:
      return "propStrike";
    case AbilityRoute::prismLance:
      return "prismLance";
    case AbilityRoute::tongueSnap:
      return "tongueSnap";
    case AbilityRoute::vineLash:
      return "vineLash";
    case AbilityRoute::thornSeed:
      return "thornSeed";
    case AbilityRoute::earthShatter:
      return "earthShatter";
    case AbilityRoute::projectile:
      return "projectile";
    case AbilityRoute::melee:
      return "melee";
  }
  // Reached just by a value outside the enum; the switch has no default, so compilers can warn
  // when a new route lacks a name.
  return "";
}

ActionPtr resolveActionForLog(const Fighter* fighter, std::string_view actionName) {
  if (fighter) {
    for (const auto& slot : fighter->slots) {
      if (!slot.action) continue;
      // Slots come before the catalogue, so the fighter's own version of an ability wins over a
      // catalogue entry of the same name. A null fighter goes straight to the catalogue.
      if (slot.action->name == actionName) return slot.action;
      const CombinedBattleAction* combo = slot.action->asCombined();
      if (!combo) continue;
      for (const ActionPtr& part : combo->components)
        if (part && part->name == actionName) return part;
      // Fusing is tried last for each slot, after the cheaper name checks, and may yield null.
      if (ActionPtr fused = FusionRule::tryFuse(*combo); fused && fused->name == actionName)
        return fused;
    }
  }
  for (const ActionPtr& a : BattleAction::allActionsList())
    if (a->name == actionName) return a;
  return nullptr;
}

UniquePlayback uniquePlaybackFor(const BattleAction* action, ActionType entryType) {
  if (!action) return UniquePlayback::none;
  if (action->id == "lightning_emitter") return UniquePlayback::lightningEmitter;
  if (action->id == "paralysis" && entryType == ActionType::buff) return UniquePlayback::paralysis;
  return UniquePlayback::none;
}

bool opensLegendaryBars(const BattleAction& action) {
  return action.rarity == ItemRarity::legendary && action.id != "phoenix_rite" &&
         action.id != "paralysis" && action.id != "hyper_beam";
}

bool castIsImmediate(const BattleAction* action, std::string_view actionName) {
  // Tested on the logged name, so it holds even when no ability was resolved.
  if (actionName == "Phoenix Rebirth") return true;
  return action && sequenceSuppressesCastText(action->id);
}

CastName castNameFor(const BattleAction* action) {
  if (!action || action->rarity != ItemRarity::legendary) return CastName::word;
  // "hyper_beam" isn't listed here: it keeps its legendary rows although opensLegendaryBars leaves
  // its bars shut.
  if (action->id == "phoenix_rite" || action->id == "paralysis") return CastName::none;
  return CastName::legendaryRows;
}

double castHoldSeconds(std::string_view abilityId, bool standard) {
  // The charge pose needs the longer hold. "brick" has one, so it holds 0.95 seconds plainly but
  // 0.35 when standard is set.
  const double plain = sequenceHasChargePose(abilityId) ? 0.95 : 0.6;
  if (!standard) return plain;
  static constexpr std::string_view quickLashes[] = {
      "lizard_lash",   "otter_crack", "chameleon_snap", "thorn_seed",
      "earth_shatter", "brick",       "vine_trap"};
  const bool lash =
      std::find(std::begin(quickLashes), std::end(quickLashes), abilityId) != std::end(quickLashes);
  if (lash) return 0.35;
  if (abilityId == "hyper_beam") return 1.35;
  if (abilityId == "heartwood_rite") return 1.8;
  return plain;
}

double letterboxCloseDelay(double zoomEaseBackSeconds) {
  // Closes 0.3 seconds before the ease-back ends, clamped for short zooms: 0.5 gives 0.2, and 0.2
  // gives 0.
  return std::max(0.0, zoomEaseBackSeconds - 0.3);
}

bool isSummonDestroyedEntry(const BattleLog& log) {
  // These field checks come first and spare most entries the registry scan below.
  if (log.actionType != ActionType::zone || log.actionIndex || log.damageDealt != 0) return false;
  const ActionPtr owner = entityActionOwningLog(log.actionName);
  // The first owner in the registry may be a deploy ability, which doesn't count.
  return owner && owner->type == ActionType::zone;
}

AbilityRoute routeForEntry(const BattleLog& log, const BattleAction* action,
                           const RouteContext& context) {
  // Must precede the deploy and zone test, which would claim these entries too, as they are logged
  // as zones.
  if (isSummonDestroyedEntry(log)) return AbilityRoute::summonDestroyed;
  if (log.actionType == ActionType::deploy || log.actionType == ActionType::zone)
    return AbilityRoute::deployZone;
  if (context.entityTriggered) return AbilityRoute::entityTrigger;

  // A deploy or zone ability owns its entry outright. Otherwise the name is looked up, which
  // catches entries named after an entity's effect.
  const bool owned =
      action && (action->type == ActionType::deploy || action->type == ActionType::zone)
          ? true
          : entityActionOwningLog(log.actionName) != nullptr;
  // Projectiles pass on even when owned, so a deployed entity's shot can still fly.
  if (owned && !(action && routesAsProjectile(*action))) return AbilityRoute::entityOwned;

  if (log.actionType == ActionType::heal || log.actionType == ActionType::buff)
    return AbilityRoute::healBuff;
  const std::string id = action ? action->id : "";
  // A prop row takes precedence over the id routes below; "brick" has its own strike among the
  // props.
  if (abilityPropFor(id))
    return id == "brick" ? AbilityRoute::talonslate : AbilityRoute::propStrike;
  if (id == "hyper_beam") return AbilityRoute::prismLance;
  // Without the tongue art the entry falls through to the projectile or melee route.
  if (id == "chameleon_snap" && context.tongueArtLoaded) return AbilityRoute::tongueSnap;
  if (id == "lizard_lash") return AbilityRoute::vineLash;
  if (id == "thorn_seed") return AbilityRoute::thornSeed;
  if (id == "earth_shatter") return AbilityRoute::earthShatter;
  // Comes after the named strikes, so an ability with its own route keeps it even if it also
  // counts as a projectile.
  if (action && routesAsProjectile(*action)) return AbilityRoute::projectile;
  return AbilityRoute::melee;
}

}  // namespace grivvet::fx::ability
