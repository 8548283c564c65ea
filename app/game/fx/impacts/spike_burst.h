#pragma once
// The spiked reflexes: the burst on the defender's body, and the reflected damage flying back
// at the attacker in shares.

#include "engine/component.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

void spawnSpikedReflexesBurst(BattleGame& scene, FighterComponent* fighter);
// The reflected amount arrives at the attacker in four shares, each with its damage row, blink
// and reflect cue.
void spawnSpikeReflectShares(BattleGame& scene, Component::Ref<FighterComponent> attacker,
                             long long reflected);

}  // namespace grivvet::game
