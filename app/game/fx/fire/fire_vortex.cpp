#include "fx/fire/fire_vortex.h"

namespace grivvet::fx {

bool spawnFireVortex(FxHost&, PositionComponent*) {
  return false;
}

}  // namespace grivvet::fx
