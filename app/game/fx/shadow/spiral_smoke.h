#pragma once
// The spiral smoke column of a poison self cast. Quiet until the smoke art lands.

#include <QPointF>

#include <vector>

#include "fx/ability_palette.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

class FxHost;

struct SpiralSmokeShape {
  double rate = 26;
  double span = 2.4;
  double lifeMin = 1.5, lifeMax = 1.9;
  double radius = 0.4;
  double tilt = 0.15;
  double rise = 0.1;
  double spin = 0.5;
  double trail = 0.25;
  double jitter = 0.05;
  double growth = 0.05;
  double lift = 0.34;
  std::vector<int> sizes = {1, 1, 2};
};

// The smoke components made (none for now).
inline std::vector<Component*> spawnSpiralSmoke(FxHost& scene, QPointF at, PositionComponent* host,
                                                const AbilityPalette& palette, double width,
                                                const SpiralSmokeShape& shape = {}) {
  (void)scene;
  (void)at;
  (void)host;
  (void)palette;
  (void)width;
  (void)shape;
  return {};
}

}  // namespace grivvet::fx
