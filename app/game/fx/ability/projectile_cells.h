#pragma once
// The projectile sheet's cells: which abilities have a projectile sprite, and in which cell of the
// 4 x 4 "projectile_sheet" (row cell / 4, column cell % 4). Answers from the table even while the
// sheet itself is not loaded.

#include <optional>
#include <string_view>

namespace grivvet::fx::ability {

std::optional<int> projectileCellFor(std::string_view abilityId);
bool hasProjectileCell(std::string_view abilityId);

}  // namespace grivvet::fx::ability
