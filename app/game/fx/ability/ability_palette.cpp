/*
 * Chooses an ability's element and colours. The element comes from id exceptions, then tags, then
 * the action type; the colours come from a separate override table or, without a row there, from
 * the element's palette. The two tables are independent, so paletteFor reconciles them by putting
 * the override's colours under the element's name. Status effects get their element from words in
 * their name instead.
 */
#include "fx/ability/ability_palette.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <map>
#include <utility>

#include "simulation/battle_action.h"

namespace grivvet::fx::ability {

namespace {

// A row that reuses an element's colours is that element's constant, so identity holds.
const std::map<std::string, PaletteRef, std::less<>>& overrideTable() {
  // Allocated once and never destroyed, so pointers handed out by abilityPaletteOverride hold
  // until the process ends.
  static const auto* table = [] {
    auto* t = new std::map<std::string, PaletteRef, std::less<>>;
    const auto& aether = abilityPalette("aether");
    const auto& shadow = abilityPalette("shadow");
    (*t)["owl_talon"] = aether;
    for (const char* id : {"bat_screech", "bat_dive", "chameleon_fade", "kunai", "phantom_strike",
                           "void_power", "moonshade", "illusion", "pendant", "void_waker",
                           "shadow_cloak", "moonlit_aura", "phantom_veil"})
      (*t)[id] = shadow;
    return t;
  }();
  return *table;
}

const std::map<std::string, std::string, std::less<>>& elementOverrides() {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"revolver", "aether"},     {"sharkmaw", "aether"},     {"bite", "aether"},
      {"oil_bond", "aether"},     {"magnet", "aether"},       {"wind_slash", "wind"},
      {"shadow_cloak", "shadow"}, {"moonlit_aura", "shadow"}, {"phantom_veil", "shadow"},
      {"bat_screech", "shadow"},
  };
  return table;
}

}  // namespace

const PaletteRef* abilityPaletteOverride(std::string_view abilityId) {
  const auto& table = overrideTable();
  const auto it = table.find(abilityId);
  return it != table.end() ? &it->second : nullptr;
}

std::string elementFor(const BattleAction& action) {
  if (action.id == "divine_barrier") return "aether";
  const auto& overrides = elementOverrides();
  if (const auto it = overrides.find(action.id); it != overrides.end()) return it->second;
  // The order settles abilities with several tags: one tagged both poison and fire is fire.
  static constexpr std::pair<AbilityTag, const char*> byTag[] = {
      {AbilityTag::fire, "fire"},     {AbilityTag::leech, "bleed"},
      {AbilityTag::poison, "poison"}, {AbilityTag::electric, "electric"},
      {AbilityTag::tech, "tech"},     {AbilityTag::aether, "aether"},
  };
  for (const auto& [tag, element] : byTag)
    if (action.hasTag(tag)) return element;
  // An attack tagged nature falls through, apart from lizard_lash, and ends as wind if it also has
  // the evasion tag, otherwise as physical.
  if (action.hasTag(AbilityTag::nature) &&
      (action.type != ActionType::attack || action.id == "lizard_lash"))
    return "nature";
  if (action.type == ActionType::buff || action.type == ActionType::heal) return "wind";
  return action.hasTag(AbilityTag::evasion) ? "wind" : "physical";
}

PaletteRef paletteFor(const BattleAction& action) {
  const std::string element = elementFor(action);
  const PaletteRef* override = abilityPaletteOverride(action.id);
  if (!override) return effectPalette(element);
  const AbilityPalette& p = **override;
  if (p.name == element) return *override;
  // kunai has a shadow row but no element exception; if its tags make it physical, the result is
  // shadow's colours under the name physical. This object is new on each call, so compare such
  // palettes by name, not by pointer.
  return std::make_shared<const AbilityPalette>(
      AbilityPalette{element, p.core, p.glow, p.spark, p.smoke, p.floor});
}

std::string elementForStatusName(std::string_view name) {
  std::string lower(name);
  // std::tolower is undefined for most negative values, which a plain char can hold for non-ASCII
  // bytes, hence the unsigned parameter.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  const auto any = [&](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* w) { return lower.find(w) != std::string::npos; });
  };
  // Words match anywhere in the name and the first group that matches wins: "Venom Burn" is fire,
  // not poison.
  if (any({"burn", "ignite", "flame"})) return "fire";
  if (any({"poison", "toxic", "venom"})) return "poison";
  if (any({"leech", "sapped", "life drain", "tusk drain"})) return "bleed";
  if (any({"shock", "static"})) return "electric";
  if (any({"omen", "mark"})) return "aether";
  return "physical";
}

}  // namespace grivvet::fx::ability
