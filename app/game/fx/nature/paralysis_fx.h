#pragma once
// The paralysis cast and its turns callout.

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/completion.h"

#include "fx/ability/ability_palette.h"
#include "fx/timeline/fx_timeline.h"
#include "simulation/battle_action.h"
#include "simulation/battle_log.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

// The times the sequence reads from "paralysis_timeline" (its first fighter-move and effect
// clips, else the defaults) and how long its poison ground lasts for a hold.
struct ParalysisTimes {
  double lift = 0.95, land = 2.3, lock = 1.45;
  double ground = 0;
};
ParalysisTimes paralysisTimes(const FxTimeline* timeline, double holdSeconds);

// Poison ground under a fighter for `seconds`: a pool spot and a spore-cloud claim, given back
// when its end timer (returned) fires; onEnd runs then, also when the fighter is gone.
Component* spawnParalysisGround(Component& scene, PositionComponent* fighter,
                                std::function<void()> onEnd, double seconds);
// Focus lines, three small explosions, six bubble swarms and a floor burst on the victim.
void spawnParalysisLock(Component& scene, PositionComponent* victim, const PaletteRef& palette);
// The whole sequence; `done` completes when the victim lands (or by the scene's guard).
void startParalysis(Component& scene, PositionComponent* caster, PositionComponent* victim,
                    std::function<void(const QString&)> cue, const PaletteRef& palette,
                    double holdSeconds, std::function<void()> onLock,
                    std::shared_ptr<Completion> done);

// Plays the cast from its timeline, reporting its cue slots; calls onLock at the lock (at once
// when the timeline is missing) and completes.
QCoro::Task<> playParalysis(Component& scene, PositionComponent* caster, PositionComponent* target,
                            std::function<void(const QString&)> cue, const fx::PaletteRef& palette,
                            double seconds, std::function<void()> onLock);

// The turns to show: the turns the log says the victim lost, else the duration of the ability's
// "paralysis" stun, else 0.
int paralysisTurnsShown(const std::vector<BattleLog>& logs, const BattleLog& log,
                        const std::string& targetFighterId, const BattleAction& action);
// The victim's consecutive turns after the entry (found by identity) that were paralysis stuns;
// none when the entry is not in the log or the victim has no later entry.
std::optional<int> paralysisTurnsLost(const std::vector<BattleLog>& logs, const BattleLog& entry,
                                      const std::string& victimId);
// "-N", then "TURN" or "TURNS".
std::vector<QString> paralysisTurnsRows(int turns);

// The "-N" and "TURN"/"TURNS" callout beside the paralysed fighter, away from the caster; null
// for 0 turns or a victim that is not mounted.
Component* spawnParalysisTurnsCallout(Component& scene, PositionComponent* caster,
                                      PositionComponent* target, const fx::PaletteRef& palette,
                                      int turns);

}  // namespace grivvet::fx
