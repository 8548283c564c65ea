#include "fx/nature/particle_spiral.h"

#include <algorithm>
#include <cmath>

namespace grivvet::game {

QPointF ParticleSpiral::offsetAt(double t) {
  const double theta = phase + spin * t;
  const double u = life_ > 0 ? std::clamp(t / life_, 0.0, 1.0) : 1.0;
  const double climb = 1 - (1 - u) * (1 - u);
  return {radius * std::cos(theta), radius * squash * std::sin(theta) + lift - rise * climb};
}

bool ParticleSpiral::frontAt(double t) const {
  // sin(pi) is 1.2e-16 in doubles; a spark on the axis is behind.
  return std::sin(phase + spin * t) > 1e-12;
}

}  // namespace grivvet::game
