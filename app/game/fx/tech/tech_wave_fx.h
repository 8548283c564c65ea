#pragma once
// The scene's mine detonations ("Rune-Trap", "Sigil Mine").

#include <QString>
#include "qt_keywords.h"

namespace grivvet::fx {
class FxHost;
}

namespace grivvet::game {

class FighterComponent;

// The detonation a status tick of a mine starts on the fighter, with the mine's sound.
void playMineDetonation(fx::FxHost& scene, FighterComponent* fighter, const QString& actionName);

}  // namespace grivvet::game
