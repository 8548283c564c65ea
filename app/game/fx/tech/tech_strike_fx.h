#pragma once
// Tech pieces of the strikes: glyphs behind a projectile, and the sniper camera of a lock-on shot
// (moves the open legendary zoom).

#include <QPointF>
#include <QSizeF>

#include <functional>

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

// After 0.3 s the drone materialises on a point that follows the anchor; on done at the end.
void spawnTechDroneForm(BattleGame& scene, std::function<QPointF()> anchor, bool mirrored,
                        std::function<void()> onDone, double ownerWidth, double visualWidth);

struct SniperCamera {
  static void play(BattleGame& scene, fx::LegendaryZoom& zoom, QSizeF casterSize,
                   QPointF casterFloor, FighterComponent* target, QPointF targetFloor, double dir,
                   double seconds);
};

}  // namespace grivvet::game

#include "fx/ability/tech_kits.h"

namespace grivvet::game {

// Cast pieces of the deployed tech entities.
void spawnTechMinePlant(BattleGame& scene, FighterComponent* caster, FighterComponent* target,
                        const fx::ability::TechKit& kit);
void spawnTechDeployCast(BattleGame& scene, FighterComponent* caster,
                         const fx::ability::TechKit& kit);
void spawnTechMissileBitCast(BattleGame& scene, FighterComponent* caster);

}  // namespace grivvet::game
