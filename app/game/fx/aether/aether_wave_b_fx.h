#pragma once
// Aether wave B: the field of the tether and the lodestone, and its reactions to log entries.

#include "simulation/battle_log.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// An "Aether Tether" or "Lodestone Pull" entry of type buff with no damage.
bool isAetherWaveBFieldTick(const BattleLog& log);
void onAetherWaveBLog(BattleGame& scene, const BattleLog& log, FighterComponent* target,
                      int targetEnergyBefore, FighterComponent* actor);

}  // namespace grivvet::game
