/*
 * Turns the numbers of a TechKit into timelines, glyph emissions and the shared beats (focus
 * lines, cinema, camera shake). Self, deploy and mine-plant casts open with the same charge; hits,
 * self casts, deploy casts and detonations close with the beats. Delayed steps copy the values
 * they need out of the kit, so the kit itself need not outlive the call.
 */
#include "fx/tech/tech_strike_fx.h"

#include <map>
#include <string>

#include "engine/position_component.h"
#include "fx/aether/aether_talon_fx.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/tech/tech_missile_bit_fx.h"

namespace grivvet::fx {

namespace {

// The fighter is read without a test, so callers must have ruled out null.
void play(Component& game, const char* id, PositionComponent* fighter, std::optional<bool> mirrored,
          double sizeScale, std::optional<QPointF> offsetRel = std::nullopt) {
  SpawnFxOptions o;
  o.transform = [](const FxTimeline& t) { return aetherTalonBloomed(t); };
  o.host = fighter;
  o.width = fighter->width();
  o.mirrored = mirrored;
  o.sizeScale = sizeScale;
  o.offsetRel = offsetRel;
  spawnFxTimeline(&game, id, o);
}

// Each beat is switched off by its own field: a zero or an absent timeline skips it. The
// focusLines field is also the time in seconds that the lines last.
void beats(FxHost& scene, Component& game, PositionComponent* fighter, const TechKit& kit) {
  if (kit.focusLines > 0) spawnTechFocusLines(game, fighter, fighter->width(), kit.focusLines);
  if (kit.cinemaTimeline) spawnAetherCinema(game, fighter, *kit.cinemaTimeline);
  if (kit.cameraShake > 0) scene.shakeCamera(kit.cameraShake);
}

}  // namespace

int techChargeGlyphs(const TechKit& kit) {
  return kit.glyphCount / 3;
}

// Subtracting the charge's share, not taking two thirds, keeps the rounding remainder: 14 glyphs
// split into 4 and 10, 50 into 16 and 34, and the sum is always the full count.
int techCastGlyphs(const TechKit& kit) {
  return kit.glyphCount - kit.glyphCount / 3;
}

const TechKit* techCastKitFor(std::string_view abilityId) {
  // The rows are positional and depend on TechKit's field order. std::less<> lets find take the
  // string_view without building a std::string, and the map is static, so the returned pointers
  // stay valid.
  static const std::map<std::string, TechKit, std::less<>> kits = {
      {"beetle_shell", {0.6, 0, 1, 14, 0.8, 0, 0, std::nullopt, false}},
      {"counter_plating", {1.1, 0, 1, 50, 1.15, 0.5, 2.0, "aether_cinema_epic_timeline", false}},
      {"proximity_mine", {0.85, 0, 1, 20, 0, 0, 0, std::nullopt, false}},
      {"sigil_mine", {0.85, 0, 1, 20, 0, 0, 0, std::nullopt, false}},
      {"raccoon_sentry", {0.6, 0, 1, 12, 0, 0, 0, std::nullopt, false}},
      {"repair_unit", {1.1, 0, 1, 40, 0, 0.45, 0, "aether_cinema_epic_timeline", false}},
  };
  const auto it = kits.find(abilityId);
  return it != kits.end() ? &it->second : nullptr;
}

const TechKit& techDetonationKit() {
  static const TechKit kit{0.85, 1.0, 1, 30, 0, 0.35, 2.0, "aether_cinema_rare_timeline", false};
  return kit;
}

void spawnTechCharge(FxHost& scene, PositionComponent* caster, const TechKit& kit) {
  Component* game = sceneComponent(scene);
  // A kit without a charge scale also loses its charge glyphs; they are not added to the main
  // emission.
  if (!game || !caster || kit.chargeScale <= 0) return;
  const double dir = facingSign(caster);
  play(*game, "tech_cast_timeline", caster, dir < 0, kit.chargeScale);
  const int glyphs = techChargeGlyphs(kit);
  afterIfMounted(scene, 0.12, caster, [dir, glyphs](Component& g, PositionComponent* c) {
    spawnTechGlyphs(g, raisedOn(c, 0.75), glyphs, dir, c->width(), 0.45);
  });
}

// Only the burst goes through afterIfMounted, with a delay of 0; glyphs and beats start at once.
// The full glyph count is emitted here, not the cast share.
void spawnTechHit(FxHost& scene, PositionComponent* attacker, PositionComponent* target,
                  const TechKit& kit) {
  Component* game = sceneComponent(scene);
  if (!game || !attacker || !target) return;
  const double dir = target->x() >= attacker->x() ? 1 : -1;
  const double burst = kit.hitScale;
  afterIfMounted(scene, 0, target, [dir, burst](Component& g, PositionComponent* t) {
    if (burst > 0) play(g, "tech_burst_timeline", t, dir < 0, burst);
  });
  spawnTechGlyphs(*game, raisedOn(target, 0.5), kit.glyphCount, dir, target->width(), 1);
  beats(scene, *game, target, kit);
}

void spawnTechSelf(FxHost& scene, PositionComponent* caster, const TechKit& kit) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return;
  // The charge timeline starts now, but its third of the glyphs comes 0.12 s later, after the main
  // emission below.
  spawnTechCharge(scene, caster, kit);
  if (kit.platingScale > 0)
    play(*game, "tech_plating_timeline", caster, game::fighterFacesLeft(caster), kit.platingScale);
  spawnTechGlyphs(*game, raisedOn(caster, 0.5), techCastGlyphs(kit), facingSign(caster),
                  caster->width(), 0.7);
  beats(scene, *game, caster, kit);
}

void spawnTechDeployCast(FxHost& scene, PositionComponent* caster, const TechKit& kit) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return;
  spawnTechCharge(scene, caster, kit);
  spawnTechGlyphs(*game, raisedOn(caster, 0.6), techCastGlyphs(kit), facingSign(caster),
                  caster->width(), 0.8);
  beats(scene, *game, caster, kit);
}

// The planting emits the full count on top of the charge's third: a count of 20 gives 6 glyphs at
// 0.12 s and 20 more at 0.4 s. The side is judged by where the target stands then, against the
// caster's x at the start of the cast.
void spawnTechMinePlant(FxHost& scene, PositionComponent* caster, PositionComponent* target,
                        const TechKit& kit) {
  if (!sceneComponent(scene) || !caster || !target) return;
  spawnTechCharge(scene, caster, kit);
  const double casterX = caster->x();
  const int glyphs = kit.glyphCount;
  afterIfMounted(scene, 0.4, target, [casterX, glyphs](Component& g, PositionComponent* t) {
    spawnTechGlyphs(g, t->position().value(), glyphs, t->x() >= casterX ? 1 : -1, t->width(), 0.5);
  });
}

// A detonation has no attacker to take a side from, so the burst is never mirrored and the glyphs
// use a fixed direction of 1.
void spawnTechDetonation(FxHost& scene, PositionComponent* victim, const TechKit& kit) {
  Component* game = sceneComponent(scene);
  if (!game || !victim) return;
  const double burst = kit.hitScale;
  afterIfMounted(scene, 0, victim, [burst](Component& g, PositionComponent* v) {
    play(g, "tech_burst_timeline", v, false, burst, QPointF(0, 0.25));
  });
  spawnTechGlyphs(*game, raisedOn(victim, 0.2), kit.glyphCount, 1, victim->width(), 1);
  beats(scene, *game, victim, kit);
}

void spawnTechProjectileTrail(FxHost& scene, PositionComponent* projectile, double direction,
                              double width) {
  if (!sceneComponent(scene) || !projectile) return;
  // All emissions are scheduled now, but each reads the projectile's position when it runs, so the
  // trail follows the flight; the negated direction sends the glyphs backwards.
  for (double t = 0; t < 0.4; t += 0.035)
    afterIfMounted(scene, t, projectile, [direction, width](Component& g, PositionComponent* p) {
      spawnTechGlyphs(g, p->position().value(), 2, -direction, width, 0.25);
    });
}

}  // namespace grivvet::fx
