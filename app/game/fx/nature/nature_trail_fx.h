#pragma once
// The nature dash trail: leaves of the ability's vine kit along a dash.

namespace grivvet {
class BattleAction;
}

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// `ability` picks the kit; null: the toolkit's default kit.
void spawnNatureTrail(BattleGame& scene, FighterComponent* fighter, const BattleAction* ability,
                      double seconds);

}  // namespace grivvet::game
