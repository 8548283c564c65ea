#pragma once
// Routing of an ability to its element, and which abilities show a part of their outcome with
// their own playback (so the turn result leaves that part out).

#include <QString>
#include "qt_keywords.h"

#include <string>

#include "simulation/battle_action.h"

namespace grivvet::game {

QString elementFor(const BattleAction& ability);
QString elementForStatusName(const QString& statusName);

// The ability shows its own energy drain: the turn result adds no regain row for its hit.
bool showsOwnEnergyDrain(const std::string& abilityId);
// The ability blinks its target itself: the turn result adds no damage blink for its hit.
bool blinksTargetItself(const std::string& abilityId);
// The ability plays its own impact: the turn result adds no elemental hit effect.
bool playsOwnImpact(const std::string& abilityId);

}  // namespace grivvet::game
