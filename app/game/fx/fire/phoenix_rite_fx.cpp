#include "fx/fire/phoenix_rite_fx.h"

namespace grivvet::game {

bool isPhoenixRebirth(const std::string& actionName) {
  return actionName == "Phoenix Rebirth";
}

}  // namespace grivvet::game
