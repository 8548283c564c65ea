#pragma once
// Which palette an ability paints with: the element an ability, or a status by its name, belongs
// to, and the per-ability override rows. The palette type and the element rows are
// fx/ability_palette (shared with the effect engine).

#include <string>
#include <string_view>

#include "fx/ability_palette.h"

namespace grivvet {
class BattleAction;
}

namespace grivvet::fx::ability {

// The element of an ability: never empty.
std::string elementFor(const BattleAction& action);
// The palette an ability paints with; its name is always elementFor(action).
PaletteRef paletteFor(const BattleAction& action);
// The row of the per-ability override table, or null.
const PaletteRef* abilityPaletteOverride(std::string_view abilityId);
// The element of a status effect by the words of its display name.
std::string elementForStatusName(std::string_view name);

}  // namespace grivvet::fx::ability
