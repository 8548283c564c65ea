/*
 * Maps ability ids to cells of the projectile sheet through one constant table, where an unknown
 * id gives an empty result.
 */
#include "fx/ability/projectile_cells.h"

#include <map>
#include <string>

namespace grivvet::fx::ability {

std::optional<int> projectileCellFor(std::string_view abilityId) {
  // Ids may share a cell, as raccoon_sentry, sniper_shot and gatling share 8. Values must stay
  // within 0 to 15 to fit the 4 x 4 sheet: shotgun's 11 is row 2, column 3.
  static const std::map<std::string, int, std::less<>> cells = {
      {"kunai", 0},
      {"revolver", 1},
      {"ion_beam", 2},
      {"drill_shot", 3},
      {"missile_bit", 4},
      {"type_a_drone", 5},
      {"chameleon_snap", 6},
      {"tongue_lash", 6},
      {"wind_slash", 7},
      {"raccoon_sentry", 8},
      {"frog_toxic", 9},
      {"sniper_shot", 8},
      {"gatling", 8},
      {"shotgun", 11},
      {"arrow", 14},
      {"boomerang", 13},
      {"fireball", 10},
      {"hyper_beam", 2},
      {"lightning_emitter", 15},
      {"void_waker", 1},
  };
  const auto it = cells.find(abilityId);
  if (it == cells.end()) return std::nullopt;
  return it->second;
}

bool hasProjectileCell(std::string_view abilityId) {
  return projectileCellFor(abilityId).has_value();
}

}  // namespace grivvet::fx::ability
