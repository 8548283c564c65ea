#pragma once
// The procedural fireball's explosion at a fighter's chest, sized for the caster.

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class BattleGame;

// Stand-in until the hit effects build it: plays nothing.
void detonateFireballAt(BattleGame& game, PositionComponent* fighter, double size);

}  // namespace grivvet::game
