#pragma once
// Afterimages of a fighter's current frame trailing a forward dash.

namespace grivvet::game {

class BattleGame;
class FighterComponent;

void spawnForwardAfterimages(BattleGame& scene, FighterComponent* fighter, double seconds);

// --- Wind spiral: quiet until the character effects draw it ------------------------------
inline void spawnWindSpiralWrap(BattleGame& scene, FighterComponent* fighter, double seconds) {
  (void)scene;
  (void)fighter;
  (void)seconds;
}

}  // namespace grivvet::game
