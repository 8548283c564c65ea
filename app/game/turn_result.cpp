/*
 * Works out what one log entry does to both fighters without touching the scene. resolveTurnResult
 * carries a working copy of the state through heal, status tick and strike, and stores a snapshot
 * after each stage so a caller can show them one by one. Amounts that exist only in the message
 * text are read by numberAfter.
 */
#include "turn_result.h"

#include <algorithm>
#include <limits>

namespace grivvet::game {

namespace {
// A plain range test also copes with a negative char, for which std::isdigit is undefined.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The number of the first `prefix` followed by digits (and `suffix`), as a regular expression's
// first match would find it. A number too large reads as 0.
std::optional<std::int64_t> numberAfter(std::string_view text, std::string_view prefix,
                                        const std::string& suffix) {
  // A prefix without digits or suffix does not end the search: in "reflected fire, reflected 12"
  // the first match fails at 'f' and the second gives 12.
  for (std::size_t at = text.find(prefix); at != std::string::npos;
       at = text.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    while (end < text.size() && isDigit(text[end])) ++end;
    const std::size_t first = at + prefix.size();
    if (end == first || text.compare(end, suffix.size(), suffix) != 0) continue;
    std::int64_t value = 0;
    for (std::size_t i = first; i < end; ++i) {
      const int digit = text[i] - '0';
      // Tested before multiplying, since signed overflow is undefined. 9223372036854775807 still
      // passes; a last digit of 8 returns 0, which callers see as a found number, not as nullopt.
      if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return 0;
      value = value * 10 + digit;
    }
    return value;
  }
  return std::nullopt;
}
}  // namespace

std::int64_t afterDamage(std::int64_t hp, std::int64_t damage) {
  return std::max<std::int64_t>(0, hp - damage);
}

std::int64_t afterHeal(std::int64_t hp, std::int64_t heal, std::int64_t maxHp) {
  return std::min<std::int64_t>(hp + heal, maxHp);
}

std::int64_t castEnergyCost(std::int64_t energyBefore, const BattleLog& log) {
  // Solves before - cost + gain = remaining for the cost: 50 before, 10 gained and 40 remaining
  // give 20.
  return energyBefore + log.energyGain - log.attackerRemainingEnergy;
}

std::optional<std::int64_t> shieldAbsorbedIn(std::string_view message) {
  return numberAfter(message, "[shield absorbed ", "]");
}

std::optional<std::int64_t> reflectedIn(std::string_view message) {
  return numberAfter(message, "reflected ", "");
}

TurnResult resolveTurnResult(const BattleLog& log, const TurnResultState& before,
                             bool ownEnergyDrain) {
  TurnResult r;
  TurnResultState s = before;

  // A damage of -25 is a heal of 25. A "Heal" entry with 0 still sets r.heal, but leaves the state
  // alone.
  if (log.damageDealt < 0 || log.actionName == "Heal") {
    const std::int64_t amount = log.damageDealt < 0 ? -log.damageDealt : log.damageDealt;
    r.heal = amount;
    if (amount > 0) s.actor.hp = afterHeal(s.actor.hp, amount, s.actor.maxHp);
  }
  r.afterHeal = s;

  const bool ownDrain = log.damageDealt > 0 && !log.isDodge && ownEnergyDrain;
  if (log.energyGain > 0 && !ownDrain) r.energyRegain = log.energyGain;

  // The damage of a buff entry falls on the actor itself; the target gains tickHeal only while it
  // still has hit points.
  if (log.actionType == ActionType::buff && log.damageDealt > 0) {
    r.statusTick = true;
    s.actor.hp = afterDamage(s.actor.hp, log.damageDealt);
    if (log.tickHeal > 0 && s.target.hp > 0)
      s.target.hp = afterHeal(s.target.hp, log.tickHeal, s.target.maxHp);
    r.actorKnockedOut = s.actor.hp < 1;
  }
  r.afterTick = s;

  if (log.actionType == ActionType::attack || log.actionType == ActionType::zone) {
    r.shieldAbsorbed = shieldAbsorbedIn(log.message);
    if (!log.isDodge && !log.isDefend) {
      // Without positive damage the strike stays none.
      if (log.damageDealt > 0) {
        r.strike = TurnResult::Strike::hit;
        r.damage = log.damageDealt;
        s.target.hp = afterDamage(s.target.hp, r.damage);
        if (log.lifestealHeal > 0 && s.actor.hp > 0)
          s.actor.hp = afterHeal(s.actor.hp, log.lifestealHeal, s.actor.maxHp);
        r.targetKnockedOut = s.target.hp < 1;
      }
    } else if (!log.isDodge) {
      r.strike = TurnResult::Strike::blocked;
    } else {
      // A dodge takes precedence when the entry is also marked as defended. The reflected amount
      // is not taken from r.after.
      r.strike = TurnResult::Strike::dodged;
      r.reflected = log.damageDealt;
      if (r.reflected == 0 && log.message.find("reflected") != std::string::npos)
        r.reflected = reflectedIn(log.message).value_or(0);
    }
  }
  r.after = s;
  return r;
}

}  // namespace grivvet::game
