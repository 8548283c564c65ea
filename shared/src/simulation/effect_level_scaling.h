#pragma once
// Level scaling of an ability's effect templates: integer amounts multiplied and rounded,
// fractions multiplied, everything else copied; kinds without numbers come back unchanged.

#include <cstdint>

#include "simulation/effect_handles.h"

namespace grivvet {

// A scaled copy of the effect for level multiplier m, or the effect itself when m is 1.0 or the
// kind does not scale. Throws std::overflow_error when a value leaves the 64-bit range.
EffectTemplate scaleEffectForLevel(const EffectTemplate& effect, double m);

// 0 stays 0; otherwise round(value x m), halves away from zero.
std::int64_t scaleIntForLevel(std::int64_t value, double m);

}  // namespace grivvet
