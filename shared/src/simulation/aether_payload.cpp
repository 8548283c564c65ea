/*
 * Moves energy between fighters and scales an effect's amounts to the fighter who puts it into
 * play. Flat amounts follow the fighter's base attack through scaleHpByAttack, while the
 * atkScaling share of damage over time and zones follows total attack. There are two parallel
 * versions, one building a new effect and one rewriting a fresh clone in place, so a change to a
 * kind's rule belongs in both. Effects nested in others are scaled by recursion.
 */
#include "simulation/aether_payload.h"

#include "simulation/arith.h"
#include "simulation/fighter.h"
#include "simulation/item_passive.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {

// Records what loseEnergy reports as lost, not what was asked for, and offers the caster just that
// much. Totals add up over repeated calls on one event, but the id is overwritten, so it names the
// last target.
void AetherPayload::drain(Fighter& target, Fighter& caster, int64_t amount, bool steals,
                          EnergyEvent& event) {
  if (amount <= 0) return;
  const int64_t lost = target.loseEnergy(amount);
  event.energyDrained = checkedAdd(event.energyDrained, lost);
  event.energyDrainedFromId = target.id;
  if (steals) event.energyStolen = checkedAdd(event.energyStolen, caster.gainEnergy(lost));
}

// With amount 50, a share of 0.1 and a maximum pool of 120, the result is 45 + 12 = 57. The
// negated comparison also sends a NaN share down the unchanged path.
int64_t AetherPayload::damage(int64_t amount, const Fighter& owner, double poolFraction) {
  if (!(poolFraction > 0.0) || amount < 1) return amount;
  return checkedAdd(roundHalfAway(static_cast<double>(amount) * 0.9),
                    roundHalfAway(poolFraction * owner.maxPool()));
}

// Growth comes first so that the refill can use the raised maximum. The event records the growth
// but not the refill.
void AetherPayload::rune(Fighter& fighter, int64_t growthPercent, int64_t refill,
                         EnergyEvent& event) {
  if (growthPercent > 0) {
    const int64_t g = fighter.growMaxEnergy(growthPercent);
    if (g > 0) {
      event.maxEnergyGrowth = checkedAdd(event.maxEnergyGrowth, g);
      event.maxEnergyGrowthForId = fighter.id;
    }
  }
  fighter.gainEnergy(refill);
}

// Attack 10 is neutral. Amount 3 at attack 25 gives 75 / 10 = 7, and amount 1 at attack 5 gives 0,
// which is raised to 1. Negative amounts get no such floor and truncate toward zero.
int64_t scaleHpByAttack(int64_t amount, int64_t attack) {
  if (amount == 0) return 0;
  const int64_t v = checkedMul(amount, attack) / 10;
  if (amount > 0 && v < 1) return 1;
  return v;
}

// Call this once per clone, since a second call would scale the flat amounts again. The effect and
// its nested templates are modified directly, so sharing them with another holder would change
// that holder's values too.
void scaleFreshEffectHpForCaster(StatusEffect& e, const Fighter& fighter) {
  const int64_t a = fighter.baseStats.attack;
  auto S = [a](int64_t x) { return scaleHpByAttack(x, a); };
  // These two are cleared before the switch, so kinds without amounts are covered as well.
  e.skipFirstTick = false;
  e.pendingEnergyEvent.reset();
  switch (e.kind()) {
    case EffectKind::DotImmunity: {
      auto& d = e.as<DotImmunityEffect>();
      if (d.retaliation) scaleFreshEffectHpForCaster(*d.retaliation, fighter);
      return;
    }
    case EffectKind::DodgeReflect:
      e.as<DodgeReflectEffect>().reflectAmount = S(e.as<DodgeReflectEffect>().reflectAmount);
      return;
    case EffectKind::Reflect:
      e.as<ReflectEffect>().reflectAmount = S(e.as<ReflectEffect>().reflectAmount);
      return;
    case EffectKind::HealOverTime:
      e.as<HealOverTimeEffect>().healAmount = S(e.as<HealOverTimeEffect>().healAmount);
      return;
    case EffectKind::Shield: {
      auto& sh = e.as<ShieldEffect>();
      sh.shieldHealth = S(sh.shieldHealth);
      sh.hpScalingApplied = false;
      sh.variant = ShieldVariant::physical;
      return;
    }
    case EffectKind::DelayedTrigger:
      e.as<DelayedTriggerEffect>().damage = S(e.as<DelayedTriggerEffect>().damage);
      return;
    case EffectKind::AutoAttack: {
      auto& s = e.as<AutoAttackEffect>();
      s.damage = S(s.damage);
      s.hp = S(s.hp);
      s.maxHp = S(s.maxHp);
      return;
    }
    case EffectKind::DoT: {
      auto& d = e.as<DoTEffect>();
      // With 4 per turn, base attack 20, total attack 30 and atkScaling 0.5, this gives 8 + 15 =
      // 23. The attack share is truncated, not rounded.
      d.damagePerTurn =
          checkedAdd(S(d.damagePerTurn),
                     truncToInt(static_cast<double>(fighter.totalStats().attack) * d.atkScaling));
      // The share is now part of the flat damage; leaving the factor in place would let it be
      // counted again. It must be cleared after the sum above has read it.
      d.atkScaling = 0.0;
      d.growthPerTurn = S(d.growthPerTurn);
      d.tickCount = 0;
      return;
    }
    case EffectKind::Zone: {
      auto& z = e.as<ZoneEffect>();
      z.damage = checkedAdd(
          S(z.damage), truncToInt(static_cast<double>(fighter.totalStats().attack) * z.atkScaling));
      z.atkScaling = 0.0;
      if (z.spawnPerTurn) scaleFreshEffectHpForCaster(*z.spawnPerTurn, fighter);
      z.tickCount = 0;
      return;
    }
    default:
      return;
  }
}

// Leaves the source untouched: params() supplies the values for a new object, and fields set after
// construction are copied across by hand. A field of that sort added to an effect has to be
// carried over here, or the copy loses it.
StatusEffectPtr scaleEffectHpForCaster(const StatusEffectPtr& effect, const Fighter& fighter) {
  const int64_t a = fighter.baseStats.attack;
  auto S = [a](int64_t x) { return scaleHpByAttack(x, a); };
  switch (effect->kind()) {
    case EffectKind::DotImmunity: {
      auto p = effect->as<DotImmunityEffect>().params();
      // The cast holds because scaling a DoT effect returns a DoTEffect. An absent retaliation
      // stays null.
      if (p.retaliation)
        p.retaliation =
            std::static_pointer_cast<DoTEffect>(scaleEffectHpForCaster(p.retaliation, fighter));
      return std::make_shared<DotImmunityEffect>(std::move(p));
    }
    case EffectKind::DodgeReflect: {
      auto p = effect->as<DodgeReflectEffect>().params();
      p.reflectAmount = S(p.reflectAmount);
      return std::make_shared<DodgeReflectEffect>(std::move(p));
    }
    case EffectKind::Reflect: {
      auto p = effect->as<ReflectEffect>().params();
      p.reflectAmount = S(p.reflectAmount);
      return std::make_shared<ReflectEffect>(std::move(p));
    }
    case EffectKind::HealOverTime: {
      auto p = effect->as<HealOverTimeEffect>().params();
      p.healAmount = S(p.healAmount);
      return std::make_shared<HealOverTimeEffect>(std::move(p));
    }
    case EffectKind::Shield: {
      auto p = effect->as<ShieldEffect>().params();
      p.shieldHealth = S(p.shieldHealth);
      return std::make_shared<ShieldEffect>(std::move(p));
    }
    case EffectKind::DelayedTrigger: {
      const auto& src = effect->as<DelayedTriggerEffect>();
      auto p = src.params();
      p.damage = S(p.damage);
      auto out = std::make_shared<DelayedTriggerEffect>(std::move(p));
      out->aetherPoolPercent = src.aetherPoolPercent;
      return out;
    }
    case EffectKind::AutoAttack: {
      const auto& src = effect->as<AutoAttackEffect>();
      auto p = src.params();
      p.damage = S(p.damage);
      // Takes the effect's present hp, not the one from params(), while the maximum does come from
      // params().
      p.hp = S(src.hp);
      p.maxHp = S(p.maxHp);
      auto out = std::make_shared<AutoAttackEffect>(std::move(p));
      out->aetherPoolPercent = src.aetherPoolPercent;
      return out;
    }
    case EffectKind::DoT: {
      const auto& src = effect->as<DoTEffect>();
      auto p = src.params();
      const int64_t total = fighter.totalStats().attack;
      p.damagePerTurn =
          checkedAdd(S(p.damagePerTurn), truncToInt(static_cast<double>(total) * src.atkScaling));
      p.atkScaling = 0.0;
      p.growthPerTurn = S(p.growthPerTurn);
      auto out = std::make_shared<DoTEffect>(std::move(p));
      out->stackMultiplier = src.stackMultiplier;
      return out;
    }
    case EffectKind::Zone: {
      const auto& src = effect->as<ZoneEffect>();
      auto p = src.params();
      const int64_t total = fighter.totalStats().attack;
      p.damage = checkedAdd(S(p.damage), truncToInt(static_cast<double>(total) * src.atkScaling));
      p.atkScaling = 0.0;
      if (p.spawnPerTurn)
        p.spawnPerTurn =
            std::static_pointer_cast<DoTEffect>(scaleEffectHpForCaster(p.spawnPerTurn, fighter));
      auto out = std::make_shared<ZoneEffect>(std::move(p));
      out->aetherPoolPercent = src.aetherPoolPercent;
      return out;
    }
    default:
      // Returns the same pointer, so the caller shares this effect with its source and must not
      // treat it as a private copy.
      return effect;
  }
}

}  // namespace grivvet
