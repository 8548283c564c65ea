/*
 * Converts the ability enumerations to their text names, and action types and tags back again. The
 * tables are indexed by an enumerator's numeric value, so their order must match the declarations
 * in the header. toString builds on nameOf by adding the enumeration's name and a dot, while the
 * parsing functions search the same tables for a bare name.
 */
#include "simulation/ability_enums.h"

#include <array>

namespace grivvet {
namespace {
constexpr std::array<std::string_view, kActionTypeCount> kTypes{"attack", "buff", "deploy", "zone",
                                                                "heal"};
constexpr std::array<std::string_view, kActionVisualCount> kVisuals{"melee", "projectile", "cast",
                                                                    "area"};
constexpr std::array<std::string_view, kDamageTypeCount> kDamage{"melee", "magic", "projectile"};
// Position is meaning here: "fire" stands at index 11, the value of AbilityTag::fire. An extra
// string fails to compile, but a missing one leaves an empty view at the end, and swapped strings
// go unnoticed.
constexpr std::array<std::string_view, kAbilityTagCount> kTags{
    "melee",  "buff",       "aether",  "debuff",  "magic",   "dot",  "tech",
    "shadow", "projectile", "poison",  "nature",  "fire",    "zone", "heal",
    "shield", "lifesteal",  "evasion", "reflect", "crit",    "stun", "momentum",
    "leech",  "delayed",    "summon",  "deploy",  "electric"};
}  // namespace

// The view refers to a string literal and so never dangles. The index is unchecked, so v must be a
// declared enumerator.
std::string_view nameOf(ActionType v) {
  return kTypes[static_cast<std::size_t>(v)];
}
std::string_view nameOf(ActionVisual v) {
  return kVisuals[static_cast<std::size_t>(v)];
}
std::string_view nameOf(DamageType v) {
  return kDamage[static_cast<std::size_t>(v)];
}
std::string_view nameOf(AbilityTag v) {
  return kTags[static_cast<std::size_t>(v)];
}

std::string toString(ActionType v) {
  return "ActionType." + std::string(nameOf(v));
}
std::string toString(ActionVisual v) {
  return "ActionVisual." + std::string(nameOf(v));
}
std::string toString(DamageType v) {
  return "DamageType." + std::string(nameOf(v));
}
std::string toString(AbilityTag v) {
  return "AbilityTag." + std::string(nameOf(v));
}

// The match is exact and case-sensitive: "zone" gives index 3, while "ActionType.zone", the
// toString form, gives nullopt.
std::optional<ActionType> actionTypeFromName(std::string_view name) {
  for (std::size_t i = 0; i < kTypes.size(); ++i)
    if (kTypes[i] == name) return static_cast<ActionType>(i);
  return std::nullopt;
}

std::optional<AbilityTag> abilityTagFromName(std::string_view name) {
  for (std::size_t i = 0; i < kTags.size(); ++i)
    if (kTags[i] == name) return static_cast<AbilityTag>(i);
  return std::nullopt;
}

}  // namespace grivvet
