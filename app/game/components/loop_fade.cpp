/*
 * Lowers a sound loop's level in seven equal game-time steps through delayed callbacks, the last
 * of which stops it.
 */
#include "components/loop_fade.h"

#include "battle_game.h"
#include "fx/fx_host.h"

namespace grivvet::game {

void fadeOutLoop(BattleGame& scene, std::shared_ptr<fx::FxLoopHandle> loop, double seconds) {
  if (!loop) return;
  constexpr int kSteps = 7;
  // Each callback holds its own shared_ptr, so the loop outlives the caller's handle.
  for (int i = 1; i <= kSteps; ++i)
    scene.addGameDelayed(seconds * i / kSteps, [loop, i] {
      if (i == kSteps)
        loop->stop();
      else
        loop->setLevel(1 - double(i) / kSteps);
    });
}

}  // namespace grivvet::game
