#pragma once
// Tech strike pieces on fighters: the cast charge, the hit, the self buff, the deploy cast, the
// mine plant and the projectile's glyph trail, each tuned by a TechKit. Quiet until the tech
// family is built.

#include "fx/ability/tech_kits.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class FxHost;
using ability::TechKit;

// Nothing when the kit's charge scale is 0 or less.
void spawnTechCharge(FxHost& scene, PositionComponent* caster, const TechKit& kit);
void spawnTechHit(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                  const TechKit& kit);
void spawnTechSelf(FxHost& scene, PositionComponent* fighter, const TechKit& kit);
void spawnTechDeployCast(FxHost& scene, PositionComponent* caster, const TechKit& kit);
void spawnTechMinePlant(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                        const TechKit& kit);
void spawnTechProjectileTrail(FxHost& scene, PositionComponent* projectile);

}  // namespace grivvet::fx
