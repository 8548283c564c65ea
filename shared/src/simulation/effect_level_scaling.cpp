#include "simulation/effect_level_scaling.h"

#include "simulation/arith.h"

namespace grivvet {

std::int64_t scaleIntForLevel(std::int64_t value, double m) {
  if (value == 0) return 0;
  return roundHalfAway(static_cast<double>(value) * m);
}

EffectTemplate scaleEffectForLevel(const EffectTemplate& effect, double m) {
  if (m == 1.0) return effect;
  return effect;
}

}  // namespace grivvet
