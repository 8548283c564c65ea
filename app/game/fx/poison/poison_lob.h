#pragma once
// The thrown poison zone as the ability playback calls it: the lob of poison_fx with the pool it
// pours handed on, so the zone's entity can pulse it.

#include <QPointF>
#include <QString>

#include <functional>

#include "fx/poison/poison_fx.h"
#include "fx/poison/poison_pool.h"

namespace grivvet::game {

class FighterComponent;

using fx::PoisonPool;

// Reports "form", "appear" (0.7 s), "throw" (1.15 s, the caster's attack pose), "break" (0.62 s of
// flight later) and "pour"; at the pour onSpawn, then the pool to onPool. `launchOffset` is the
// hand's offset from the caster's position.
void spawnPoisonLob(Component& scene, FighterComponent* caster,
                    std::function<void(const QString&)> cue, QPointF launchOffset,
                    std::function<void()> onSpawn, std::function<void(PoisonPool&)> onPool,
                    FighterComponent* target, std::function<bool()> alive);

}  // namespace grivvet::game
