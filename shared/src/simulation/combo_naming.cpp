/*
 * Picks a combo's display name and intro id by running ordered tests over its components, where
 * the first match wins. Moving a test therefore changes results for combos that satisfy several of
 * them.
 */
#include "simulation/combo_naming.h"

#include <algorithm>

namespace grivvet {
namespace {

// Counts components, not tags, and a component with several tags adds to each tag's count.
int64_t tagged(const std::vector<ActionPtr>& components, AbilityTag tag) {
  return std::count_if(components.begin(), components.end(),
                       [tag](const ActionPtr& c) { return c->hasTag(tag); });
}

// True for an empty list.
bool all(const std::vector<ActionPtr>& components, auto predicate) {
  return std::all_of(components.begin(), components.end(),
                     [&](const ActionPtr& c) { return predicate(*c); });
}

}  // namespace

std::string ComboNaming::nameFor(const std::vector<ActionPtr>& c) {
  const int64_t n = static_cast<int64_t>(c.size());
  using T = AbilityTag;
  const auto fire = tagged(c, T::fire), electric = tagged(c, T::electric),
             nature = tagged(c, T::nature), aether = tagged(c, T::aether),
             poison = tagged(c, T::poison), leech = tagged(c, T::leech), tech = tagged(c, T::tech);
  // Mixed pairs come before doubles: two fire parts and one nature part give "Wildfire", not
  // "Inferno". A single component carrying both tags is enough for a pair.
  if (fire >= 1 && electric >= 1) return "Stormfire";
  if (fire >= 1 && nature >= 1) return "Wildfire";
  if (fire >= 1 && aether >= 1) return "Sunflare";
  if (poison >= 1 && leech >= 1) return "Blight Leech";
  if (electric >= 1 && tech >= 1) return "Overload";
  if (nature >= 1 && poison >= 1) return "Blightbloom";
  if (aether >= 1 && electric >= 1) return "Ion Rift";
  if (fire >= 2) return "Inferno";
  if (electric >= 2) return "Tempest";
  if (poison >= 2) return "Venom Torrent";
  if (leech >= 2) return "Leech Swarm";
  if (aether >= 2) return "Aether Cascade";
  if (nature >= 2) return "Verdant Fury";
  if (tech >= 2) return "Overclock";
  if (all(c, [](const BattleAction& a) { return a.type == ActionType::attack; })) {
    if (all(c, [](const BattleAction& a) { return a.damageType == DamageType::projectile; }))
      return "Barrage";
    if (all(c, [](const BattleAction& a) { return a.damageType == DamageType::magic; }))
      return "Arcane Volley";
    // Three attacks make a "Flurry", four an "Onslaught".
    return n < 4 ? "Flurry" : "Onslaught";
  }
  if (all(c, [](const BattleAction& a) {
        return a.type == ActionType::buff || a.type == ActionType::heal;
      }))
    return n < 3 ? "Communion" : "Sanctuary";
  if (all(c, [](const BattleAction& a) {
        return a.type == ActionType::zone || a.type == ActionType::deploy;
      }))
    return "Battlefield";
  // Reached only when the types are mixed, as uniform attack or support combos have returned
  // above.
  if (tagged(c, T::heal) >= 1 && tagged(c, T::lifesteal) >= 1) return "Soulfeast";
  // Paw Smash with Iron Shell matches no theme and becomes "Paw Smash Combo x2".
  return c.front()->name + " Combo x" + std::to_string(n);
}

std::string ComboFx::fxIdFor(const std::vector<ActionPtr>& c) {
  // Fire is tested first, so two fire parts that are also magic still give the overdrive intro.
  if (tagged(c, AbilityTag::fire) >= 2) return "combo_overdrive";
  // Counts components carrying at least one of the listed tags; one that is both electric and
  // magic counts once.
  const auto count = [&c](std::initializer_list<AbilityTag> any) {
    return std::count_if(c.begin(), c.end(), [&](const ActionPtr& a) {
      return std::any_of(any.begin(), any.end(), [&](AbilityTag t) { return a->hasTag(t); });
    });
  };
  if (count({AbilityTag::electric, AbilityTag::magic}) >= 2) return "combo_tempest";
  if (count({AbilityTag::heal, AbilityTag::buff, AbilityTag::shield}) >= 2)
    return "combo_ascension";
  return "combo_cataclysm";
}

}  // namespace grivvet
