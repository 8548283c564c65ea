#pragma once
// The punch flight functions of a conjured rock or seed beside the fist, and the dirt a punch
// kicks up (the least of the earth family the nature effects use).

#include <QPointF>
#include "qt_keywords.h"

#include "engine/position_component.h"

namespace grivvet::game {

// from + (to - from) * clamp(time / 0.4, 0, 1).
QPointF punchFlightAt(QPointF from, QPointF to, double time);
// The hover of a conjured rock beside the fist at share c of its bob.
QPointF punchHoverAt(QPointF point, double c, double facing, double texel);
// Where the caster's fist is: in front of the body at shoulder height.
QPointF punchFistPoint(const PositionComponent* caster);
void spawnPunchDirt(Component& game, PositionComponent* caster, QPointF point, double direction);

}  // namespace grivvet::game
