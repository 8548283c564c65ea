#pragma once
// Afterimages of a fighter's current frame trailing a forward dash.

namespace grivvet::game {

class BattleGame;
class FighterComponent;

void spawnForwardAfterimages(BattleGame& scene, FighterComponent* fighter, double seconds);

}  // namespace grivvet::game
