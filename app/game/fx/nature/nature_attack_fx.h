#pragma once
// Nature attacks: the delayed vine bind that bursts on a later turn.

#include <QString>
#include "qt_keywords.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

bool isNatureDelayedDetonation(const QString& actionName);
void playNatureDelayedDetonation(BattleGame& scene, FighterComponent* fighter,
                                 FighterComponent* other);

}  // namespace grivvet::game

// Nature tiers of abilities as the playback reads them: the vine tier of the rarity, its camera
// shake, and how long a bind holds.

#include "fx/nature/nature_self_fx.h"
#include "simulation/battle_action.h"

namespace grivvet::fx {

inline const game::NatureVineTier& natureTierFor(const BattleAction& action) {
  return game::natureTierFor(action);
}
inline double natureTierShake(const game::NatureVineTier& tier) {
  return tier.shake;
}
// The longest stun among the ability's target effects times 2.5 s (0 without one).
double natureStunSeconds(const BattleAction& action);

}  // namespace grivvet::fx
