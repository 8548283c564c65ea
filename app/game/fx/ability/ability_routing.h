#pragma once
// Small routing questions of the playback, answered from an ability's catalogue fields and
// constant tables: does it fly as a projectile, which deployed ability owns a log entry, what shape
// and colours its splash takes, which reactions its contact shows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fx/ability/ability_sequence.h"
#include "simulation/battle_action.h"

namespace grivvet::fx::ability {

enum class SplashForm { impact, slash };

enum class ContactPhase {
  hitCue,
  impactSplash,
  elementalImpact,
  impactText,
  genericHitSheet,
  defenseDebuff,
  debuffAura,
  evasionEchoes,
  igniteGround,
  statusFx,
  drain
};
// In insertion order: hit cue, the splash group, then the reactions.
using ContactPhases = std::vector<ContactPhase>;
bool hasPhase(const ContactPhases& phases, ContactPhase phase);

bool routesAsProjectile(const BattleAction& action);
// Whether an entity ability owns a log entry of that name (its own name, or a self or target
// effect's name), or the playback resolved the entry to that very ability.
bool entityOwnsLog(const BattleAction& entityAbility, std::string_view name,
                   const BattleAction* resolved = nullptr);
// The first deploy or zone ability of the registry that owns the name.
ActionPtr entityActionOwningLog(std::string_view name);
bool dotLingersAsSporeCloud(const BattleAction& action, const std::optional<std::string>& fx);
bool dotLingersAsFlameGround(const BattleAction& action, const std::optional<std::string>& fx);
SplashForm splashFormFor(const BattleAction& action);
int splashFrameFor(SplashForm form, int seed);
std::vector<std::uint32_t> splashColorsFor(const BattleAction& action,
                                           const std::vector<std::uint32_t>& accents);
ContactPhases contactPhasesFor(const BattleAction* action, std::int64_t damage, bool isDodge,
                               const std::vector<AbilityStep>& steps);

}  // namespace grivvet::fx::ability
