#pragma once
// Poison choreography on fighters: the hit, the flash of a poison cast, the caster's poison foot,
// the vortex, the corrode smoke, the foot bed, the dash trail and the charge glob. Quiet until
// the poison family is built.

#include <QPointF>
#include <QString>
#include "qt_keywords.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class FxHost;

// At 45 % of the target's height; a mounted fist glob splashes there and is removed.
void spawnPoisonHit(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                    PositionComponent* fistGlob = nullptr);
void spawnPoisonFlash(FxHost& scene, PositionComponent* fighter);
void spawnCasterPoisonFoot(FxHost& scene, PositionComponent* fighter);
void spawnPoisonVortex(FxHost& scene, PositionComponent* fighter);
void spawnPoisonCorrodeSmoke(FxHost& scene, PositionComponent* fighter);
void spawnPoisonFootBed(FxHost& scene, PositionComponent* fighter, const QString& abilityId,
                        double seconds);
void spawnPoisonTrail(FxHost& scene, PositionComponent* fighter, bool bubbles,
                      const QString& abilityId, double seconds);
// A venom glob growing at a point; the carrier it rides, or null.
PositionComponent* spawnChargeGlob(FxHost& scene, QPointF point, int priority, double size);

}  // namespace grivvet::fx
