#pragma once
// What one contact shows, decided before anything is drawn: the rows of a volley or a burn bonus,
// the impact art and whether the element's own impact joins it, the lingering ground, the drain
// back to the caster. The contact strike plays the plan; keeping it pure keeps the rules testable.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fx/ability/ability_routing.h"
#include "fx/ability/ability_sequence.h"
#include "simulation/battle_action.h"
#include "simulation/battle_log.h"

namespace grivvet::fx::ability {

// The look of an impact step's fx name; `generic` for every name without art of its own.
enum class SplashKind {
  fireHit,
  fireballBlast,
  fireExplosion,
  poisonExplosion,
  leechHit,
  poisonHit,
  globSplash,
  shadowScreech,
  shadowSlash,
  aetherClaw,
  techHit,
  aetherWaveHit,
  hitSprite,
  bigSplash,
  generic
};
SplashKind splashKindFor(const std::optional<std::string>& fx, bool hasTechKit);

// The generic white splash of an ability: the same ability always splashes the same way.
struct GenericSplash {
  int frame = 0;
  double scale = 1;
  std::vector<std::uint32_t> colors;
};
GenericSplash genericSplashFor(const BattleAction& action,
                               const std::vector<std::uint32_t>& accents);
// White alone without accents, else three whites and the accents.
std::vector<std::uint32_t> splashColorsWithAccents(const std::vector<std::uint32_t>& accents);
// Sideways offsets of the per-burn spark swarms: 0, +6, -12, +18, ...
double burnSwarmOffset(int index);

// The hit sound of an ability: a file and a playback rate fixed per ability.
std::pair<std::string, double> abilitySoundFor(const BattleAction& action);

// Seconds before the drain of an ability (the four leech strikes read theirs from their effect
// timelines; `fromTimeline` is that reading when one was made).
double drainDelayFor(std::string_view abilityId, std::optional<double> fromTimeline = {});

struct GroundPlan {
  std::string cueSlot;
  std::optional<std::string> fx;
  std::int64_t damagePerTurn = 0;
  std::int64_t turns = 2;
  std::int64_t growthPerTurn = 0;
  bool fireGround = false;
  bool sporeCloud = false;
  double seconds() const { return turns * 2.5; }
};

struct DrainPlan {
  std::int64_t amount = 0;
  bool aetherMode = false;  // energy orbs of the siphon, not life orbs
  double delaySeconds = 0.25;
};

struct ContactPlan {
  ContactPhases phases;
  bool volley = false;
  std::optional<std::int64_t> volleyRow;  // the first hit's share of a volley
  int burnCount = 0;
  bool burnBonus = false;
  std::optional<std::int64_t> burnBaseRow;  // the base damage row of a burn bonus
  bool skipImpactVfx = false;
  bool skipDamageText = false;

  // Impact block (with the splash phase).
  bool naturePuff = false;
  bool vineHit = false;
  bool talonCrash = false;
  bool eruption = false;
  bool aetherWaveB = false;
  bool shellCrack = false;
  bool splash = false;           // _spawnImpactSplash runs
  bool elementalImpact = false;  // the element's own impact joins the splash
  std::optional<std::string> impactText;
  // Plain-hit block (without the splash phase): the procedural impact's element.
  std::optional<std::string> plainHitElement;

  double debuffAuraSeconds = 0;
  std::optional<GroundPlan> ground;
  std::optional<std::string> stunSlot;
  std::optional<DrainPlan> drain;
};

// `hits` is the ability's hit count at its level (counted as 1 below 1); `action` may be null.
ContactPlan planContact(const BattleAction* action, std::int64_t hits, const BattleLog& log,
                        const std::vector<AbilityStep>& steps);

}  // namespace grivvet::fx::ability
