#pragma once
// Afterimages of a fighter's idle body trailing a forward dash: five over the dash's seconds
// (game time), each fading in 0.35 s; none once the fighter has left the scene.

namespace grivvet::fx {
class FxHost;
}

namespace grivvet::game {

class FighterComponent;

void spawnForwardAfterimages(fx::FxHost& host, FighterComponent* fighter, double seconds);

}  // namespace grivvet::game
