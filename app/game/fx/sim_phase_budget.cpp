/*
 * Rounds the scene's speed times its time scale to a whole count from 1 to 1000: 2.5 gives 3, 0.3
 * gives 1.
 */
#include "fx/sim_phase_budget.h"

#include <cmath>

#include "fx/fx_host.h"

namespace grivvet::fx {

int simPhaseBudget(const FxHost* scene) {
  const double speed = scene ? scene->speedMultiplier() : 1.0;
  const double scale = scene ? scene->timeScale() : 1.0;
  const double product = speed * scale;
  if (!std::isfinite(product)) return 1;
  const long n = std::lround(product);
  return n < 1 ? 1 : int(std::min(n, 1000L));
}

}  // namespace grivvet::fx
