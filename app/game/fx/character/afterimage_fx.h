#pragma once
// Afterimages of a fighter's current frame trailing a forward dash.

namespace grivvet::game {

class BattleGame;
class FighterComponent;

void spawnForwardAfterimages(BattleGame& scene, FighterComponent* fighter, double seconds);

// --- Echo copies and wind spiral: quiet until the character effects draw them ---------------
inline void spawnEchoCopies(BattleGame& scene, FighterComponent* fighter, int countPerSide,
                            int priority, double spread) {
  (void)scene;
  (void)fighter;
  (void)countPerSide;
  (void)priority;
  (void)spread;
}
inline void spawnWindSpiralWrap(BattleGame& scene, FighterComponent* fighter, double seconds) {
  (void)scene;
  (void)fighter;
  (void)seconds;
}

}  // namespace grivvet::game
