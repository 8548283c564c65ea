#pragma once
// The wrath sigil jump of a self-damage buff. Timing only (the jump and its landing call) until
// the sigil, storm and detonation art land.

#include <QString>

#include <functional>

#include "simulation/battle_action.h"

namespace grivvet {
class PositionComponent;
}
namespace grivvet::fx {
class FxHost;
}

namespace grivvet::game {

// Cue "jump", a 140-unit jump over 0.8 s; 0.8 s later, while the fighter is mounted, onLand.
void playWrathSigilJump(fx::FxHost& scene, PositionComponent* fighter, const BattleAction& action,
                        std::function<void(const QString& slot)> cue, std::function<void()> onLand,
                        double seconds);

}  // namespace grivvet::game
