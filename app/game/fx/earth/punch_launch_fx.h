#pragma once
// The punch flight of a conjured rock or seed beside the fist, and the dirt a punch kicks up.

#include <QPointF>
#include "qt_keywords.h"

#include <vector>

#include "engine/position_component.h"

namespace grivvet::fx {
class PieceParticle;
}

namespace grivvet::game {

// from + (to - from) * clamp(t / 0.4, 0, 1).
QPointF punchFlightAt(QPointF from, QPointF to, double t);
// A sway of 8 x scale once a second towards dir and a rise of up to 5 x scale every two seconds.
QPointF punchHoverAt(QPointF at, double t, double dir, double scale);
// The fighter's feet plus its species' "front" effect anchor.
QPointF punchFistPoint(const PositionComponent* fighter);
std::vector<fx::PieceParticle*> spawnPunchDirt(Component& game, PositionComponent* fighter,
                                               QPointF at, double direction);

}  // namespace grivvet::game
