#pragma once
// Nature attacks: the delayed vine bind that bursts on a later turn.

#include <QString>
#include "qt_keywords.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

bool isNatureDelayedDetonation(const QString& actionName);
void playNatureDelayedDetonation(BattleGame& scene, FighterComponent* fighter,
                                 FighterComponent* other);

}  // namespace grivvet::game
