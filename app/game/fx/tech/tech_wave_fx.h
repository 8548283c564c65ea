#pragma once
// The scene's mine detonations ("Rune-Trap", "Sigil Mine").

#include <QString>
#include "qt_keywords.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// The detonation a status tick of a mine starts on the fighter, with the mine's sound.
void playMineDetonation(BattleGame& scene, FighterComponent* fighter, const QString& actionName);

}  // namespace grivvet::game
