#pragma once
// Shadow effects of the playback: the shadow look of an ability (its kit), its charge, dash, hit,
// screech, self casts, bolt and trail. The bodies are quiet until the shadow family is built; the
// kit rules are real, since strikes read them.

#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <string_view>

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class FxHost;

struct ShadowKit {
  double hitShake = 0;  // camera shake of the hit
  double tearSize = 0;  // size of the tear piece; 0: no tear
  bool shatters = false;
  bool vanish = false;
};

// The kit of "moonshade", "bat_dive", "bat_screech", "kunai", "phantom_strike", "void_waker";
// moonshade's for any other id.
const ShadowKit& shadowKitFor(std::string_view abilityId);

void spawnShadowCharge(FxHost& scene, PositionComponent* caster, const ShadowKit& kit);
void spawnShadowDash(FxHost& scene, PositionComponent* fighter, const ShadowKit& kit,
                     double seconds);
void spawnShadowHit(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                    const ShadowKit& kit);
void spawnShadowScreech(FxHost& scene, PositionComponent* caster, PositionComponent* target);
// The self effect of a shadow self cast; returns its camera shake (1.5 for "void_power", 2 for
// "shadow_cloak", 3 for "phantom_veil", else 0).
double spawnShadowSelf(FxHost& scene, const QString& abilityId, PositionComponent* caster,
                       PositionComponent* target, std::function<void(const QString&)> cue);
// The bolt riding a carrier; null without its sheet.
PositionComponent* spawnShadowBolt(FxHost& scene, PositionComponent* carrier, bool fromRight,
                                   double width);
void spawnShadowProjectileTrail(FxHost& scene, PositionComponent* projectile);

}  // namespace grivvet::fx
