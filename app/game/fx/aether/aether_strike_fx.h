#pragma once
// Aether pieces of the strikes: talon motes along a dash, the maw thrust of "sharkmaw", and the
// wave A flight that carries "moth_dust", "revolver" and "drill_shot" to their target.

#include <QPointF>
#include <QString>

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// Aether motes along a dash for its seconds.
void spawnAetherTalonDashMotes(BattleGame& scene, FighterComponent* fighter, double seconds);
// The "aether_maw_claw_timeline" on the target max(0, seconds - 0.42) s later.
void spawnAetherMawThrust(BattleGame& scene, FighterComponent* caster, FighterComponent* target,
                          double seconds);
// A moving anchor added to the scene at `from` (priority 100) carrying the ability's wave; the
// caller moves it.
PositionComponent* spawnAetherWaveAFlight(BattleGame& scene, const QString& abilityId,
                                          FighterComponent* caster, QPointF from, QPointF to);

}  // namespace grivvet::game

namespace grivvet::game {

// Cast pieces of the deployed aether entities and the owl's lodged omen.
void spawnAetherWaspsCast(BattleGame& scene, FighterComponent* caster);
void spawnAetherLodestoneCast(BattleGame& scene, FighterComponent* caster,
                              FighterComponent* target);
void spawnAetherWaveACharge(BattleGame& scene, FighterComponent* caster, const QString& abilityId);
void spawnAetherWaveAHit(BattleGame& scene, const QString& abilityId, FighterComponent* caster,
                         FighterComponent* target, double lodgeSeconds = 6);

}  // namespace grivvet::game
