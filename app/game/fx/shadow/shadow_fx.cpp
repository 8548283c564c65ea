#include "fx/shadow/shadow_fx.h"

namespace grivvet::game {

const ShadowKit& shadowKitFor(std::string_view id) {
  static const ShadowKit moonshade{2, 0, false, true};
  static const ShadowKit voidWaker{3, 0, false, false};
  static const ShadowKit plain{0, 0, false, false};
  if (id == "void_waker") return voidWaker;
  if (id == "bat_dive" || id == "bat_screech" || id == "kunai" || id == "phantom_strike")
    return plain;
  return moonshade;
}

void spawnShadowDash(BattleGame&, FighterComponent*, const ShadowKit&, double) {}
void spawnShadowBolt(BattleGame&, PositionComponent*, bool, double) {}
void spawnShadowProjectileTrail(BattleGame&, PositionComponent*, double, double) {}

}  // namespace grivvet::game
