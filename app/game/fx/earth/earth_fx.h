#pragma once
// Earth pieces of the strikes: the dirt kicked up by a punch launch; the element floor bursts
// (floor_burst_fx.h).

#include <QPointF>
#include <QString>

#include <optional>

#include "fx/earth/floor_burst_fx.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// Five dirt bits kicked at a point in a direction, landing on the fighter's floor.
void spawnPunchDirt(BattleGame& scene, FighterComponent* fighter, QPointF at, double dir);

}  // namespace grivvet::game
