#include "fx/fire/magma_urn_fx.h"

namespace grivvet::game {

bool magmaUrnOwnsTick(const std::string& entityAbilityName, const QString& tickName) {
  return tickName == QLatin1String("Burn") && entityAbilityName == "Magma Urn";
}

}  // namespace grivvet::game
