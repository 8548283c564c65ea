#pragma once
// Enumerations of the ability model, declared in the order the rules list them: status-effect
// JSON writes AbilityTag by index, the battle log writes ActionType by name.

#include <optional>
#include <string>
#include <string_view>

namespace grivvet {

enum class ActionType { attack, buff, deploy, zone, heal };
enum class ActionVisual { melee, projectile, cast, area };
// Magic is never dodged; a projectile meets a quarter of the defender's defense.
enum class DamageType { melee, magic, projectile };
enum class AbilityTag {
  melee,
  buff,
  aether,
  debuff,
  magic,
  dot,
  tech,
  shadow,
  projectile,
  poison,
  nature,
  fire,
  zone,
  heal,
  shield,
  lifesteal,
  evasion,
  reflect,
  crit,
  stun,
  momentum,
  leech,
  delayed,
  summon,
  deploy,
  electric
};

inline constexpr int kActionTypeCount = 5;
inline constexpr int kActionVisualCount = 4;
inline constexpr int kDamageTypeCount = 3;
inline constexpr int kAbilityTagCount = 26;

std::string_view nameOf(ActionType v);
std::string_view nameOf(ActionVisual v);
std::string_view nameOf(DamageType v);
std::string_view nameOf(AbilityTag v);

// "ActionType.attack", "AbilityTag.fire", ...
std::string toString(ActionType v);
std::string toString(ActionVisual v);
std::string toString(DamageType v);
std::string toString(AbilityTag v);

std::optional<ActionType> actionTypeFromName(std::string_view name);
std::optional<AbilityTag> abilityTagFromName(std::string_view name);

}  // namespace grivvet
