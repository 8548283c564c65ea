#pragma once
// Aether wave B pieces shared by the aether, earth and tech effects (cinema, focus lines, mote
// bursts, energy orbs, marks) and the family's reactions to battle-log entries.

#include <QString>

#include <string>
#include <vector>

#include <optional>

#include "simulation/battle_action.h"
#include "simulation/battle_log.h"
#include "simulation/status_effect.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

class FxHost;
class TimelinePlayer;

// The timeline on the fighter, following it, without bloom; null when the store lacks it.
TimelinePlayer* spawnAetherCinema(Component& game, PositionComponent* fighter,
                                  const std::string& timelineId);
// 3 x width / 256 (1 when the width is not positive), at least 1.5.
double aetherFocusLineScale(double width);
void spawnAetherFocusLines(Component& game, PositionComponent* fighter, double seconds);
// Motes at the fighter's position raised by `height` of its height.
int spawnAetherFighterMotes(Component& game, PositionComponent* fighter, int count, double dir,
                            double height = 0.5, double speed = 1);
// Energy orbs from one body to another; with `ticks` and a fighter receiving, an energy row per
// landed orb.
void spawnAetherEnergyTransfer(FxHost& scene, const QString& abilityId, int amount,
                               PositionComponent* from, PositionComponent* to, bool ticks = true);

// An aether mark of a kind on a fighter for `seconds`, pulsing motes every `pulse` seconds; it
// replaces an earlier mark of that kind.
void spawnAetherMark(FxHost& scene, PositionComponent* fighter, const std::string& kind,
                     double seconds, double pulse = 0.6, int pulseMotes = 3);
void endAetherMark(PositionComponent* fighter, const std::string& kind);
// Marks of the fighter (alive or not) and how many are alive (tests).
int aetherMarkCount(PositionComponent* fighter, const std::string& kind, bool aliveOnly = false);
// The pulse times of a mark: pulse, 2 pulse, ... by repeated addition while below seconds - 0.4.
std::vector<double> aetherMarkPulseTimes(double seconds, double pulse);

// An "Aether Tether" or "Lodestone Pull" entry of type buff with no damage.
bool isAetherWaveBFieldTick(const BattleLog& log);
// The line logged for an entry (its name made printable), or empty when none is logged.
QString aetherWaveBLogLine(const BattleLog& log);
void onAetherWaveBLog(FxHost& scene, const BattleLog& log, PositionComponent* other,
                      int otherShownEnergy, PositionComponent* actor);
void playAetherPodBurst(FxHost& scene, PositionComponent* carrier, PositionComponent* other,
                        int energyGain);

// --- Casts and hits ---------------------------------------------------------------------------

// The charge's size by rarity: common 1, rare 1.12, epic 1.25, legendary 1.45.
double aetherWaveBRarityScale(const BattleAction& ability);
// Turns of the ability's first target effect of that kind; 2 without one (or without ability).
int aetherEffectTurns(const BattleAction* ability, EffectKind kind);
// Seconds of a mark: turns x 2.5 + 1.
double aetherMarkSeconds(const BattleAction* ability, EffectKind kind);

void spawnAetherWaveBCharge(FxHost& scene, PositionComponent* fighter, const BattleAction& ability,
                            std::optional<double> releaseAfter = std::nullopt);
void spawnAetherWaveBHit(FxHost& scene, const BattleAction& ability, PositionComponent* attacker,
                         PositionComponent* target, const BattleLog& entry);
void spawnAetherTetherCast(FxHost& scene, PositionComponent* caster, PositionComponent* target);
void spawnAetherLodestoneCast(FxHost& scene, PositionComponent* caster, PositionComponent* target);
void spawnAetherWaspsCast(FxHost& scene, PositionComponent* caster);
void spawnAetherWaspSting(FxHost& scene, PositionComponent* caster, PositionComponent* target);
void spawnAetherMawThrust(FxHost& scene, PositionComponent* attacker, PositionComponent* target,
                          double contactSeconds);

}  // namespace grivvet::fx
