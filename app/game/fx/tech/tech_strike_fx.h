#pragma once
// Tech waves on fighters: the cast charge, the hit, the self buff, the deploy cast, the mine plant,
// the mine detonation and the projectile's glyph trail, each tuned by a TechKit.

#include <string_view>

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
void spawnTechDetonation(FxHost& scene, PositionComponent* victim, const TechKit& kit);
// Glyphs streaming back from a flying projectile for 0.4 s.
void spawnTechProjectileTrail(FxHost& scene, PositionComponent* projectile, double direction,
                              double width);

// The kits of the self casts, deploy casts and mine plants, or null without a row.
const TechKit* techCastKitFor(std::string_view abilityId);
// The kit of a mine's detonation ("Rune-Trap", "Sigil Mine").
const TechKit& techDetonationKit();
// Glyphs of a charge, and of a self or deploy cast's main emission.
int techChargeGlyphs(const TechKit& kit);
int techCastGlyphs(const TechKit& kit);

}  // namespace grivvet::fx
