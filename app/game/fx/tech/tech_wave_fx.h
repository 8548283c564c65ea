#pragma once
// Tech waves and mines: the mine detonations of the rune trap and the sigil mine.

#include <QString>
#include "qt_keywords.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// A mine detonation on the fighter.
void spawnTechDetonation(BattleGame& scene, FighterComponent* fighter);
// The detonation a status tick of a mine ("Rune-Trap", "Sigil Mine") starts on the fighter.
void playMineDetonation(BattleGame& scene, FighterComponent* fighter, const QString& actionName);

}  // namespace grivvet::game
