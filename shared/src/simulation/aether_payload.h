#pragma once
// The energy (aether) operations of abilities and effects, and the per-10-attack scaling of the
// amounts an effect carries when a fighter puts it into play.

#include <cstdint>

#include "simulation/status_effect.h"

namespace grivvet {

struct AetherPayload {
  // Drains up to amount from the target, recording it in event; with steals the caster gains
  // what it can hold of the drained energy.
  static void drain(Fighter& target, Fighter& caster, int64_t amount, bool steals,
                    EnergyEvent& event);
  // amount unchanged without a positive pool share or below 1; else 90 % of it plus the share of
  // the owner's aether pool (each part rounded half away from zero).
  static int64_t damage(int64_t amount, const Fighter& owner, double poolFraction);
  // Grows the fighter's maximum energy by a percent of its base maximum, then refills energy.
  static void rune(Fighter& fighter, int64_t growthPercent, int64_t refill, EnergyEvent& event);
};

// amount x attack / 10 (integer division); a positive amount gives at least 1; 0 stays 0.
int64_t scaleHpByAttack(int64_t amount, int64_t attack);

// A copy of the effect whose amounts follow the fighter's attack, or the same effect for kinds
// that carry no amounts (see the source for the per-kind rules).
StatusEffectPtr scaleEffectHpForCaster(const StatusEffectPtr& effect, const Fighter& fighter);

// The same rule applied in place to an effect that nobody else holds (a fresh clone, nested
// templates included): amounts rescaled, and the values the constructor would give to the fields
// the rule does not carry over. Saves the engine a second copy of every effect it attaches.
void scaleFreshEffectHpForCaster(StatusEffect& effect, const Fighter& fighter);

}  // namespace grivvet
