#pragma once
// Poison choreography on fighters: the charge flash with its bubble vortex, the charging glob,
// the hit splash, the ribbon and corrode smokes, the caster's poison foot, the timed foot bed,
// the lasting zone bed and smoke. Each is fire-and-forget on the scene (only the zone bed keeps a
// watch of its own).

#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <optional>

#include "engine/component.h"
#include "fx/poison/poison_bubble_swarm.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {
class BurnFloorFlames;
}

namespace grivvet::fx {

class FxHost;
class PoisonPool;
class TimelinePlayer;
class VenomGlob;

// The bubble shapes of the vortex, the glob splash and the dash trail.
const BubbleSwarmShape& poisonVortexBubbles();
const BubbleSwarmShape& poisonSplashBubbles();
const BubbleSwarmShape& poisonTrailBubbles();

struct PoisonExplosionOptions {
  std::optional<QPointF> feet;
  PositionComponent* host = nullptr;
  int priorityRel = -1;
  double width = 140;  // without a host
};
void spawnPoisonExplosion(Component& parent, const PoisonExplosionOptions& options);

// At 45 % of the target's height; the globs riding a mounted fist carrier splash there and the
// carrier is removed, else one splash glob bursts there.
void spawnPoisonHit(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                    PositionComponent* fistGlob = nullptr);
void splashGlobAt(Component& scene, QPointF point, double width);
void spawnPoisonFlash(FxHost& scene, PositionComponent* fighter);
void spawnPoisonVortex(FxHost& scene, PositionComponent* fighter);
// "poison_floor_timeline" at the feet and three pool spots kept while it plays; the player or
// null.
TimelinePlayer* spawnCasterPoisonFoot(FxHost& scene, PositionComponent* fighter);
TimelinePlayer* spawnPoisonRibbonSmoke(FxHost& scene, PositionComponent* fighter);
TimelinePlayer* spawnPoisonCorrodeSmoke(FxHost& scene, PositionComponent* fighter);
game::BurnFloorFlames* spawnPoisonFootBed(FxHost& scene, PositionComponent* fighter,
                                          const QString& abilityId, double seconds);
// The lasting bed of a poison zone: ended (with its exit) within 0.1 s of `alive` turning false.
TimelinePlayer* spawnPoisonZoneBed(Component& scene, std::function<bool()> alive, QPointF centre,
                                   PositionComponent* fighter, PoisonPool* pool, double width);
TimelinePlayer* spawnPoisonZoneSmoke(Component& scene, QPointF point, int priority, double width);
// A venom glob charging at a point for 0.9 s; returns the carrier it rides (null when there is
// no scene).
PositionComponent* spawnChargeGlob(FxHost& scene, QPointF point, int priority, double size);
// The same, with the glob itself.
VenomGlob* spawnChargeGlobAt(Component& scene, QPointF point, int priority, double width);

void spawnPoisonTrail(FxHost& scene, PositionComponent* fighter, bool bubbles,
                      const QString& abilityId, double seconds);

}  // namespace grivvet::fx
