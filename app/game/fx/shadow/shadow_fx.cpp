#include "fx/shadow/shadow_fx.h"

#include <map>
#include <string>

namespace grivvet::fx {

const ShadowKit& shadowKitFor(std::string_view abilityId) {
  static const std::map<std::string, ShadowKit, std::less<>> kits = {
      // The tears and shatters are the shadow family's to tune; until then none.
      {"moonshade", {.hitShake = 2, .vanish = true}},
      {"bat_dive", {}},
      {"bat_screech", {}},
      {"kunai", {}},
      {"phantom_strike", {}},
      {"void_waker", {.hitShake = 3}},
  };
  const auto it = kits.find(abilityId);
  return it != kits.end() ? it->second : kits.find("moonshade")->second;
}

void spawnShadowCharge(FxHost&, PositionComponent*, const ShadowKit&) {}
void spawnShadowDash(FxHost&, PositionComponent*, const ShadowKit&, double) {}
void spawnShadowHit(FxHost&, PositionComponent*, PositionComponent*, const ShadowKit&) {}
void spawnShadowScreech(FxHost&, PositionComponent*, PositionComponent*) {}

double spawnShadowSelf(FxHost&, const QString& abilityId, PositionComponent*, PositionComponent*,
                       std::function<void(const QString&)>) {
  if (abilityId == QLatin1String("void_power")) return 1.5;
  if (abilityId == QLatin1String("shadow_cloak")) return 2;
  if (abilityId == QLatin1String("phantom_veil")) return 3;
  return 0;
}

PositionComponent* spawnShadowBolt(FxHost&, PositionComponent*, bool, double) {
  return nullptr;
}
void spawnShadowProjectileTrail(FxHost&, PositionComponent*) {}

}  // namespace grivvet::fx
