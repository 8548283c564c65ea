#pragma once
// Tech pieces of deploys and lock-on shots: the drone's forming, the missile bit's cast, and the
// sniper camera of a lock-on shot (moves the open legendary zoom).

#include <QPointF>
#include <QSizeF>

#include <functional>

namespace grivvet::fx {
class LegendaryZoom;
}

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// After 0.3 s the drone materialises on a point that follows the anchor; on done at the end.
void spawnTechDroneForm(BattleGame& scene, std::function<QPointF()> anchor, bool mirrored,
                        std::function<void()> onDone, double ownerWidth, double visualWidth);
void spawnTechMissileBitCast(BattleGame& scene, FighterComponent* caster);

struct SniperCamera {
  static void play(BattleGame& scene, fx::LegendaryZoom& zoom, QSizeF casterSize,
                   QPointF casterFloor, FighterComponent* target, QPointF targetFloor, double dir,
                   double seconds);
};

}  // namespace grivvet::game
