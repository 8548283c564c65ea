#pragma once
// The tidal mend: its heal ticks pulse at the fighter's tide pool.

#include <QString>
#include "qt_keywords.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

bool isTidalMendTick(long long damageDealt, bool isBuff, const QString& actionName);
void tidalMendTick(BattleGame& scene, FighterComponent* fighter);

}  // namespace grivvet::game
