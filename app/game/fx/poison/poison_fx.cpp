#include "fx/poison/poison_fx.h"

namespace grivvet::fx {

void spawnPoisonHit(FxHost&, PositionComponent*, PositionComponent*, PositionComponent*) {}
void spawnPoisonFlash(FxHost&, PositionComponent*) {}
void spawnCasterPoisonFoot(FxHost&, PositionComponent*) {}
void spawnPoisonVortex(FxHost&, PositionComponent*) {}
void spawnPoisonCorrodeSmoke(FxHost&, PositionComponent*) {}
void spawnPoisonFootBed(FxHost&, PositionComponent*, const QString&, double) {}
void spawnPoisonTrail(FxHost&, PositionComponent*, bool, const QString&, double) {}
PositionComponent* spawnChargeGlob(FxHost&, QPointF, int, double) {
  return nullptr;
}

}  // namespace grivvet::fx
