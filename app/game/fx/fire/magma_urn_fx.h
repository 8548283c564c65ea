#pragma once
// The magma urn: the deployed urn whose burn ticks it shows itself, its throw and the lava pool it
// pours, which lives while its zone says so and bubbles on every pulse.

#include <QString>
#include "qt_keywords.h"

#include <QPointF>

#include <functional>
#include <string>
#include <vector>

#include "engine/position_component.h"
#include "fx/fire/lava_pool.h"

namespace grivvet::game {

// The urn of that ability name owns a status tick of that name ("Burn").
bool magmaUrnOwnsTick(const std::string& entityAbilityName, const QString& tickName);

class BattleGame;
class FighterComponent;

// The fighter's position moved by its foot-anchor x offset.
QPointF magmaUrnPoolCentre(const FighterComponent* fighter);

// Reports "form", "appear" (0.7 s), "throw" (1.15 s, the caster's attack pose), "break" (0.62 s of
// flight later) and "pour"; at the pour onSpawn, then the pool to onPool.
void spawnMagmaUrn(BattleGame& scene, FighterComponent* caster,
                   std::function<void(const QString&)> cue, std::vector<FighterComponent*> fighters,
                   QPointF launchOffset, std::function<void()> onSpawn,
                   std::function<void(LavaPool&)> onPool, FighterComponent* target,
                   std::function<bool()> alive);

}  // namespace grivvet::game
