#include "fx/earth/shell_crack_fx.h"

namespace grivvet::fx {

void spawnShellCrack(FxHost&, PositionComponent*, bool) {}

}  // namespace grivvet::fx
