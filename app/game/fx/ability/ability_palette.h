#pragma once
// The element palettes the scene paints with: the fixed table of element rows and the per-ability
// override rows. Rows are shared constants: two palettes are the same palette only when they are
// the same object, so look-ups may be compared by address. The palette type itself
// (fx::AbilityPalette, ARGB colours) belongs to the effect engine, which remaps clip colours
// onto it.

#include <QString>
#include "qt_keywords.h"

#include <string>

#include "fx/ability_palette.h"
#include "simulation/battle_action.h"

namespace grivvet::game {

using fx::AbilityPalette;

// The palette of an element; any unknown name gives the physical palette.
const AbilityPalette& abilityPalette(const QString& element);
// Per-ability palette rows (ability id -> palette); none for an id without a row.
const AbilityPalette* abilityPaletteOverride(const std::string& abilityId);
// The ability's own palette row, else its element's palette.
const AbilityPalette& paletteFor(const BattleAction& ability);

// Gives the effect engine the element palettes above (fx::elementPalette answers from them).
// The effect manager does it when it is made; repeating it changes nothing.
void registerElementPalettes();

}  // namespace grivvet::game
