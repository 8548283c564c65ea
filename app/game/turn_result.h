#pragma once
// The arithmetic of one log entry's outcome: hit points, energies, knock-outs, and the amounts the
// entry carries in its message (absorbed by a shield, reflected). Plain values in, plain values
// out: BattleGame::applyTurnResultState applies and shows what this answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "simulation/battle_log.h"

namespace grivvet::game {

struct TurnFighterState {
  std::int64_t hp = 0;
  std::int64_t maxHp = 0;
};

// Both fighters of an entry: the one who acts and the other.
struct TurnResultState {
  TurnFighterState actor;
  TurnFighterState target;
};

// What the entry does to the state, in the order the scene shows it.
struct TurnResult {
  // A heal of the actor (a negative damage, or the "Heal" action): the amount, possibly 0.
  std::optional<std::int64_t> heal;
  TurnResultState afterHeal;
  // The energy regain row; 0 for none.
  std::int64_t energyRegain = 0;
  // A status tick on the actor (a buff entry with damage): the state after it, and whether it
  // knocked the actor out.
  bool statusTick = false;
  TurnResultState afterTick;
  bool actorKnockedOut = false;
  // An attack or zone entry: what a shield absorbed (read from the message), and how it ended.
  std::optional<std::int64_t> shieldAbsorbed;
  enum class Strike { none, hit, blocked, dodged };
  Strike strike = Strike::none;
  // A hit: its damage, the state after it (the target's loss, the actor's lifesteal) and whether
  // it knocked the target out.
  std::int64_t damage = 0;
  TurnResultState after;
  bool targetKnockedOut = false;
  // A dodge: the damage reflected at the actor (from the entry, else its message); it lands
  // later, on the actor's hit points of that moment (afterDamage).
  std::int64_t reflected = 0;
};

// `ownEnergyDrain`: the entry's ability shows its energy drain itself (no regain row for its
// hit).
TurnResult resolveTurnResult(const BattleLog& log, const TurnResultState& before,
                             bool ownEnergyDrain = false);

// Hit points after a loss, never below 0; after a gain, never above the maximum.
std::int64_t afterDamage(std::int64_t hp, std::int64_t damage);
std::int64_t afterHeal(std::int64_t hp, std::int64_t heal, std::int64_t maxHp);
// The energy a cast cost its actor, given the actor's energy before the entry.
std::int64_t castEnergyCost(std::int64_t energyBefore, const BattleLog& log);
// The first "[shield absorbed N]" of a message.
std::optional<std::int64_t> shieldAbsorbedIn(std::string_view message);
// The first "reflected N" of a message.
std::optional<std::int64_t> reflectedIn(std::string_view message);

}  // namespace grivvet::game
