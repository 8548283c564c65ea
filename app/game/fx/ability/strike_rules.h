#pragma once
// The choices of the melee and projectile strikes that need no scene: the dash's timing by
// ability and entry, the trail a dash step names, the per-hit shares of a multi-hit punch, which
// flight a projectile takes and how a sheet sprite is turned for its flight.

#include <QPointF>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grivvet::fx::ability {

struct MeleeTiming {
  bool jump = false;
  bool crackHold = false;         // "otter_crack" not dodged: a long attack hold
  double dashSeconds = 0.375;     // the move to the target (0.6 for a jump)
  double trailSeconds = 0.35;     // the dash trail's length (0.55 for a jump)
  double dodgeDelay = 0.175;      // from the start of the dash to the target's hop
  double holdSeconds = 0;         // the attack pose's hold at the contact
  double extraReturnSeconds = 0;  // the multi-hit stay
  double returnDelay = 0.2;       // from the contact to the walk home
};
// leap: the resolved visual profile's flag; hits: the level-scaled hit count.
MeleeTiming meleeTimingFor(std::string_view abilityId, bool isDodge, bool leap, long long hits);

// The dash's end: 100 short of the target on the caster's side, or beyond it for "moonshade".
QPointF meleeDestination(std::string_view abilityId, QPointF target, double targetWidth,
                         double dir);

enum class DashTrail {
  fire,
  poison,
  leech,  // nothing
  poisonFloor,
  nature,
  shadow,
  aetherTalon,
  aetherSparkle,
  sky,
  afterimages,
};
DashTrail dashTrailFor(const std::optional<std::string>& fx, std::string_view abilityId);

bool hasFistFireball(std::string_view abilityId);
bool hasFistGlob(std::string_view abilityId);

// The damage row of each extra hit i = 1 .. hits - 1 (the contact shows the first share).
std::vector<long long> extraHitRows(long long damage, long long hits);

enum class ProjectileFlight { fireball, venomGlob, shadowBolt, aetherWave, sheetSprite, icon };
ProjectileFlight projectileFlightFor(std::string_view abilityId);
// Fireballs, venom globs and aether waves leave from the caster's front anchor.
bool launchesFromFront(std::string_view abilityId);
bool hasShadowProjectileTrail(std::string_view abilityId);
bool hasTechProjectileTrail(std::string_view abilityId);

// A sheet sprite flying from `from` to `to`: its angle, and whether it is mirrored vertically so
// that its art stays upright on a flight to the left.
struct FlightPose {
  double angle = 0;
  bool flippedY = false;
};
FlightPose projectileSpritePose(QPointF from, QPointF to);

}  // namespace grivvet::fx::ability
