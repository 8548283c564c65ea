#pragma once
// The aether rune helix: back and front rune columns at a point.

#include <QPointF>

namespace grivvet::game {

class BattleGame;

void spawnAetherRuneHelix(BattleGame& scene, QPointF point, int priority, double width,
                          double height);

}  // namespace grivvet::game
