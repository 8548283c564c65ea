#pragma once
// Tech pieces of the strikes: glyphs behind a projectile, and the sniper camera of a lock-on shot
// (moves the open legendary zoom).

#include <QPointF>
#include <QSizeF>

namespace grivvet {
class PositionComponent;
}
namespace grivvet::fx {
class LegendaryZoom;
}

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// Tech glyphs behind a projectile every 0.035 s for 0.4 s.
void spawnTechProjectileTrail(BattleGame& scene, PositionComponent* projectile, double dir,
                              double width);

struct SniperCamera {
  static void play(BattleGame& scene, fx::LegendaryZoom& zoom, QSizeF casterSize,
                   QPointF casterFloor, FighterComponent* target, QPointF targetFloor, double dir,
                   double seconds);
};

}  // namespace grivvet::game
