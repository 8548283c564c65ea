/*
 * Implements passives as status effects that read their strength from tables by rank. A damage
 * hook usually first asks actionMatchesTag, which looks at the action stored in DamageContext, and
 * then returns a changed damage or adds to a shared value in DamageContext. params() gives back
 * constructor arguments, clone() makes a copy for another fighter with battle counters cleared,
 * and ownJson adds the fields of one kind to the common JSON. Stacks and thorn charges are state
 * of the single effect object. UniquePassiveEffect stands beside the ItemPassive family and picks
 * its behaviour by id.
 */
#include "simulation/item_passive.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "simulation/aether_payload.h"
#include "simulation/arith.h"
#include "simulation/battle_action.h"
#include "simulation/damage_context.h"
#include "simulation/fighter.h"
#include "simulation/message_text.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

// Writes the values of the whole table, not just the one for the present rank.
template <class T>
Json tableJson(const RankTable<T>& table) {
  // Starting from an explicit array makes an empty table come out as [] and not as null.
  Json list = Json::array();
  for (const T& v : table.values()) list.push_back(v);
  return list;
}

// Copies the passive with its concrete type, then clears what belongs to the running battle: the
// flag for skipping a first tick and an energy event not yet handled. Kinds with counters of their
// own must reset these in their clone().
template <class T>
StatusEffectPtr freshPassiveCopy(const T& passive) {
  auto copy = std::make_shared<T>(passive);
  copy->skipFirstTick = false;
  copy->pendingEnergyEvent.reset();
  return copy;
}

// Compares the strings once at construction, so the hooks can switch on an enum for each hit. The
// comparison is exact, and an unknown type becomes none, which leaves damage unchanged.
GenericItemPassive::Behaviour behaviourOf(std::string_view type) {
  using B = GenericItemPassive::Behaviour;
  if (type == "swarmkeeper") return B::swarmkeeper;
  if (type == "runethread") return B::runethread;
  if (type == "glintbarrel") return B::glintbarrel;
  if (type == "tidebreaker") return B::tidebreaker;
  if (type == "chronoshard") return B::chronoshard;
  if (type == "deploy_lifesteal") return B::deployLifesteal;
  if (type == "sporeweave") return B::sporeweave;
  return B::none;
}

}  // namespace

// ---- ItemPassive ----

ItemPassive::ItemPassive(EffectKind kind, std::string id, SharedText name, SharedText description,
                         AbilityTag targetTag, int64_t rank, std::optional<SharedText> iconSheet,
                         std::optional<int64_t> iconIndex)
    : StatusEffect(kind,
                   EffectInfo{.id = std::move(id),
                              .name = std::move(name),
                              .description = std::move(description),
                              .duration = -1,
                              .target = EffectTarget::self,
                              .iconSheet = std::move(iconSheet),
                              .iconIndex = iconIndex},
                   false),
      targetTag(targetTag),
      rank(rank) {}

// False when no action is running, so tag-bound bonuses do not apply to damage dealt outside an
// action. currentAction has to be set before the damage hooks are called.
bool ItemPassive::actionMatchesTag() const {
  const BattleAction* action = DamageContext::currentAction;
  return action != nullptr && action->hasTag(targetTag);
}

// Item passives never count down and act only through the damage hooks and the engine; the engine
// leaves kinds that keep this hook out of its turn-start pass.
std::optional<SharedText> ItemPassive::onTurnStart(Fighter&, Fighter&) {
  return std::nullopt;
}

// The tag is written as its enum number, so reordering AbilityTag changes the meaning of stored
// data. ownJson comes last, which puts the fields of the concrete kind behind the common ones.
Json ItemPassive::childToJson() const {
  Json j = Json::object();
  j["targetTag"] = static_cast<int>(targetTag);
  j["rank"] = rank;
  ownJson(j);
  return j;
}

// Expects the constructor's parameter to be called p and an EffectKind with the same name as the
// class. It moves the common strings out of p, so they must not be read from p afterwards; the
// kind's own fields are still there to be moved.
#define GRIVVET_PASSIVE_CTOR_BASE(Cls)                                                       \
  ItemPassive(EffectKind::Cls, std::move(p.id), std::move(p.name), std::move(p.description), \
              p.targetTag, p.rank, std::move(p.iconSheet), p.iconIndex)
// The common fields are split in two because designated initialisers must follow the order of
// declaration in Params, where a kind's own fields stand between the head and the tail.
#define GRIVVET_PASSIVE_PARAMS_HEAD \
  .id = id, .name = name, .description = description, .targetTag = targetTag
#define GRIVVET_PASSIVE_PARAMS_TAIL .rank = rank, .iconSheet = iconSheet, .iconIndex = iconIndex
// Passing *this from the concrete class lets the template deduce that class, so the copy keeps its
// own fields and hooks.
#define GRIVVET_PASSIVE_CLONE(Cls)     \
  StatusEffectPtr Cls::clone() const { \
    return freshPassiveCopy(*this);    \
  }

// ---- TagDamageBonusPassive ----

TagDamageBonusPassive::TagDamageBonusPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(TagDamageBonusPassive), bonusPerRank(std::move(p.bonusPerRank)) {}
// Gives back the values the passive was built from, so a changed version can be constructed.
// Run-time state such as skipFirstTick is not part of it.
TagDamageBonusPassive::Params TagDamageBonusPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .bonusPerRank = bonusPerRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(TagDamageBonusPassive)
void TagDamageBonusPassive::ownJson(Json& j) const {
  j["bonusPerRank"] = tableJson(bonusPerRank);
}
// The bonus is a fraction and the result is cut, not rounded: damage 10 with 0.25 gives 12.5, so
// 12.
int64_t TagDamageBonusPassive::onDealDamage(Fighter&, int64_t damage, Fighter&) {
  if (!actionMatchesTag()) return damage;
  return truncToInt(static_cast<double>(damage) * (1.0 + valueAt(bonusPerRank)));
}

// ---- TagDefPenPassive ----

TagDefPenPassive::TagDefPenPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(TagDefPenPassive),
      penPerRank(std::move(p.penPerRank)),
      energyReduction(std::move(p.energyReduction)) {}
TagDefPenPassive::Params TagDefPenPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .penPerRank = penPerRank,
                .energyReduction = energyReduction, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(TagDefPenPassive)
void TagDefPenPassive::ownJson(Json& j) const {
  j["penPerRank"] = tableJson(penPerRank);
  j["energyReduction"] = tableJson(energyReduction);
}
// Leaves the damage as it is and adds to the shared defenseIgnore, so several such passives add
// up. The value has an effect only if defense is applied after this hook has run.
int64_t TagDefPenPassive::onDealDamage(Fighter&, int64_t damage, Fighter&) {
  if (actionMatchesTag()) DamageContext::defenseIgnore += valueAt(penPerRank);
  return damage;
}

// ---- TagDefScalingPassive ----

TagDefScalingPassive::TagDefScalingPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(TagDefScalingPassive),
      scalingPerRank(std::move(p.scalingPerRank)) {}
TagDefScalingPassive::Params TagDefScalingPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .scalingPerRank = scalingPerRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(TagDefScalingPassive)
void TagDefScalingPassive::ownJson(Json& j) const {
  j["scalingPerRank"] = tableJson(scalingPerRank);
}
// Adds a share of the owner's total defense, level and gear included, to the damage. With defense
// 12, a scaling of 0.5 and damage 20, the result is 20 + 6 = 26. The share is cut to a whole
// number before it is added.
int64_t TagDefScalingPassive::onDealDamage(Fighter& owner, int64_t damage, Fighter&) {
  if (!actionMatchesTag()) return damage;
  return checkedAdd(damage, truncToInt(static_cast<double>(owner.totalStats().defense) *
                                       valueAt(scalingPerRank)));
}

// ---- ConditionalDamageBonusPassive ----

ConditionalDamageBonusPassive::ConditionalDamageBonusPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(ConditionalDamageBonusPassive),
      flatBonusPerRank(std::move(p.flatBonusPerRank)),
      percentBonusPerRank(std::move(p.percentBonusPerRank)),
      condition(p.condition),
      requiresTag(p.requiresTag) {}
ConditionalDamageBonusPassive::Params ConditionalDamageBonusPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD,
                .flatBonusPerRank = flatBonusPerRank,
                .percentBonusPerRank = percentBonusPerRank,
                .condition = condition,
                .requiresTag = requiresTag,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(ConditionalDamageBonusPassive)
void ConditionalDamageBonusPassive::ownJson(Json& j) const {
  j["flatBonusPerRank"] = tableJson(flatBonusPerRank);
  j["percentBonusPerRank"] = tableJson(percentBonusPerRank);
  // Stored as the enum's number, so the order of DamageCondition must stay stable for saved data.
  j["condition"] = static_cast<int>(condition);
  j["requiresTag"] = requiresTag;
}
// The shield is looked for on the attacker, who owns the passive, while stun and low health are
// read from the defender.
bool ConditionalDamageBonusPassive::conditionMet(const Fighter& attacker,
                                                 const Fighter& defender) const {
  switch (condition) {
    case DamageCondition::always:
      return true;
    case DamageCondition::ownerShielded:
      return std::any_of(attacker.effects.begin(), attacker.effects.end(), [](const auto& e) {
        // A shield that is used up can still be in the list until expired effects are removed,
        // hence the second test.
        return e->template is<ShieldEffect>() && !e->isExpired();
      });
    case DamageCondition::targetStunned:
      return std::any_of(defender.effects.begin(), defender.effects.end(), [](const auto& e) {
        // Zero means the stun is over though still listed; a negative duration counts as active.
        return e->template is<StunEffect>() && e->duration() != 0;
      });
    case DamageCondition::targetLowHp:
      // Strictly below half of total health, with the half cut to a whole number. With 95 health
      // the limit is 47, so 46 meets the condition and 47 does not.
      return defender.currentHealth <
             truncToInt(static_cast<double>(defender.totalStats().health) * 0.5);
  }
  // Reached when condition holds a number outside the enum, for example after a cast; the bonus
  // then does not apply.
  return false;
}
int64_t ConditionalDamageBonusPassive::onDealDamage(Fighter& owner, int64_t damage,
                                                    Fighter& target) {
  // Without requiresTag the bonus can also apply when no action is running, because the tag test
  // is skipped altogether.
  if (requiresTag && !actionMatchesTag()) return damage;
  if (!conditionMet(owner, target)) return damage;
  const int64_t flat = flatBonus();
  const double pct = percentBonus();
  if (pct > 0) return truncToInt(static_cast<double>(checkedAdd(damage, flat)) * (1.0 + pct));
  return checkedAdd(damage, flat);
}

// ---- DoubleHitPassive ----

DoubleHitPassive::DoubleHitPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(DoubleHitPassive),
      chancePerRank(std::move(p.chancePerRank)),
      secondHitPercentPerRank(std::move(p.secondHitPercentPerRank)) {}
DoubleHitPassive::Params DoubleHitPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .chancePerRank = chancePerRank,
                .secondHitPercentPerRank = secondHitPercentPerRank, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(DoubleHitPassive)
void DoubleHitPassive::ownJson(Json& j) const {
  j["chancePerRank"] = tableJson(chancePerRank);
  j["secondHitPercentPerRank"] = tableJson(secondHitPercentPerRank);
}

// ---- ChainDamagePassive ----

ChainDamagePassive::ChainDamagePassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(ChainDamagePassive),
      chainPercentPerRank(std::move(p.chainPercentPerRank)),
      stunChancePerRank(std::move(p.stunChancePerRank)) {}
ChainDamagePassive::Params ChainDamagePassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .chainPercentPerRank = chainPercentPerRank,
                .stunChancePerRank = stunChancePerRank, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(ChainDamagePassive)
void ChainDamagePassive::ownJson(Json& j) const {
  j["chainPercentPerRank"] = tableJson(chainPercentPerRank);
  j["stunChancePerRank"] = tableJson(stunChancePerRank);
}

// ---- EnergyRefundPassive ----

EnergyRefundPassive::EnergyRefundPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(EnergyRefundPassive),
      refundPerRank(std::move(p.refundPerRank)),
      chancePerRank(std::move(p.chancePerRank)) {}
EnergyRefundPassive::Params EnergyRefundPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .refundPerRank = refundPerRank,
                .chancePerRank = chancePerRank, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(EnergyRefundPassive)
void EnergyRefundPassive::ownJson(Json& j) const {
  j["refundPerRank"] = tableJson(refundPerRank);
  j["chancePerRank"] = tableJson(chancePerRank);
}

// ---- BuffShieldPassive ----

BuffShieldPassive::BuffShieldPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(BuffShieldPassive), shieldHpPerRank(std::move(p.shieldHpPerRank)) {}
BuffShieldPassive::Params BuffShieldPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .shieldHpPerRank = shieldHpPerRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(BuffShieldPassive)
void BuffShieldPassive::ownJson(Json& j) const {
  j["shieldHpPerRank"] = tableJson(shieldHpPerRank);
}

// ---- DurationExtensionPassive ----

DurationExtensionPassive::DurationExtensionPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(DurationExtensionPassive),
      bonusTurnsPerRank(std::move(p.bonusTurnsPerRank)),
      requiredTags(std::move(p.requiredTags)) {}
DurationExtensionPassive::Params DurationExtensionPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .bonusTurnsPerRank = bonusTurnsPerRank,
                .requiredTags = requiredTags, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(DurationExtensionPassive)
void DurationExtensionPassive::ownJson(Json& j) const {
  j["bonusTurnsPerRank"] = tableJson(bonusTurnsPerRank);
  // The tags keep their order and are written as enum numbers; without required tags the key holds
  // an empty list.
  Json tags = Json::array();
  for (AbilityTag t : requiredTags) tags.push_back(static_cast<int>(t));
  j["requiredTags"] = tags;
}

// ---- PostDamageProcPassive ----

PostDamageProcPassive::PostDamageProcPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(PostDamageProcPassive),
      procType(p.procType),
      chancePerRank(std::move(p.chancePerRank)),
      valuePerRank(std::move(p.valuePerRank)),
      durationPerRank(std::move(p.durationPerRank)) {}
PostDamageProcPassive::Params PostDamageProcPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD,        .procType = procType,
                .chancePerRank = chancePerRank,     .valuePerRank = valuePerRank,
                .durationPerRank = durationPerRank, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(PostDamageProcPassive)
void PostDamageProcPassive::ownJson(Json& j) const {
  // Written as a number, like the other enums here, so new kinds of proc should be added at the
  // end of the enum.
  j["procType"] = static_cast<int>(procType);
  j["chancePerRank"] = tableJson(chancePerRank);
  j["valuePerRank"] = tableJson(valuePerRank);
  j["durationPerRank"] = tableJson(durationPerRank);
}

// ---- CritModifierPassive ----

CritModifierPassive::CritModifierPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(CritModifierPassive),
      critDamageBonusPerRank(std::move(p.critDamageBonusPerRank)),
      defDebuffPerRank(std::move(p.defDebuffPerRank)),
      evasionBonusPerRank(std::move(p.evasionBonusPerRank)),
      debuffThresholdRank(p.debuffThresholdRank),
      stunThresholdRank(p.stunThresholdRank) {}
CritModifierPassive::Params CritModifierPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD,
                .critDamageBonusPerRank = critDamageBonusPerRank,
                .defDebuffPerRank = defDebuffPerRank,
                .evasionBonusPerRank = evasionBonusPerRank,
                .debuffThresholdRank = debuffThresholdRank,
                .stunThresholdRank = stunThresholdRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(CritModifierPassive)
void CritModifierPassive::ownJson(Json& j) const {
  j["critDamageBonusPerRank"] = tableJson(critDamageBonusPerRank);
  j["defDebuffPerRank"] = tableJson(defDebuffPerRank);
  j["evasionBonusPerRank"] = tableJson(evasionBonusPerRank);
  // The two thresholds are single ranks and not tables, so they are written as plain numbers.
  j["debuffThresholdRank"] = debuffThresholdRank;
  j["stunThresholdRank"] = stunThresholdRank;
}

// ---- LifestealModifierPassive ----

LifestealModifierPassive::LifestealModifierPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(LifestealModifierPassive),
      lifestealBonusPerRank(std::move(p.lifestealBonusPerRank)),
      overhealToShieldPerRank(std::move(p.overhealToShieldPerRank)) {}
LifestealModifierPassive::Params LifestealModifierPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .lifestealBonusPerRank = lifestealBonusPerRank,
                .overhealToShieldPerRank = overhealToShieldPerRank, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(LifestealModifierPassive)
void LifestealModifierPassive::ownJson(Json& j) const {
  j["lifestealBonusPerRank"] = tableJson(lifestealBonusPerRank);
  j["overhealToShieldPerRank"] = tableJson(overhealToShieldPerRank);
  // This value is written although params() does not carry it and the constructor does not take
  // it. A passive rebuilt from params() therefore has the value the class itself gives.
  j["overhealThresholdRank"] = overhealThresholdRank;
}

// ---- DebuffTriggerPassive ----

DebuffTriggerPassive::DebuffTriggerPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(DebuffTriggerPassive),
      atkBoostPerRank(std::move(p.atkBoostPerRank)),
      spdBoostPerRank(std::move(p.spdBoostPerRank)),
      boostDurationPerRank(std::move(p.boostDurationPerRank)) {}
DebuffTriggerPassive::Params DebuffTriggerPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .atkBoostPerRank = atkBoostPerRank,
                .spdBoostPerRank = spdBoostPerRank, .boostDurationPerRank = boostDurationPerRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(DebuffTriggerPassive)
void DebuffTriggerPassive::ownJson(Json& j) const {
  j["atkBoostPerRank"] = tableJson(atkBoostPerRank);
  j["spdBoostPerRank"] = tableJson(spdBoostPerRank);
  j["boostDurationPerRank"] = tableJson(boostDurationPerRank);
}

// ---- DodgeCounterPassive ----

DodgeCounterPassive::DodgeCounterPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(DodgeCounterPassive),
      damagePerRank(std::move(p.damagePerRank)),
      chancePerRank(std::move(p.chancePerRank)) {}
DodgeCounterPassive::Params DodgeCounterPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .damagePerRank = damagePerRank,
                .chancePerRank = chancePerRank, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(DodgeCounterPassive)
void DodgeCounterPassive::ownJson(Json& j) const {
  j["damagePerRank"] = tableJson(damagePerRank);
  j["chancePerRank"] = tableJson(chancePerRank);
}

// ---- ReflectDebuffPassive ----

ReflectDebuffPassive::ReflectDebuffPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(ReflectDebuffPassive),
      atkDebuffPerRank(std::move(p.atkDebuffPerRank)),
      debuffDurationPerRank(std::move(p.debuffDurationPerRank)) {}
ReflectDebuffPassive::Params ReflectDebuffPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .atkDebuffPerRank = atkDebuffPerRank,
                .debuffDurationPerRank = debuffDurationPerRank, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(ReflectDebuffPassive)
void ReflectDebuffPassive::ownJson(Json& j) const {
  j["atkDebuffPerRank"] = tableJson(atkDebuffPerRank);
  j["debuffDurationPerRank"] = tableJson(debuffDurationPerRank);
}

// ---- HealModifierPassive ----

HealModifierPassive::HealModifierPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(HealModifierPassive),
      cleanseChancePerRank(std::move(p.cleanseChancePerRank)),
      thornDamagePerRank(std::move(p.thornDamagePerRank)),
      thornMaxChargesPerRank(std::move(p.thornMaxChargesPerRank)) {}
HealModifierPassive::Params HealModifierPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .cleanseChancePerRank = cleanseChancePerRank,
                .thornDamagePerRank = thornDamagePerRank,
                .thornMaxChargesPerRank = thornMaxChargesPerRank, GRIVVET_PASSIVE_PARAMS_TAIL};
}
// The cast back to the concrete type is valid because freshPassiveCopy has just created exactly
// that type.
StatusEffectPtr HealModifierPassive::clone() const {
  auto copy = std::static_pointer_cast<HealModifierPassive>(freshPassiveCopy(*this));
  // Charges are gathered during a battle, so a copied fighter begins with none even if the source
  // had some left.
  copy->thornCharges = 0;
  return copy;
}
void HealModifierPassive::ownJson(Json& j) const {
  j["cleanseChancePerRank"] = tableJson(cleanseChancePerRank);
  j["thornDamagePerRank"] = tableJson(thornDamagePerRank);
  j["thornMaxChargesPerRank"] = tableJson(thornMaxChargesPerRank);
}
// Spends one charge and returns the thorn damage, or returns 0 and changes nothing when none is
// left. A caller has to use the result, since the charge is gone either way.
int64_t HealModifierPassive::consumeThornCharge() {
  if (thornCharges < 1) return 0;
  --thornCharges;
  return thornDamage();
}
// One charge is spent for each hit that does damage. With two charges, hits of 5, 0 and 8 use
// both: the hit of 0 leaves them alone. The thorn amount is scaled by the owner's base attack,
// without level or gear, and the incoming damage passes through unchanged.
int64_t HealModifierPassive::onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker) {
  if (thornCharges > 0 && damage > 0) {
    const int64_t amount = consumeThornCharge();
    loseHealth(attacker, scaleHpByAttack(amount, owner.baseStats.attack));
  }
  return damage;
}

// ---- ShieldModifierPassive ----

ShieldModifierPassive::ShieldModifierPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(ShieldModifierPassive),
      shieldHpBonusPerRank(std::move(p.shieldHpBonusPerRank)),
      breakDamagePerRank(std::move(p.breakDamagePerRank)),
      stunThresholdRank(p.stunThresholdRank) {}
ShieldModifierPassive::Params ShieldModifierPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .shieldHpBonusPerRank = shieldHpBonusPerRank,
                .breakDamagePerRank = breakDamagePerRank, .stunThresholdRank = stunThresholdRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(ShieldModifierPassive)
void ShieldModifierPassive::ownJson(Json& j) const {
  j["shieldHpBonusPerRank"] = tableJson(shieldHpBonusPerRank);
  j["breakDamagePerRank"] = tableJson(breakDamagePerRank);
  // A single rank, not a table, which is why tableJson is not used.
  j["stunThresholdRank"] = stunThresholdRank;
}

// ---- StunExtensionPassive ----

StunExtensionPassive::StunExtensionPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(StunExtensionPassive), chancePerRank(std::move(p.chancePerRank)) {}
StunExtensionPassive::Params StunExtensionPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .chancePerRank = chancePerRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(StunExtensionPassive)
void StunExtensionPassive::ownJson(Json& j) const {
  j["chancePerRank"] = tableJson(chancePerRank);
}

// ---- EvasionBypassPassive ----

EvasionBypassPassive::EvasionBypassPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(EvasionBypassPassive), bypassPerRank(std::move(p.bypassPerRank)) {}
EvasionBypassPassive::Params EvasionBypassPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .bypassPerRank = bypassPerRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(EvasionBypassPassive)
void EvasionBypassPassive::ownJson(Json& j) const {
  j["bypassPerRank"] = tableJson(bypassPerRank);
}
// Works like TagDefPenPassive: the damage stays the same and a shared value in DamageContext
// grows. Here it is a whole number, added with an overflow check, and it has to be read after the
// hook has run.
int64_t EvasionBypassPassive::onDealDamage(Fighter&, int64_t damage, Fighter&) {
  if (actionMatchesTag())
    DamageContext::evasionBypass = checkedAdd(DamageContext::evasionBypass, valueAt(bypassPerRank));
  return damage;
}

// ---- TickModifierPassive ----

TickModifierPassive::TickModifierPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(TickModifierPassive),
      modType(p.modType),
      valuePerRank(std::move(p.valuePerRank)) {}
TickModifierPassive::Params TickModifierPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .modType = modType, .valuePerRank = valuePerRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(TickModifierPassive)
void TickModifierPassive::ownJson(Json& j) const {
  // Written as the enum's number; valuePerRank cannot be interpreted without it.
  j["modType"] = static_cast<int>(modType);
  j["valuePerRank"] = tableJson(valuePerRank);
}

// ---- GenericItemPassive ----

GenericItemPassive::GenericItemPassive(Params p)
    : GRIVVET_PASSIVE_CTOR_BASE(GenericItemPassive),
      passiveType(std::move(p.passiveType)),
      param1(std::move(p.param1)),
      param2(std::move(p.param2)),
      param3(std::move(p.param3)),
      thresholdRank(p.thresholdRank),
      behaviour_(behaviourOf(passiveType)) {}
// The behaviour is not handed back, since the constructor works it out again from passiveType. The
// stacks are left out as well, so a rebuilt passive starts counting afresh.
GenericItemPassive::Params GenericItemPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD,
                .passiveType = passiveType,
                .param1 = param1,
                .param2 = param2,
                .param3 = param3,
                .thresholdRank = thresholdRank,
                GRIVVET_PASSIVE_PARAMS_TAIL};
}
StatusEffectPtr GenericItemPassive::clone() const {
  auto copy = std::static_pointer_cast<GenericItemPassive>(freshPassiveCopy(*this));
  // Stacks belong to the running battle and are not handed on to a copied fighter.
  copy->stacks = 0;
  return copy;
}
void GenericItemPassive::ownJson(Json& j) const {
  j["passiveType"] = passiveType;
  j["param1"] = tableJson(param1);
  j["param2"] = tableJson(param2);
  j["param3"] = tableJson(param3);
  j["thresholdRank"] = thresholdRank;
}
// The unit of param1 depends on the behaviour: a flat amount for each stack, a percentage for each
// stack, or a plain fraction. Two of the behaviours also change stacks, so calling this hook just
// to preview damage would alter later hits.
int64_t GenericItemPassive::onDealDamage(Fighter&, int64_t damage, Fighter&) {
  switch (behaviour_) {
    // Rewards a streak: each matching hit adds a stack, and one hit without the tag sets the count
    // back to zero.
    case Behaviour::glintbarrel: {
      if (!actionMatchesTag()) {
        stacks = 0;
        return damage;
      }
      stacks += 1;
      const int64_t cap = truncToInt(p2());
      // The count is held at the cap, so the bonus stays at its highest value until the streak
      // breaks.
      if (stacks > cap) stacks = cap;
      // param1 is cut before it is multiplied. With 3 for each stack, the first three hits gain 3,
      // 6 and 9 as long as the cap allows it; a value of 2.9 would count as 2.
      return checkedAdd(damage, checkedMul(stacks, truncToInt(valueAt(param1))));
    }
    // Counts matching hits without a cap here, and a hit without the tag leaves the stacks alone,
    // unlike glintbarrel. The new stack already counts for this hit: with param1 at 25, the second
    // hit of 50 becomes 50 x 1.5 = 75.
    case Behaviour::tidebreaker:
      if (!actionMatchesTag()) return damage;
      stacks += 1;
      return truncToInt(static_cast<double>(damage) *
                        (valueAt(param1) / 100.0 * static_cast<double>(stacks) + 1.0));
    // Here param1 is a fraction, not a percentage: 0.25 turns damage 10 into 12. No stacks are
    // used.
    case Behaviour::chronoshard:
      if (!actionMatchesTag()) return damage;
      return truncToInt(static_cast<double>(damage) * (1.0 + valueAt(param1)));
    default:
      return damage;
  }
}
// Stacks from onDealDamage are cashed in once there are at least three. With fewer they stay and
// carry on into the next turn; a burst sets them back to zero, and the damage bonus then starts
// over too. The burst is scaled by the owner's base attack and does not depend on how many stacks
// beyond three there are.
std::optional<SharedText> GenericItemPassive::onTurnEnd(Fighter& owner, Fighter& opponent) {
  if (behaviour_ != Behaviour::tidebreaker || stacks < 3) return std::nullopt;
  const int64_t burst = scaleHpByAttack(truncToInt(p2()), owner.baseStats.attack);
  loseHealth(opponent, burst);
  stacks = 0;
  return hookMessage(owner.name, "'s momentum burst for ", burst, " damage!");
}

// ---- CooldownReductionPassive ----

CooldownReductionPassive::CooldownReductionPassive(Params p)
    : ItemPassive(EffectKind::CooldownReductionPassive, std::move(p.id), std::move(p.name),
                  std::move(p.description), p.targetTag.value_or(AbilityTag::buff), p.rank,
                  std::move(p.iconSheet), p.iconIndex),
      turns(p.turns) {}
// The tag is optional in this kind's Params, so its constructor does not use the common macro and
// puts in the buff tag when none is given. From here the tag comes back filled in, so rebuilding
// keeps it.
CooldownReductionPassive::Params CooldownReductionPassive::params() const {
  return Params{GRIVVET_PASSIVE_PARAMS_HEAD, .turns = turns, GRIVVET_PASSIVE_PARAMS_TAIL};
}
GRIVVET_PASSIVE_CLONE(CooldownReductionPassive)
void CooldownReductionPassive::ownJson(Json& j) const {
  j["turns"] = turns;
}

// ---- UniquePassiveEffect ----

UniquePassiveEffect::UniquePassiveEffect(Params p)
    : StatusEffect(Kind, EffectInfo::takeFrom(p), false) {}
// Takes the present duration_, so a passive rebuilt from this goes on from the turns it has left
// and not from the number it began with.
UniquePassiveEffect::Params UniquePassiveEffect::params() const {
  return Params{.id = id,
                .name = name,
                .description = description,
                .target = target,
                .duration = duration_,
                .iconSheet = iconSheet,
                .iconIndex = iconIndex};
}
// The countdown runs whatever the id is. It comes before the energy gain, and the gain does not
// look at the duration, so energy is also given on the turn in which the count runs out.
// gainEnergy stops at the maximum.
std::optional<SharedText> UniquePassiveEffect::onTurnStart(Fighter& owner, Fighter&) {
  baseCountdown();
  if (id == "energy_regen") owner.gainEnergy(5);
  return std::nullopt;
}
// Returns 15 percent of the damage to the attacker, rounded up: 10 gives 1.5, so 2, and even a hit
// of 1 costs the attacker 1. Hits without damage reflect nothing, and the owner still takes the
// full amount.
int64_t UniquePassiveEffect::onReceiveDamage(Fighter&, int64_t damage, Fighter& attacker) {
  if (id == "thorns" && damage > 0) {
    const int64_t r = static_cast<int64_t>(std::ceil(static_cast<double>(damage) * 0.15));
    if (r > 0) loseHealth(attacker, r);
  }
  return damage;
}
// There are no counters of its own to clear, so the common copy is enough; the remaining duration
// goes along with it.
StatusEffectPtr UniquePassiveEffect::clone() const {
  return freshPassiveCopy(*this);
}

}  // namespace grivvet
