#pragma once
// Species cut-ins: the designed sequence that replaces a combination's combo intro.

#include "simulation/battle_log.h"
#include "simulation/fighter.h"

namespace grivvet::game {

// True when the entry's combination has a species cut-in, which then replaces the combo intro.
bool cutInPlaysFor(const Fighter& fighter, const BattleLog& log);

}  // namespace grivvet::game

// Combined-ability cut-ins: the combo a log entry plays, and the species cut-in that can replace
// its strike.

#include <QObject>
#include <QString>
// The fighter record has a member named "slots", which Qt's keyword macro would erase.
#undef slots

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "simulation/battle_log.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

// The first combined ability in the fighter's slots whose id is the entry's combo id.
std::shared_ptr<const CombinedBattleAction> comboForLog(const Fighter& fighter,
                                                        const BattleLog& log);

// Answers false at once when the species has no cut-in timeline; otherwise plays it, calls apply
// at the beam's contact and answers true.
QCoro::Task<bool> playCutInSequence(PositionComponent* caster, const CombinedBattleAction& combo,
                                    PositionComponent* target, Component& scene, bool hit,
                                    std::function<void()> apply, QString species, long long damage,
                                    int burnsOnTarget = 0);

}  // namespace grivvet::fx
