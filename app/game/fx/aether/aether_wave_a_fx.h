#pragma once
// Aether wave A: the detonation of the aether marks lodged in a fighter (the owl's omen, the
// spiral rune) when their status tick comes.

#include <QString>
#include "qt_keywords.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// Ends the marks lodged in the fighter and answers the camera shake of the detonation.
double spawnAetherWaveADetonation(BattleGame& scene, FighterComponent* fighter,
                                  const QString& actionName);
// The detonation a status tick of that name starts on the ticking fighter, if any: an omen
// (its pillar, rune helix and the end of the opponent's omen entities) or the spiral rune.
void playAetherMarkDetonation(BattleGame& scene, FighterComponent* fighter,
                              const QString& actionName);

}  // namespace grivvet::game
