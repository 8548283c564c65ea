#include "fx/aether/aether_talon_fx.h"

namespace grivvet::fx {

void spawnAetherTalonCharge(FxHost&, PositionComponent*, double) {}
void spawnAetherTalonDashMotes(FxHost&, PositionComponent*, double) {}
void spawnAetherTalonHitRune(FxHost&, PositionComponent*, PositionComponent*) {}

}  // namespace grivvet::fx
