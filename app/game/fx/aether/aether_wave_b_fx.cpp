#include "fx/aether/aether_wave_b_fx.h"

namespace grivvet::game {

bool isAetherWaveBFieldTick(const BattleLog& log) {
  return (log.actionName == "Aether Tether" || log.actionName == "Lodestone Pull") &&
         log.actionType == ActionType::buff && log.damageDealt == 0;
}

void onAetherWaveBLog(BattleGame&, const BattleLog&, FighterComponent*, int, FighterComponent*) {}

}  // namespace grivvet::game
