/*
 * Changes the damage a fighter deals or takes, and holds bonuses and immunities as plain values.
 * Damage hooks get an amount and return the new one; those that depend on the kind of hit read it
 * from DamageContext::current, which therefore has to be set before they run. Clones go through
 * freshCopy, which keeps current values and clears the first-tick flag and the pending energy
 * event; the shield and revive effects reset one more field afterwards.
 */
#include "simulation/protective_effects.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "simulation/arith.h"
#include "simulation/damage_context.h"
#include "simulation/fighter.h"

namespace grivvet {
namespace {

// Runs for the base class, before the members are initialised, and p is still read for them
// afterwards. So takeFrom may take only the shared fields out of it.
template <class P>
EffectInfo infoOf(P& p) {
  return EffectInfo::takeFrom(p);
}

// T is the concrete class, so its own copy constructor runs; DotImmunityEffect depends on that for
// its deep copy. Duration and all other values stay as they are in the source.
template <class T>
StatusEffectPtr freshCopy(const T& effect) {
  auto copy = std::make_shared<T>(effect);
  copy->skipFirstTick = false;
  copy->pendingEnergyEvent.reset();
  return copy;
}

using Json = nlohmann::ordered_json;

}  // namespace

// Designated initializers must follow declaration order, so this group opens a Params list, the
// effect's own fields come next, and the tail group closes it.
#define GRIVVET_BASE_PARAMS \
  .id = id, .name = name, .description = description, .duration = duration_
#define GRIVVET_TAIL_PARAMS .target = target, .iconSheet = iconSheet, .iconIndex = iconIndex

// ---- ShieldEffect ----

ShieldEffect::ShieldEffect(Params p)
    : StatusEffect(Kind, infoOf(p), false), shieldHealth(p.shieldHealth), hpScaling(p.hpScaling) {}

// shieldHealth is what is left of the shield now, not the amount it began with.
ShieldEffect::Params ShieldEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, .shieldHealth = shieldHealth, .hpScaling = hpScaling,
                GRIVVET_TAIL_PARAMS};
}

// The constructor does not know the bearer, so the health share is added by whichever hook runs
// first. The flag makes it happen once: shieldHealth 20 and hpScaling 0.25 on a fighter with 100
// health give 45. The negated comparison also turns away NaN.
void ShieldEffect::applyHpScaling(const Fighter& owner) {
  if (hpScalingApplied || !(hpScaling > 0.0)) return;
  shieldHealth = checkedAdd(shieldHealth,
                            truncToInt(static_cast<double>(owner.totalStats().health) * hpScaling));
  hpScalingApplied = true;
}

std::optional<SharedText> ShieldEffect::onTurnStart(Fighter& owner, Fighter&) {
  applyHpScaling(owner);
  baseCountdown();
  return std::nullopt;
}

int64_t ShieldEffect::onReceiveDamage(Fighter& owner, int64_t damage, Fighter&) {
  // Has to come before the absorbing, or a shield made only of the health share would meet its
  // first hit with nothing.
  applyHpScaling(owner);
  // A negative amount would otherwise raise shieldHealth in the subtraction below.
  if (damage <= 0) return 0;
  const DamageType t = DamageContext::current;
  // Each variant absorbs one kind of ranged hit; no shield absorbs a melee hit.
  const bool passes = variant == ShieldVariant::physical
                          ? (t == DamageType::melee || t == DamageType::magic)
                          : (t == DamageType::melee || t == DamageType::projectile);
  // The test names the kinds that pass; a kind it does not name is absorbed.
  if (passes) return damage;
  // A shield of 15 against 40 damage drops to 0 and lets 25 through. Against 10 it keeps 5, and
  // against exactly 15 it ends at 0 with nothing passing.
  if (shieldHealth < damage) {
    const int64_t rest = damage - shieldHealth;
    shieldHealth = 0;
    return rest;
  }
  shieldHealth -= damage;
  return 0;
}

bool ShieldEffect::isExpired() const {
  if (duration_ == 0) return true;
  // Until the health share has been added, a shieldHealth of 0 does not mean the shield is used
  // up. Without this, a shield made only of that share would count as expired before its first
  // hook. A duration of 0 still ends it.
  const bool scalingPending = !hpScalingApplied && hpScaling > 0.0;
  if (scalingPending) return false;
  return shieldHealth <= 0;
}

// The variant falls back to physical, so code that clones the other variant has to set it again.
// hpScalingApplied is copied, so a shield that already has its health share does not get a second
// one.
StatusEffectPtr ShieldEffect::clone() const {
  auto copy = std::static_pointer_cast<ShieldEffect>(freshCopy(*this));
  copy->variant = ShieldVariant::physical;
  return copy;
}

Json ShieldEffect::childToJson() const {
  Json j = Json::object();
  j["shieldHealth"] = shieldHealth;
  j["hpScaling"] = hpScaling;
  j["variant"] = static_cast<int>(variant);
  return j;
}

// ---- DamageMitigationEffect ----

DamageMitigationEffect::DamageMitigationEffect(Params p)
    : StatusEffect(Kind, infoOf(p), false), mitigationFactor(p.mitigationFactor) {}

DamageMitigationEffect::Params DamageMitigationEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, .mitigationFactor = mitigationFactor, GRIVVET_TAIL_PARAMS};
}

// A factor of 0.25 turns 40 into 30, and a factor of 1 leaves 0. DoTEffect applies the factor by
// itself during its tick, so a change to this formula has to be made there too.
int64_t DamageMitigationEffect::onReceiveDamage(Fighter&, int64_t damage, Fighter&) {
  return truncToInt(static_cast<double>(damage) * (1.0 - mitigationFactor));
}

StatusEffectPtr DamageMitigationEffect::clone() const {
  return freshCopy(*this);
}

Json DamageMitigationEffect::childToJson() const {
  Json j = Json::object();
  j["mitigationFactor"] = mitigationFactor;
  return j;
}

// ---- ReflectEffect ----

ReflectEffect::ReflectEffect(Params p)
    : StatusEffect(Kind, infoOf(p), false), reflectAmount(p.reflectAmount) {}

ReflectEffect::Params ReflectEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, .reflectAmount = reflectAmount, GRIVVET_TAIL_PARAMS};
}

// The amount sent back is fixed and does not depend on the damage, which is returned unchanged.
// Only melee hits trigger it.
int64_t ReflectEffect::onReceiveDamage(Fighter&, int64_t damage, Fighter& attacker) {
  if (DamageContext::current == DamageType::melee) loseHealth(attacker, reflectAmount);
  return damage;
}

StatusEffectPtr ReflectEffect::clone() const {
  return freshCopy(*this);
}

Json ReflectEffect::childToJson() const {
  Json j = Json::object();
  j["reflectAmount"] = reflectAmount;
  return j;
}

// ---- DodgeReflectEffect ----

DodgeReflectEffect::DodgeReflectEffect(Params p)
    : StatusEffect(Kind, infoOf(p), false), reflectAmount(p.reflectAmount) {}

DodgeReflectEffect::Params DodgeReflectEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, .reflectAmount = reflectAmount, GRIVVET_TAIL_PARAMS};
}

StatusEffectPtr DodgeReflectEffect::clone() const {
  return freshCopy(*this);
}

Json DodgeReflectEffect::childToJson() const {
  Json j = Json::object();
  j["reflectAmount"] = reflectAmount;
  return j;
}

// ---- EvasionEffect ----

EvasionEffect::EvasionEffect(Params p)
    : StatusEffect(Kind, infoOf(p), false), chanceBonus(p.chanceBonus) {}

// chanceBonus is passed on exactly as stored: neither the constructor nor this method limits its
// range.
EvasionEffect::Params EvasionEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, .chanceBonus = chanceBonus, GRIVVET_TAIL_PARAMS};
}

StatusEffectPtr EvasionEffect::clone() const {
  return freshCopy(*this);
}

Json EvasionEffect::childToJson() const {
  Json j = Json::object();
  j["chanceBonus"] = chanceBonus;
  return j;
}

// ---- AccuracyEffect ----

AccuracyEffect::AccuracyEffect(Params p)
    : StatusEffect(Kind, infoOf(p), false),
      critChanceBonus(p.critChanceBonus),
      accuracyBonus(p.accuracyBonus) {}

// The two bonuses are independent values and are kept apart through construction, cloning and
// JSON.
AccuracyEffect::Params AccuracyEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, .critChanceBonus = critChanceBonus,
                .accuracyBonus = accuracyBonus, GRIVVET_TAIL_PARAMS};
}

StatusEffectPtr AccuracyEffect::clone() const {
  return freshCopy(*this);
}

Json AccuracyEffect::childToJson() const {
  Json j = Json::object();
  j["critChanceBonus"] = critChanceBonus;
  j["accuracyBonus"] = accuracyBonus;
  return j;
}

// ---- DamageBuffEffect ----

DamageBuffEffect::DamageBuffEffect(Params p)
    : StatusEffect(Kind, infoOf(p), false), multiplier(p.multiplier), flatBonus(p.flatBonus) {}

DamageBuffEffect::Params DamageBuffEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, .multiplier = multiplier, .flatBonus = flatBonus,
                GRIVVET_TAIL_PARAMS};
}

// The multiplier applies before the flat bonus: 40 with 1.5 and 4 gives 64, while the other order
// would give 66.
int64_t DamageBuffEffect::onDealDamage(Fighter&, int64_t damage, Fighter&) {
  return checkedAdd(truncToInt(static_cast<double>(damage) * multiplier), flatBonus);
}

StatusEffectPtr DamageBuffEffect::clone() const {
  return freshCopy(*this);
}

Json DamageBuffEffect::childToJson() const {
  Json j = Json::object();
  j["multiplier"] = multiplier;
  j["flatBonus"] = flatBonus;
  return j;
}

// ---- StatModEffect ----

StatModEffect::StatModEffect(Params p)
    : StatusEffect(Kind, infoOf(p), p.isDebuff),
      speedMod(p.speedMod),
      defenseMod(p.defenseMod),
      attackMod(p.attackMod),
      defenseModPercent(p.defenseModPercent),
      speedModPercent(p.speedModPercent),
      attackModPercent(p.attackModPercent) {}

// One class serves as buff and debuff, so isDebuff has to travel along; the signs of the modifiers
// do not decide it.
StatModEffect::Params StatModEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS,
                .speedMod = speedMod,
                .defenseMod = defenseMod,
                .attackMod = attackMod,
                .defenseModPercent = defenseModPercent,
                .speedModPercent = speedModPercent,
                .attackModPercent = attackModPercent,
                .isDebuff = isDebuff_,
                GRIVVET_TAIL_PARAMS};
}

// The percentage is taken from the owner's attack, not from the damage: 30 damage, attackMod 5 and
// 0.25 of 40 attack give 45. A strongly negative modifier stops at 0 instead of turning the hit
// into a negative amount.
int64_t StatModEffect::onDealDamage(Fighter& owner, int64_t damage, Fighter&) {
  int64_t share = 0;
  if (attackModPercent != 0.0)
    share = truncToInt(static_cast<double>(owner.totalStats().attack) * attackModPercent);
  return std::max<int64_t>(0, checkedAdd(checkedAdd(damage, attackMod), share));
}

// Mirrors onDealDamage with the signs turned: 30 damage, defenseMod 5 and 0.25 of 40 defense leave
// 15. Negative modifiers therefore raise the damage taken.
int64_t StatModEffect::onReceiveDamage(Fighter& owner, int64_t damage, Fighter&) {
  int64_t share = 0;
  if (defenseModPercent != 0.0)
    share = truncToInt(static_cast<double>(owner.totalStats().defense) * defenseModPercent);
  return std::max<int64_t>(0, checkedAdd(checkedAdd(damage, -defenseMod), -share));
}

StatusEffectPtr StatModEffect::clone() const {
  return freshCopy(*this);
}

// All six modifiers are written, zeros included, so here a reader need not supply defaults for
// them.
Json StatModEffect::childToJson() const {
  Json j = Json::object();
  j["speedMod"] = speedMod;
  j["defenseMod"] = defenseMod;
  j["attackMod"] = attackMod;
  j["defenseModPercent"] = defenseModPercent;
  j["speedModPercent"] = speedModPercent;
  j["attackModPercent"] = attackModPercent;
  return j;
}

// ---- OvergrowthEffect ----

OvergrowthEffect::OvergrowthEffect(Params p)
    : StatusEffect(Kind,
                   EffectInfo{.id = std::move(p.id),
                              .name = std::move(p.name),
                              .description = std::move(p.description),
                              .duration = -1,
                              .target = p.target,
                              .iconSheet = std::move(p.iconSheet),
                              .iconIndex = p.iconIndex},
                   true),
      layers(p.layers) {}

// Leaves out the duration, which the constructor fixes at -1, and so cannot use the base macro.
OvergrowthEffect::Params OvergrowthEffect::params() const {
  return Params{
      .id = id, .name = name, .description = description, .layers = layers, GRIVVET_TAIL_PARAMS};
}

std::optional<SharedText> OvergrowthEffect::onTurnStart(Fighter&, Fighter&) {
  // There is no countdown here, so the duration stays at -1. A turn start with the skip flag set
  // only clears the flag: an effect with 1 layer stays at 1 that turn and has 2 after the next.
  if (skipFirstTick)
    skipFirstTick = false;
  else
    layers = checkedAdd(layers, 1);
  return std::nullopt;
}

// The bearer's hits lose the penalty, down to 0 at the lowest: 8 damage with a penalty of 10 deals
// nothing.
int64_t OvergrowthEffect::onDealDamage(Fighter&, int64_t damage, Fighter&) {
  return std::max<int64_t>(0, damage - penalty());
}

// The same penalty is added to hits taken, so 8 damage with a penalty of 10 becomes 18.
int64_t OvergrowthEffect::onReceiveDamage(Fighter&, int64_t damage, Fighter&) {
  return std::max<int64_t>(0, checkedAdd(damage, penalty()));
}

StatusEffectPtr OvergrowthEffect::clone() const {
  return freshCopy(*this);
}

// stepPerLayer is written although the constructor does not take it from Params.
Json OvergrowthEffect::childToJson() const {
  Json j = Json::object();
  j["stepPerLayer"] = stepPerLayer;
  j["layers"] = layers;
  return j;
}

// ---- StunEffect, InvulnerabilityEffect, DebuffImmunityEffect ----

StunEffect::StunEffect(Params p) : StatusEffect(Kind, infoOf(p), true) {}
StunEffect::Params StunEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, GRIVVET_TAIL_PARAMS};
}
StatusEffectPtr StunEffect::clone() const {
  return freshCopy(*this);
}
// Nothing to add: the effect has no values of its own, and its presence is what matters.
Json StunEffect::childToJson() const {
  return Json::object();
}

InvulnerabilityEffect::InvulnerabilityEffect(Params p) : StatusEffect(Kind, infoOf(p), false) {}
InvulnerabilityEffect::Params InvulnerabilityEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, GRIVVET_TAIL_PARAMS};
}
// Ignores both the amount and the kind of hit, unlike ShieldEffect, which lets some kinds pass.
int64_t InvulnerabilityEffect::onReceiveDamage(Fighter&, int64_t, Fighter&) {
  return 0;
}
StatusEffectPtr InvulnerabilityEffect::clone() const {
  return freshCopy(*this);
}
Json InvulnerabilityEffect::childToJson() const {
  return Json::object();
}

DebuffImmunityEffect::DebuffImmunityEffect(Params p) : StatusEffect(Kind, infoOf(p), false) {}
DebuffImmunityEffect::Params DebuffImmunityEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, GRIVVET_TAIL_PARAMS};
}
// The copy carries the source's current duration; there is no other value to reset or duplicate.
StatusEffectPtr DebuffImmunityEffect::clone() const {
  return freshCopy(*this);
}
Json DebuffImmunityEffect::childToJson() const {
  return Json::object();
}

// ---- DotImmunityEffect ----

DotImmunityEffect::DotImmunityEffect(Params p)
    : StatusEffect(Kind, infoOf(p), false), retaliation(std::move(p.retaliation)) {}

// Gives each copy its own retaliation effect, so a change to one does not show in the other.
// Cloning it also resets its tick count. Any member added to the class has to be listed here.
DotImmunityEffect::DotImmunityEffect(const DotImmunityEffect& other)
    : StatusEffect(other),
      retaliation(other.retaliation
                      ? std::static_pointer_cast<DoTEffect>(other.retaliation->clone())
                      : nullptr) {}

// Hands out the same retaliation pointer, not a copy, so an effect built from the result shares
// it.
DotImmunityEffect::Params DotImmunityEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, .retaliation = retaliation, GRIVVET_TAIL_PARAMS};
}

StatusEffectPtr DotImmunityEffect::clone() const {
  return freshCopy(*this);
}

Json DotImmunityEffect::childToJson() const {
  Json j = Json::object();
  // The key is written even without a retaliation, then with a JSON null; ZoneEffect instead
  // leaves its spawn key out.
  j["retaliation"] = retaliation ? retaliation->toJson() : Json();
  return j;
}

// ---- ReviveEffect ----

ReviveEffect::ReviveEffect(Params p)
    : StatusEffect(Kind, infoOf(p), false),
      revivePercent(p.revivePercent),
      burnDamage(p.burnDamage) {}

// The product is formed before dividing, to lose less: burnDamage 3 and attack 25 give 75 / 10 =
// 7, while dividing first would give 6. A positive burnDamage yields at least 1, so 1 with attack
// 5 gives 1 instead of 0. Zero means no burn.
int64_t reviveBurnPerTurn(int64_t burnDamage, int64_t reviverAttack) {
  if (burnDamage == 0) return 0;
  const int64_t burn = checkedMul(burnDamage, reviverAttack) / 10;
  return burnDamage > 0 && burn < 1 ? 1 : burn;
}

ReviveEffect::Params ReviveEffect::params() const {
  return Params{GRIVVET_BASE_PARAMS, .revivePercent = revivePercent, .burnDamage = burnDamage,
                GRIVVET_TAIL_PARAMS};
}

StatusEffectPtr ReviveEffect::clone() const {
  auto copy = std::static_pointer_cast<ReviveEffect>(freshCopy(*this));
  // A burnDuration changed on the source does not pass to the clone, which starts at 3 again.
  copy->burnDuration = 3;
  return copy;
}

// Includes burnDuration, which params() does not return.
Json ReviveEffect::childToJson() const {
  Json j = Json::object();
  j["revivePercent"] = revivePercent;
  j["burnDuration"] = burnDuration;
  j["burnDamage"] = burnDamage;
  return j;
}

#undef GRIVVET_BASE_PARAMS
#undef GRIVVET_TAIL_PARAMS

}  // namespace grivvet
