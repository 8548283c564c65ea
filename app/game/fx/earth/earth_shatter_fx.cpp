#include "fx/earth/earth_shatter_fx.h"

namespace grivvet::fx {

double earthShatterCrackOpenUntil(double seconds) {
  return seconds + 1.2;
}

void spawnEarthShatterWindup(FxHost&, PositionComponent*) {}
void spawnEarthShatterStrike(FxHost&, PositionComponent*, PositionComponent*, int) {}
void spawnEarthShatterCrack(FxHost&, PositionComponent*, PositionComponent*, double) {}
void spawnEarthShatterHeave(FxHost&, PositionComponent*, PositionComponent*, int) {}
void spawnEarthShatterEruption(FxHost&, PositionComponent*, PositionComponent*,
                               const AbilityPalette&) {}
PositionComponent* spawnEarthShatterPin(FxHost&, PositionComponent*,
                                        const std::vector<PositionComponent*>&,
                                        std::function<void()>, double) {
  return nullptr;
}
void spawnEarthShatterCinema(FxHost&, PositionComponent*) {}

}  // namespace grivvet::fx
