#pragma once
// The paralysis cast and its turns callout.

#include <QString>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fx/ability/ability_palette.h"
#include "simulation/battle_action.h"
#include "simulation/battle_log.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

// Plays the cast from its timeline, reporting its cue slots; calls onLock at the lock (at once
// when the timeline is missing) and completes.
QCoro::Task<> playParalysis(Component& scene, PositionComponent* caster, PositionComponent* target,
                            std::function<void(const QString&)> cue, const fx::PaletteRef& palette,
                            double seconds, std::function<void()> onLock);

// The turns to show: the duration of the ability's "paralysis" stun, else 0.
int paralysisTurnsShown(const std::vector<BattleLog>& logs, const BattleLog& log,
                        const std::string& targetFighterId, const BattleAction& action);

// The "-N" and "TURN"/"TURNS" callout beside the paralysed fighter; nothing for 0 turns.
void spawnParalysisTurnsCallout(Component& scene, PositionComponent* caster,
                                PositionComponent* target, const fx::PaletteRef& palette,
                                int turns);

}  // namespace grivvet::fx
