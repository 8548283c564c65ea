#pragma once
// The leech: its per-turn tick on the drained fighter.

#include <QString>
#include "qt_keywords.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

void spawnLeechTick(BattleGame& scene, FighterComponent* fighter);
// The leech tick a status tick of that name starts on the drained fighter: one for every bleed
// status except the leech bite's own damage over time.
void spawnLeechTickFor(BattleGame& scene, FighterComponent* fighter, const QString& statusName);
// The first damage-over-time name among the target effects of "wolf_bite".
QString leechBiteDotName();

}  // namespace grivvet::game
