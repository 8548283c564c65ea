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

// Nature tiers of abilities: the vine look and camera shake by rarity, and how long a bind holds.

#include "simulation/battle_action.h"

namespace grivvet::fx {

enum class NatureTier { common, rare, epic, legendary };

// The tier of the ability's rarity (core moves count as common).
NatureTier natureTierFor(const BattleAction& action);
// 0 for common, 1.5 for rare, 3 for epic and legendary.
double natureTierShake(NatureTier tier);
// The longest stun among the ability's target effects times 2.5 s (0 without one).
double natureStunSeconds(const BattleAction& action);

}  // namespace grivvet::fx
