#pragma once
// Aether wave A: the charge, projectile flight, hit and lodged-sigil detonation of "owl_omen",
// "moth_siphon", "moth_dust", "revolver" and "drill_shot".

#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <string>

#include "fx/timeline/fx_timeline.h"

namespace grivvet {
class Component;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

class FloorBurstAnchor;
class FxHost;

struct AetherWaveACharge {
  bool talon = false, arc = false, held = false, core = false, dust = false;
  bool operator==(const AetherWaveACharge&) const = default;
};
const AetherWaveACharge& aetherWaveAChargeFor(const std::string& abilityId);
// The flight timeline of the ability, or empty.
std::string aetherWaveAFlightTimeline(const std::string& abilityId);
// The timeline's last clip of each track looped for `seconds`, then its exit as a tail.
FxTimeline aetherWaveAHeldFor(const FxTimeline& timeline, double seconds);

void spawnAetherWaveACharge(FxHost& scene, PositionComponent* fighter,
                            const std::string& abilityId);
FloorBurstAnchor* spawnAetherWaveAFlight(FxHost& scene, const std::string& abilityId,
                                         PositionComponent* caster, QPointF from, QPointF to);
void spawnAetherWaveAHit(FxHost& scene, const std::string& abilityId, PositionComponent* attacker,
                         PositionComponent* target, double lodgeSeconds = 6);
void releaseAetherWaveAHeld(PositionComponent* fighter);
// Detonates the sigils lodged in the target; the camera shake: 0.5 for "Omen", else 0.3.
double spawnAetherWaveADetonation(FxHost& scene, PositionComponent* target,
                                  const QString& statusName, PositionComponent* other);
// Sigils lodged in the fighter (tests).
int aetherLodgedCount(PositionComponent* fighter);

}  // namespace grivvet::fx

namespace grivvet::game {

class FighterComponent;

// The detonation a status tick of that name starts on the ticking fighter, if any: an omen
// (its pillar, rune helix and the end of the opponent's omen entities) or the spiral rune.
void playAetherMarkDetonation(fx::FxHost& scene, FighterComponent* fighter,
                              const QString& actionName);

}  // namespace grivvet::game
