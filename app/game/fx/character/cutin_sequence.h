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
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "fx/ability_palette.h"
#include "fx/timeline/fx_timeline.h"
#include "models/species.h"
#include "simulation/battle_log.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::game {
class FighterComponent;
}  // namespace grivvet::game

namespace grivvet::fx {

class FxHost;

// The first combined ability in the fighter's slots whose id is the entry's combo id.
std::shared_ptr<const CombinedBattleAction> comboForLog(const Fighter& fighter,
                                                        const BattleLog& log);

// The combination a preview cut-in of the species plays: the species' first attack (else
// "badger_palm"), then the first two of "bear_firepaw", "lizard_lash", "wolf_bite" that differ
// from it.
std::shared_ptr<const CombinedBattleAction> cutInRigCombination(Species species);

// The species' cut-in timeline, else the badger's (every species falls back to it), else none.
std::optional<std::string> cutInTimelineIdFor(const QString& species);
// The element a cut-in paints in: the first component's, or for a physical or wind component
// the species' own element.
std::string cutInElementFor(const CombinedBattleAction& combination, const QString& species);
// The wait before component i's hit in the beam strike: 0.05, 0.8, 0.75, then 0.6.
double cutInBeat(int index);
// The ability prefix of a beam strike track ("PREFIX · rest", the prefix upper-case letters and
// spaces starting with a letter), else empty: such tracks play apart, one per component.
QString componentTrackPrefix(const std::string& trackName);
// Tracks by prefix; of two tracks with one prefix the later wins.
std::map<QString, const FxTrack*> componentTracks(const FxTimeline& beamStrike);
// Where the track's impact lands: its first shake clip, else its earliest clip, else infinity.
double componentTrackHit(const FxTrack& track);
// The beam strike's closing wait: the rest of its timeline plus 0.15 s, at least 0.15 s and at
// most the timeline's length (or 0.15 s for a shorter timeline).
double beamSettleSeconds(double duration, double elapsed);
// The track alone, shifted so that its impact lands `beat` seconds after it starts.
FxTimeline componentTrackAtBeat(const FxTrack& track, double beat);

// The palette a cut-in paints in: the element table's row of `cutInElementFor`.
const AbilityPalette& cutInPalette(const CombinedBattleAction& combination, const QString& species);

// Plays the species' cut-in on the attacker with the combination's cards, its aftermath and the
// beam strike that lands each component on the target; onResolve runs 0.4 s into the strike.
// Answers false at once (nothing played) when the species has no cut-in, else true once the
// sequence has ended. Waits run in game time. A combination may be absent: the timelines then
// show their own card fields and the strike no component rows.
QCoro::Task<bool> playCutInSequence(game::FighterComponent* attacker,
                                    std::shared_ptr<const CombinedBattleAction> combination,
                                    PositionComponent* target, FxHost& host, bool hit,
                                    std::function<void()> onResolve, QString species,
                                    long long damage, int burnsOnTarget = 0);

}  // namespace grivvet::fx
