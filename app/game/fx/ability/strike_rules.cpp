/*
 * Turns an ability id and a few plain values into the timing, end point, trail, damage rows and
 * flight of a strike. Nothing here keeps state between calls, so they may come in any order. The
 * projectile choices build on each other: projectileFlightFor picks the flight, and
 * launchesFromFront asks it instead of keeping an id list of its own.
 */
#include "fx/ability/strike_rules.h"

#include <algorithm>
#include <cmath>

#include "fx/ability/fx_rulebook.h"
#include "fx/ability/projectile_cells.h"
#include "fx/ability/tech_kits.h"

namespace grivvet::fx::ability {

namespace {
template <class... Ids>
bool oneOf(std::string_view id, Ids... ids) {
  return ((id == ids) || ...);
}
}  // namespace

MeleeTiming meleeTimingFor(std::string_view id, bool isDodge, bool leap, long long hits) {
  MeleeTiming t;
  t.jump = id != "otter_crack" && leap;
  t.crackHold = id == "otter_crack" && !isDodge;
  t.dashSeconds = t.jump ? 0.6 : 0.375;
  t.trailSeconds = t.jump ? 0.55 : 0.35;
  // The target hops 0.2 s before the dash ends: 0.4 s into a jump, 0.175 s into a plain dash.
  t.dodgeDelay = std::clamp(t.dashSeconds - 0.2, 0.0, 1.0);
  t.holdSeconds = t.crackHold ? 1.13 : 0;
  // Counts below 1 are taken as 1, so the stay never goes negative; 3 hits add 0.6 s and make the
  // return delay 0.8 s.
  t.extraReturnSeconds = id == "cinder_volley" ? double(std::max(hits, 1LL) - 1) * 0.3 : 0;
  t.returnDelay = (t.crackHold ? 1.13 : 0.2) + t.extraReturnSeconds;
  return t;
}

QPointF meleeDestination(std::string_view id, QPointF target, double targetWidth, double dir) {
  if (id == "moonshade") return {target.x() + dir * 0.55 * targetWidth, target.y()};
  return {dir > 0 ? target.x() - 100 : target.x() + 100, target.y()};
}

DashTrail dashTrailFor(const std::optional<std::string>& fx, std::string_view id) {
  const std::string_view name = fx ? std::string_view(*fx) : std::string_view();
  if (name == "fire_trail") return DashTrail::fire;
  if (name == "poison_trail") return DashTrail::poison;
  if (name == "leech_trail") return DashTrail::leech;
  if (name == "poison_floor_trail") return DashTrail::poisonFloor;
  if (name == "nature_trail") return DashTrail::nature;
  if (name == "shadow_phase") return DashTrail::shadow;
  // Must stand before the plain aether_trail test, which would otherwise take these two ids as
  // well.
  if (name == "aether_trail" && oneOf(id, "owl_talon", "bite")) return DashTrail::aetherTalon;
  if (name == "aether_rune_trail") return DashTrail::aetherTalon;
  if (name == "aether_trail") return DashTrail::aetherSparkle;
  if (name == "sky_trail") return DashTrail::sky;
  return DashTrail::afterimages;
}

bool hasFistFireball(std::string_view id) {
  return oneOf(id, "bear_firepaw", "fire_punch", "cinder_volley");
}

bool hasFistGlob(std::string_view id) {
  return oneOf(id, "scorpion_sting", "venom_fang", "toxic_snap", "scorpion_lash", "corrosive_bite");
}

std::vector<long long> extraHitRows(long long damage, long long hits) {
  std::vector<long long> rows;
  // Leaving here on 0 hits also keeps the division below from dividing by zero.
  if (hits < 2) return rows;
  const long long share = damage / hits;
  // The last row takes the remainder so that the total holds: 10 damage in 3 hits shows 3 at the
  // contact, then 3 and 4.
  for (long long i = 1; i < hits; ++i)
    rows.push_back(i == hits - 1 ? damage - share * (hits - 1) : share);
  return rows;
}

ProjectileFlight projectileFlightFor(std::string_view id) {
  // Named flights are tested before the cell lookup because an id can have both: fireball has a
  // cell but must not fly as a sheet sprite.
  if (oneOf(id, "fireball", "pyre_burst", "salamander_bite")) return ProjectileFlight::fireball;
  const auto globs = venomGlobProjectiles();
  if (std::find(globs.begin(), globs.end(), id) != globs.end()) return ProjectileFlight::venomGlob;
  if (id == "void_waker") return ProjectileFlight::shadowBolt;
  if (oneOf(id, "moth_dust", "revolver", "drill_shot")) return ProjectileFlight::aetherWave;
  if (hasProjectileCell(id)) return ProjectileFlight::sheetSprite;
  return ProjectileFlight::icon;
}

bool launchesFromFront(std::string_view id) {
  const ProjectileFlight f = projectileFlightFor(id);
  return f == ProjectileFlight::fireball || f == ProjectileFlight::venomGlob ||
         f == ProjectileFlight::aetherWave;
}

bool hasShadowProjectileTrail(std::string_view id) {
  return oneOf(id, "kunai", "void_waker");
}

bool hasTechProjectileTrail(std::string_view id) {
  const TechKit* kit = techStrikeKitFor(id);
  return kit && kit->projectileTrail;
}

FlightPose projectileSpritePose(QPointF from, QPointF to) {
  const QPointF d = to - from;
  // Only a negative x difference mirrors the art, so a flight straight up or down stays
  // unmirrored.
  return {std::atan2(d.y(), d.x()), d.x() < 0};
}

}  // namespace grivvet::fx::ability
