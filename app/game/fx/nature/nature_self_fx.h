#pragma once
// Nature self effects: the heal ticks of the nature mends.

#include <QString>
#include "qt_keywords.h"

#include <optional>

#include "simulation/ability_enums.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// The id of the mend ability whose heal-over-time effect has that name, for a heal tick.
std::optional<QString> natureMendTickAbility(const QString& actionName, ActionType type,
                                             long long damageDealt);
// A small spark spiral for one heal tick.
void spawnAscensionTick(BattleGame& scene, FighterComponent* fighter);

}  // namespace grivvet::game
