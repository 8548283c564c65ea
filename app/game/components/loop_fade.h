#pragma once
// Fading a looping sound out in game time, so that a paused or slowed battle holds the fade too.

#include <memory>

namespace grivvet::fx {
class FxLoopHandle;
}

namespace grivvet::game {

class BattleGame;

// The loop's level steps down over seconds of game time, then it stops.
void fadeOutLoop(BattleGame& scene, std::shared_ptr<fx::FxLoopHandle> loop, double seconds);

}  // namespace grivvet::game
