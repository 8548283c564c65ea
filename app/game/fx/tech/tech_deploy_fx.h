#pragma once
// Tech pieces of deploys and lock-on shots: the drone's forming, the missile bit's cast, and the
// sniper camera of a lock-on shot (moves the open legendary zoom).

#include <QPointF>
#include <QSizeF>

#include <functional>

#include "fx/tech/sniper_camera.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// After 0.3 s the drone materialises on a point that follows the anchor; on done at the end.
void spawnTechDroneForm(BattleGame& scene, std::function<QPointF()> anchor, bool mirrored,
                        std::function<void()> onDone, double ownerWidth, double visualWidth);
void spawnTechMissileBitCast(BattleGame& scene, FighterComponent* caster);

using fx::SniperCamera;

}  // namespace grivvet::game

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

// The missile of a deployed drone on an anchor already added at `from`; the caller moves it.
PositionComponent* spawnTechMissileFlight(BattleGame& scene, QPointF from, QPointF to,
                                          double width);
void spawnTechMissileHit(BattleGame& scene, FighterComponent* target, double fromX);

}  // namespace grivvet::game
