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

// The engine's palette type, rows and colour rules, also named where the playback and the effect
// families call them (one type, one table).
using fx::AbilityPalette;
using fx::abilityPalette;
using fx::effectPalette;
using fx::hitSpriteTintFor;
using fx::inBloodBand;
using fx::mixArgb;
using fx::mustLeaveBloodBand;
using fx::outOfBlood;
using fx::ownedByAnotherElement;
using fx::PaletteRef;
using fx::readsAsBlood;
using fx::remapColorRole;
using fx::remapColorRoles;
using fx::withAlpha;
using fx::withoutBlood;

// The element of an ability: never empty.
std::string elementFor(const BattleAction& action);
// The palette an ability paints with; its name is always elementFor(action).
PaletteRef paletteFor(const BattleAction& action);
// The row of the per-ability override table, or null.
const PaletteRef* abilityPaletteOverride(std::string_view abilityId);
// The element of a status effect by the words of its display name.
std::string elementForStatusName(std::string_view name);

}  // namespace grivvet::fx::ability
