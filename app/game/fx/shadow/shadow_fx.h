#pragma once
// Shadow effects of the strikes: the shadow look of an ability (its kit), the shadow dash of a
// fighter, the shadow bolt riding a projectile carrier and the motes behind a projectile.
// Drawing comes with the shadow effects; the kits are here already.

#include <QString>

#include <string_view>

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class BattleGame;
class FighterComponent;

struct ShadowKit {
  double hitShake = 0;
  double tearSize = 0;  // 0: no tear
  bool shatters = false;
  bool vanish = false;  // the dash hides the fighter
};

// The kit of "moonshade", "bat_dive", "bat_screech", "kunai", "phantom_strike", "void_waker";
// moonshade's kit for any other id.
const ShadowKit& shadowKitFor(std::string_view abilityId);
// The shadow dash of a fighter over the dash seconds.
void spawnShadowDash(BattleGame& scene, FighterComponent* fighter, const ShadowKit& kit,
                     double seconds);
// The shadow bolt riding a carrier; `rightHand` when the caster is the right-hand fighter.
void spawnShadowBolt(BattleGame& scene, PositionComponent* carrier, bool rightHand, double width);
// Shadow motes behind a projectile every 0.04 s for 0.4 s.
void spawnShadowProjectileTrail(BattleGame& scene, PositionComponent* projectile, double dir,
                                double width);

}  // namespace grivvet::game
