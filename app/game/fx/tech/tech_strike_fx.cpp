#include "fx/tech/tech_strike_fx.h"

namespace grivvet::fx {

void spawnTechCharge(FxHost&, PositionComponent*, const TechKit&) {}
void spawnTechHit(FxHost&, PositionComponent*, PositionComponent*, const TechKit&) {}
void spawnTechSelf(FxHost&, PositionComponent*, const TechKit&) {}
void spawnTechDeployCast(FxHost&, PositionComponent*, const TechKit&) {}
void spawnTechMinePlant(FxHost&, PositionComponent*, PositionComponent*, const TechKit&) {}
void spawnTechProjectileTrail(FxHost&, PositionComponent*) {}

}  // namespace grivvet::fx
