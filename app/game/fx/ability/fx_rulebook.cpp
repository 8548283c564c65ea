/*
 * Answers which effect family an ability belongs to from three constant tables, one per element.
 * Each table is built on first use and handed out by reference, and the lookups scan it by id. An
 * id from another element's table is as unknown as a misspelt one: both give an empty result. The
 * two glob lists are filtered from the poison table and keep its row order.
 */
#include "fx/ability/fx_rulebook.h"

#include <algorithm>

namespace grivvet::fx::ability {

namespace {
std::optional<FxKind> find(const Rulebook& book, std::string_view id) {
  // The scan stops at the first match, so if an id were listed twice in a table, the earlier row
  // would decide.
  const auto it =
      std::find_if(book.begin(), book.end(), [&](const auto& r) { return r.first == id; });
  if (it == book.end()) return std::nullopt;
  return it->second;
}
}  // namespace

const Rulebook& natureRulebook() {
  using enum FxKind;
  static const Rulebook book = {
      {"lizard_lash", melee},
      {"lizard_guard", coat},
      {"otter_crack", melee},
      {"otter_mend", selfCast},
      {"thorn_seed", rangedProjectile},
      {"fitness_guide", selfCast},
      {"brick", melee},
      {"vine_trap", zone},
      {"earth_shatter", melee},
      {"stone_skin", coat},
      {"thorn_guard", coat},
      {"heartwood_rite", legendary},
  };
  return book;
}

const Rulebook& poisonRulebook() {
  using enum FxKind;
  static const Rulebook book = {
      {"scorpion_sting", meleeDot}, {"venom_fang", meleeDot},  {"toxic_snap", meleeDot},
      {"scorpion_lash", melee},     {"corrosive_bite", melee}, {"venom_spit", rangedProjectile},
      {"frog_toxic", zone},         {"spore_cloud", zone},     {"miasma", zone},
      {"antivenom_skin", coat},     {"molt", selfCast},        {"slow_death", selfCast},
      {"paralysis", legendary},
  };
  return book;
}

const Rulebook& fireRulebook() {
  using enum FxKind;
  static const Rulebook book = {
      {"bear_firepaw", meleeDot},
      {"fire_punch", melee},
      {"cinder_volley", multiHitMelee},
      {"fireball", rangedProjectile},
      {"salamander_bite", rangedProjectile},
      {"pyre_burst", rangedProjectile},
      {"molotov", zone},
      {"salamander_coat", coat},
      {"fury_rush", momentumBuff},
      {"wrath_sigil", epicSelfBuff},
      {"phoenix_rite", legendary},
  };
  return book;
}

std::optional<FxKind> natureFxKind(std::string_view id) {
  return find(natureRulebook(), id);
}
std::optional<FxKind> poisonFxKind(std::string_view id) {
  return find(poisonRulebook(), id);
}
std::optional<FxKind> fireFxKind(std::string_view id) {
  return find(fireRulebook(), id);
}

// As the table stands this gives venom_spit alone. A new rangedProjectile row joins the list
// without a change here.
std::vector<std::string> venomGlobProjectiles() {
  std::vector<std::string> ids;
  for (const auto& [id, kind] : poisonRulebook())
    if (kind == FxKind::rangedProjectile) ids.push_back(id);
  return ids;
}

std::vector<std::string> fistGlobAbilities() {
  std::vector<std::string> ids;
  // All three melee kinds count, though the poison table has no multiHitMelee row at present. The
  // result is the first five rows, from scorpion_sting to corrosive_bite.
  for (const auto& [id, kind] : poisonRulebook())
    if (kind == FxKind::meleeDot || kind == FxKind::melee || kind == FxKind::multiHitMelee)
      ids.push_back(id);
  return ids;
}

}  // namespace grivvet::fx::ability
