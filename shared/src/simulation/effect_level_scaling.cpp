/*
 * Produces a version of a status effect template whose strength is multiplied by a level factor.
 * The effect's kind selects a case, which copies the construction parameters, overwrites the ones
 * that grow and builds a new effect from them, so the shared source stays unchanged. Integers go
 * through one rounding helper, while fractional scalings are multiplied without rounding. Kinds
 * without a case come back as the same handle.
 */
#include "simulation/effect_level_scaling.h"

#include <algorithm>
#include <string>

#include "simulation/arith.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

std::int64_t si(std::int64_t value, double m) {
  return scaleIntForLevel(value, m);
}

// Shared by standalone damage-over-time effects and by those nested in dot immunity and zones, so
// all three scale alike. Parameters not overwritten here, keep their source values.
std::shared_ptr<DoTEffect> scaleDot(const DoTEffect& e, double m) {
  DoTEffect::Params p = e.params();
  p.damagePerTurn = si(e.damagePerTurn, m);
  p.growthPerTurn = si(e.growthPerTurn, m);
  p.atkScaling = e.atkScaling * m;
  return std::make_shared<DoTEffect>(std::move(p));
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty search text matches at every position, so without this check the loop would never
  // end.
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a replacement that contains the search text is
  // not replaced again: "5%" to "15%" ends after one pass.
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

}  // namespace

// Rounds to the nearest integer with halves going away from zero: 5 at 1.5 is 7.5 and becomes 8,
// and -5 becomes -8. A small value can still round to 0, as 1 does at 0.4.
std::int64_t scaleIntForLevel(std::int64_t value, double m) {
  if (value == 0) return 0;
  return roundHalfAway(static_cast<double>(value) * m);
}

EffectTemplate scaleEffectForLevel(const EffectTemplate& effect, double m) {
  // A factor of exactly 1 needs no new object, and a null handle is passed back before the
  // dereference below.
  if (m == 1.0 || !effect) return effect;
  const StatusEffect& e = *effect;
  switch (e.kind()) {
    case EffectKind::Revive: {
      const auto& r = e.as<ReviveEffect>();
      ReviveEffect::Params p = r.params();
      p.revivePercent = si(r.revivePercent, m);
      p.burnDamage = si(r.burnDamage, m);
      // The description quotes the percentage, so it is rewritten to match: at 1.5, "30%" becomes
      // "45%".
      p.description = replaceAll(r.description.str(), std::to_string(r.revivePercent) + "%",
                                 std::to_string(p.revivePercent) + "%");
      return std::make_shared<ReviveEffect>(std::move(p));
    }
    case EffectKind::DotImmunity: {
      const auto& d = e.as<DotImmunityEffect>();
      DotImmunityEffect::Params p = d.params();
      // The retaliation is optional, so it is checked before being dereferenced. The nested effect
      // is rebuilt too, because its template may be shared.
      if (d.retaliation) p.retaliation = scaleDot(*d.retaliation, m);
      return std::make_shared<DotImmunityEffect>(std::move(p));
    }
    case EffectKind::DodgeReflect: {
      const auto& d = e.as<DodgeReflectEffect>();
      DodgeReflectEffect::Params p = d.params();
      p.reflectAmount = si(d.reflectAmount, m);
      return std::make_shared<DodgeReflectEffect>(std::move(p));
    }
    case EffectKind::Accuracy: {
      const auto& a = e.as<AccuracyEffect>();
      AccuracyEffect::Params p = a.params();
      p.critChanceBonus = si(a.critChanceBonus, m);
      p.accuracyBonus = si(a.accuracyBonus, m);
      return std::make_shared<AccuracyEffect>(std::move(p));
    }
    case EffectKind::Evasion: {
      const auto& v = e.as<EvasionEffect>();
      EvasionEffect::Params p = v.params();
      p.chanceBonus = si(v.chanceBonus, m);
      return std::make_shared<EvasionEffect>(std::move(p));
    }
    case EffectKind::Zone: {
      const auto& z = e.as<ZoneEffect>();
      ZoneEffect::Params p = z.params();
      p.damage = si(z.damage, m);
      p.atkScaling = z.atkScaling * m;
      if (z.spawnPerTurn) p.spawnPerTurn = scaleDot(*z.spawnPerTurn, m);
      auto scaled = std::make_shared<ZoneEffect>(std::move(p));
      // Set on the finished object at its source value: the pool percentage does not grow with
      // level. The delayed trigger and auto attack cases do the same.
      scaled->aetherPoolPercent = z.aetherPoolPercent;
      return scaled;
    }
    case EffectKind::DamageMitigation: {
      const auto& d = e.as<DamageMitigationEffect>();
      DamageMitigationEffect::Params p = d.params();
      // The factor is kept within 0 and 1, so 0.6 at 2.0 gives 1.0 and not 1.2.
      p.mitigationFactor = std::clamp(d.mitigationFactor * m, 0.0, 1.0);
      return std::make_shared<DamageMitigationEffect>(std::move(p));
    }
    case EffectKind::DelayedTrigger: {
      const auto& d = e.as<DelayedTriggerEffect>();
      DelayedTriggerEffect::Params p = d.params();
      p.damage = si(d.damage, m);
      auto scaled = std::make_shared<DelayedTriggerEffect>(std::move(p));
      scaled->aetherPoolPercent = d.aetherPoolPercent;
      return scaled;
    }
    case EffectKind::HealOverTime: {
      const auto& h = e.as<HealOverTimeEffect>();
      HealOverTimeEffect::Params p = h.params();
      p.healAmount = si(h.healAmount, m);
      return std::make_shared<HealOverTimeEffect>(std::move(p));
    }
    case EffectKind::StatMod: {
      const auto& s = e.as<StatModEffect>();
      StatModEffect::Params p = s.params();
      p.speedMod = si(s.speedMod, m);
      p.defenseMod = si(s.defenseMod, m);
      p.attackMod = si(s.attackMod, m);
      // Flat modifiers above are rounded, percentages are not: at 1.5 a flat 3 becomes 5, while
      // 0.15 becomes 0.225.
      p.defenseModPercent = s.defenseModPercent * m;
      p.speedModPercent = s.speedModPercent * m;
      p.attackModPercent = s.attackModPercent * m;
      // Passed on explicitly so that the scaled copy keeps the source's classification as buff or
      // debuff.
      p.isDebuff = s.isDebuff();
      return std::make_shared<StatModEffect>(std::move(p));
    }
    case EffectKind::AutoAttack: {
      const auto& a = e.as<AutoAttackEffect>();
      AutoAttackEffect::Params p = a.params();
      p.damage = si(a.damage, m);
      // Current and maximum health are scaled by the same factor but rounded separately: 7 of 10
      // at 1.5 becomes 11 of 15.
      p.hp = si(a.hp, m);
      p.maxHp = si(a.maxHp, m);
      p.atkScaling = a.atkScaling * m;
      auto scaled = std::make_shared<AutoAttackEffect>(std::move(p));
      scaled->aetherPoolPercent = a.aetherPoolPercent;
      return scaled;
    }
    case EffectKind::Reflect: {
      const auto& r = e.as<ReflectEffect>();
      ReflectEffect::Params p = r.params();
      p.reflectAmount = si(r.reflectAmount, m);
      return std::make_shared<ReflectEffect>(std::move(p));
    }
    case EffectKind::DamageBuff: {
      const auto& d = e.as<DamageBuffEffect>();
      DamageBuffEffect::Params p = d.params();
      p.flatBonus = si(d.flatBonus, m);
      // Only the distance from 1 scales, so a neutral multiplier stays neutral. At 1.5, 1.2
      // becomes 1.3 and not 1.8, and 0.8 becomes 0.7.
      p.multiplier = 1.0 + (d.multiplier - 1.0) * m;
      return std::make_shared<DamageBuffEffect>(std::move(p));
    }
    case EffectKind::Shield: {
      const auto& s = e.as<ShieldEffect>();
      ShieldEffect::Params p = s.params();
      p.shieldHealth = si(s.shieldHealth, m);
      p.hpScaling = s.hpScaling * m;
      return std::make_shared<ShieldEffect>(std::move(p));
    }
    case EffectKind::DoT:
      return scaleDot(e.as<DoTEffect>(), m);
    // A new effect kind lands here and stays unscaled until it gets its own case.
    default:
      // Stun, overgrowth, invulnerability, debuff immunity and every passive do not scale.
      return effect;
  }
}

}  // namespace grivvet
