#pragma once
// The primitives combo intros and other effects build on.

#include <QPointF>

namespace grivvet::game {

class BattleGame;

// A sky pillar of light at the point.
void spawnSkyPillar(BattleGame& scene, QPointF point, int priority, double life, double width);

}  // namespace grivvet::game
