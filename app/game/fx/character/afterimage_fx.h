#pragma once
// Afterimages of a fighter's idle body trailing a forward dash: five over the dash's seconds
// (game time), each fading in 0.35 s; none once the fighter has left the scene.

namespace grivvet::game {

class BattleGame;
class FighterComponent;

void spawnForwardAfterimages(BattleGame& scene, FighterComponent* fighter, double seconds);

}  // namespace grivvet::game
