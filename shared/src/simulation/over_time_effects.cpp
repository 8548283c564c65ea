/*
 * Applies damage, healing and energy changes at the start or end of a turn, using the bearer
 * (owner) and the fighter facing it (opponent). A hook works out its amount in checked integer
 * arithmetic, changes health, and returns a log line built by hookMessage, or nullopt when it has
 * nothing to report. Energy that moved is not part of that line: it is left in pendingEnergyEvent.
 * The params() methods return the current field values, while clone() copies them and then clears
 * the running state, so counters and events of one effect do not leak into its copy.
 */
#include "simulation/over_time_effects.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "simulation/aether_payload.h"
#include "simulation/arith.h"
#include "simulation/fighter.h"
#include "simulation/message_text.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

// Turns a null pointer into an empty list, because tagsJson and the childToJson methods
// dereference the tags without a check.
SourceTags orEmpty(SourceTags tags) {
  return tags ? std::move(tags) : makeSourceTags({});
}

// The owner's-attack term of the tick formulas; skipped when the share is 0 (always the case for
// effects put into play through the HP scaling, which folds the caster's share in).
int64_t attackShare(const Fighter& owner, double atkScaling) {
  // An exact 0 also saves the totalStats() call. Otherwise attack 40 with a scaling of 0.25 gives
  // 10.
  if (atkScaling == 0.0) return 0;
  return truncToInt(static_cast<double>(owner.totalStats().attack) * atkScaling);
}

// Tags are written as the integer values of the enum, so renumbering AbilityTag changes the
// meaning of stored JSON.
nlohmann::ordered_json tagsJson(const SourceTags& tags) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (AbilityTag t : *tags) list.push_back(static_cast<int>(t));
  return list;
}

}  // namespace

// ---- DoTEffect ----

DoTEffect::DoTEffect(Params p)
    : StatusEffect(Kind, EffectInfo::takeFrom(p), true),
      damagePerTurn(p.damagePerTurn),
      atkScaling(p.atkScaling),
      sourceTags(orEmpty(std::move(p.sourceTags))),
      growthPerTurn(p.growthPerTurn),
      tickHealPercent(p.tickHealPercent) {}

// The duration is the one the effect has now. stackMultiplier and tickCount have no place in
// Params, so an effect built from this result starts again at 1 and 0.
DoTEffect::Params DoTEffect::params() const {
  return Params{.id = id,
                .name = name,
                .description = description,
                .duration = duration_,
                .damagePerTurn = damagePerTurn,
                .atkScaling = atkScaling,
                .growthPerTurn = growthPerTurn,
                .sourceTags = sourceTags,
                .tickHealPercent = tickHealPercent,
                .target = target,
                .iconSheet = iconSheet,
                .iconIndex = iconIndex};
}

// Changes nothing, so it can be called without using up a tick. With damagePerTurn 4,
// growthPerTurn 2, tickCount 3, an attack share of 5 and stackMultiplier 2, the result is (4 + 6 +
// 5) * 2 = 30. The multiplier covers growth and attack share too.
int64_t DoTEffect::nextTickDamage(const Fighter& owner) const {
  const int64_t base = checkedAdd(checkedAdd(damagePerTurn, checkedMul(growthPerTurn, tickCount)),
                                  attackShare(owner, atkScaling));
  return checkedMul(base, stackMultiplier);
}

std::optional<SharedText> DoTEffect::onTurnStart(Fighter& owner, Fighter&) {
  // Comes before the immunity check, so a turn on which the tick is blocked goes through the
  // countdown as well.
  baseCountdown();
  for (const auto& e : owner.effects) {
    // An immunity at duration 0 no longer protects even if it is still in the list; a negative
    // duration does protect.
    if (e->is<DotImmunityEffect>() && e->duration() != 0) {
      // Growth goes on during immunity: with growthPerTurn 2, the first tick after one blocked
      // turn is 2 higher than the blocked one would have been.
      ++tickCount;
      return std::nullopt;
    }
  }
  // Must be read before tickCount rises, otherwise the first tick would already contain one step
  // of growth.
  int64_t d = nextTickDamage(owner);
  ++tickCount;
  for (const auto& e : owner.effects) {
    // Mitigations multiply one after another, with a conversion to integer at each step: 40 with
    // factors 0.5 and 0.25 becomes 20, then 15. The factor is read directly here; onReceiveDamage
    // is not called.
    if (e->is<DamageMitigationEffect>())
      d = truncToInt(static_cast<double>(d) *
                     (1.0 - e->as<DamageMitigationEffect>().mitigationFactor));
  }
  // A tick that is not blocked by immunity costs at least 1 health, however strong the mitigation.
  if (d < 1) d = 1;
  loseHealth(owner, d);
  return hookMessage(owner.name, " took ", d, " damage from ", name, "!");
}

// Keeps the duration and stackMultiplier of the source, but growth starts over because tickCount
// returns to 0.
StatusEffectPtr DoTEffect::clone() const {
  auto copy = std::make_shared<DoTEffect>(*this);
  copy->skipFirstTick = false;
  copy->pendingEnergyEvent.reset();
  copy->tickCount = 0;
  return copy;
}

// Growth, tick healing and tags are left out at their default values, so a reader has to treat a
// missing key as 0 or as an empty list.
nlohmann::ordered_json DoTEffect::childToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["damagePerTurn"] = damagePerTurn;
  j["atkScaling"] = atkScaling;
  if (growthPerTurn != 0) j["growthPerTurn"] = growthPerTurn;
  if (tickHealPercent != 0.0) j["tickHealPercent"] = tickHealPercent;
  if (!sourceTags->empty()) j["sourceTags"] = tagsJson(sourceTags);
  return j;
}

// ---- ZoneEffect ----

ZoneEffect::ZoneEffect(Params p)
    : StatusEffect(Kind, EffectInfo::takeFrom(p), true),
      damage(p.damage),
      zoneName(std::move(p.zoneName)),
      atkScaling(p.atkScaling),
      sourceTags(orEmpty(std::move(p.sourceTags))),
      blocksHealing(p.blocksHealing),
      spawnPerTurn(std::move(p.spawnPerTurn)),
      energyDrainPerTurn(p.energyDrainPerTurn),
      stealsEnergy(p.stealsEnergy) {}

// Written by hand because a default copy would make both zones share one spawn template. Each
// member has to be listed here: a new one that is forgotten would not be copied. tickCount is
// carried over at this point and reset only by clone().
ZoneEffect::ZoneEffect(const ZoneEffect& other)
    : StatusEffect(other),
      damage(other.damage),
      zoneName(other.zoneName),
      atkScaling(other.atkScaling),
      sourceTags(other.sourceTags),
      blocksHealing(other.blocksHealing),
      spawnPerTurn(other.spawnPerTurn
                       ? std::static_pointer_cast<DoTEffect>(other.spawnPerTurn->clone())
                       : nullptr),
      energyDrainPerTurn(other.energyDrainPerTurn),
      stealsEnergy(other.stealsEnergy),
      aetherPoolPercent(other.aetherPoolPercent),
      tickCount(other.tickCount) {}

// spawnPerTurn is handed out as the same pointer, not as a copy, so a zone built from the result
// shares the template. aetherPoolPercent and tickCount are not included.
ZoneEffect::Params ZoneEffect::params() const {
  return Params{.id = id,
                .name = name,
                .description = description,
                .duration = duration_,
                .damage = damage,
                .zoneName = zoneName,
                .atkScaling = atkScaling,
                .blocksHealing = blocksHealing,
                .spawnPerTurn = spawnPerTurn,
                .sourceTags = sourceTags,
                .energyDrainPerTurn = energyDrainPerTurn,
                .stealsEnergy = stealsEnergy,
                .target = target,
                .iconSheet = iconSheet,
                .iconIndex = iconIndex};
}

std::optional<SharedText> ZoneEffect::onTurnStart(Fighter& owner, Fighter& opponent) {
  baseCountdown();
  ++tickCount;
  // The attack share is that of the fighter suffering the zone: damage 10, attack 40 and
  // atkScaling 0.25 give 20.
  const int64_t raw = checkedAdd(damage, attackShare(owner, atkScaling));
  // The fighter passed here is the one facing the victim. AutoAttackEffect passes its owner in the
  // same place, since its bearer is the one who shoots.
  const int64_t n = AetherPayload::damage(raw, opponent, aetherPoolPercent);
  loseHealth(owner, n);
  // Runs after the damage so that a fighter brought to 0 gets no new effect. A clone is added each
  // time, which keeps the template's own tick count and duration untouched.
  if (spawnPerTurn && owner.currentHealth > 0) addEffect(owner, spawnPerTurn->clone());
  if (energyDrainPerTurn > 0) {
    EnergyEvent event;
    AetherPayload::drain(owner, opponent, energyDrainPerTurn, stealsEnergy, event);
    // An event in which nothing moved is dropped, leaving pendingEnergyEvent as it was.
    if (event.movedAnything()) pendingEnergyEvent = std::move(event);
  }
  return hookMessage(zoneName, " triggered on ", owner.name, " for ", n, " damage!");
}

// Goes through the copy constructor above, so the spawn template is duplicated as well.
StatusEffectPtr ZoneEffect::clone() const {
  auto copy = std::make_shared<ZoneEffect>(*this);
  copy->skipFirstTick = false;
  copy->pendingEnergyEvent.reset();
  copy->tickCount = 0;
  return copy;
}

// Damage, name and scaling are written each time, the other fields only when they differ from
// their defaults. The spawned effect is nested through its own toJson().
nlohmann::ordered_json ZoneEffect::childToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["damage"] = damage;
  j["zoneName"] = zoneName;
  j["atkScaling"] = atkScaling;
  if (blocksHealing) j["blocksHealing"] = true;
  if (spawnPerTurn) j["spawnPerTurn"] = spawnPerTurn->toJson();
  if (!sourceTags->empty()) j["sourceTags"] = tagsJson(sourceTags);
  if (energyDrainPerTurn != 0) j["energyDrainPerTurn"] = energyDrainPerTurn;
  if (stealsEnergy) j["stealsEnergy"] = true;
  if (aetherPoolPercent != 0.0) j["aetherPoolPercent"] = aetherPoolPercent;
  return j;
}

// ---- HealOverTimeEffect ----

HealOverTimeEffect::HealOverTimeEffect(Params p)
    : StatusEffect(Kind, EffectInfo::takeFrom(p), false), healAmount(p.healAmount) {}

HealOverTimeEffect::Params HealOverTimeEffect::params() const {
  return Params{.id = id,
                .name = name,
                .description = description,
                .duration = duration_,
                .healAmount = healAmount,
                .target = target,
                .iconSheet = iconSheet,
                .iconIndex = iconIndex};
}

std::optional<SharedText> HealOverTimeEffect::onTurnStart(Fighter& owner, Fighter&) {
  baseCountdown();
  // Healing does not bring back a fighter at 0 health. Both this exit and the blocked one below
  // come after the countdown, so those turns are not made up later.
  if (owner.currentHealth <= 0) return std::nullopt;
  if (owner.healingBlocked())
    return hookMessage(owner.name, " cannot heal \u2014 the spores smother ", name, "!");
  // Capped at total health: 95 of 100 with a healAmount of 10 ends at 100. checkedAdd runs before
  // the cap, so the sum itself has to fit.
  owner.currentHealth =
      std::min(checkedAdd(owner.currentHealth, healAmount), owner.totalStats().health);
  return hookMessage(owner.name, " healed for ", healAmount, " HP from ", name, "!");
}

StatusEffectPtr HealOverTimeEffect::clone() const {
  auto copy = std::make_shared<HealOverTimeEffect>(*this);
  copy->skipFirstTick = false;
  copy->pendingEnergyEvent.reset();
  return copy;
}

nlohmann::ordered_json HealOverTimeEffect::childToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["healAmount"] = healAmount;
  return j;
}

// ---- DelayedTriggerEffect ----

DelayedTriggerEffect::DelayedTriggerEffect(Params p)
    : StatusEffect(Kind, EffectInfo::takeFrom(p), true),
      damage(p.damage),
      casterMaxEnergyGrowthPercent(p.casterMaxEnergyGrowthPercent),
      casterEnergyRefill(p.casterEnergyRefill) {}

DelayedTriggerEffect::Params DelayedTriggerEffect::params() const {
  return Params{.id = id,
                .name = name,
                .description = description,
                .duration = duration_,
                .damage = damage,
                .casterMaxEnergyGrowthPercent = casterMaxEnergyGrowthPercent,
                .casterEnergyRefill = casterEnergyRefill,
                .target = target,
                .iconSheet = iconSheet,
                .iconIndex = iconIndex};
}

std::optional<SharedText> DelayedTriggerEffect::onTurnStart(Fighter& owner, Fighter& opponent) {
  // Its own countdown: the skip flag is neither read nor cleared, and it also counts down from 0
  // or below.
  if (duration_ != 1) {
    // With duration 3, the first two turn starts bring it to 2 and 1, and the third sets off the
    // explosion.
    --duration_;
    return std::nullopt;
  }
  // The bearer is the victim, so the opponent stands for the caster, both here and in the energy
  // reward below.
  const int64_t n = AetherPayload::damage(damage, opponent, aetherPoolPercent);
  loseHealth(owner, n);
  // Marks the bomb as spent: isExpired() tests for exactly 0.
  duration_ = 0;
  if (casterMaxEnergyGrowthPercent > 0 || casterEnergyRefill > 0) {
    EnergyEvent event;
    AetherPayload::rune(opponent, casterMaxEnergyGrowthPercent, casterEnergyRefill, event);
    if (event.movedAnything()) pendingEnergyEvent = std::move(event);
  }
  return hookMessage("BOOM! ", name, " exploded on ", owner.name, " for ", n, " damage!");
}

// The remaining duration is kept, so a bomb cloned at 2 explodes on its second turn start.
StatusEffectPtr DelayedTriggerEffect::clone() const {
  auto copy = std::make_shared<DelayedTriggerEffect>(*this);
  copy->skipFirstTick = false;
  copy->pendingEnergyEvent.reset();
  return copy;
}

nlohmann::ordered_json DelayedTriggerEffect::childToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["damage"] = damage;
  if (casterMaxEnergyGrowthPercent != 0)
    j["casterMaxEnergyGrowthPercent"] = casterMaxEnergyGrowthPercent;
  if (casterEnergyRefill != 0) j["casterEnergyRefill"] = casterEnergyRefill;
  if (aetherPoolPercent != 0.0) j["aetherPoolPercent"] = aetherPoolPercent;
  return j;
}

// ---- AutoAttackEffect ----

AutoAttackEffect::AutoAttackEffect(Params p)
    : StatusEffect(Kind, EffectInfo::takeFrom(p), false),
      damage(p.damage),
      attackName(std::move(p.attackName)),
      atkScaling(p.atkScaling),
      hp(p.hp.value_or(p.maxHp)),
      maxHp(p.maxHp),
      energyDrainPerHit(p.energyDrainPerHit) {}

// hp is the current value, so a summon rebuilt from this keeps the damage it has taken instead of
// starting at maxHp.
AutoAttackEffect::Params AutoAttackEffect::params() const {
  return Params{.id = id,
                .name = name,
                .description = description,
                .duration = duration_,
                .damage = damage,
                .attackName = attackName,
                .atkScaling = atkScaling,
                .hp = hp,
                .maxHp = maxHp,
                .energyDrainPerHit = energyDrainPerHit,
                .target = target,
                .iconSheet = iconSheet,
                .iconIndex = iconIndex};
}

std::optional<SharedText> AutoAttackEffect::onTurnEnd(Fighter& owner, Fighter& opponent) {
  // A summon that has run out or been destroyed may still be in the list, so it is stopped here.
  // This method does not change duration_.
  if (duration_ == 0 || hp < 1) return std::nullopt;
  const int64_t raw = checkedAdd(damage, attackShare(owner, atkScaling));
  const int64_t n = AetherPayload::damage(raw, owner, aetherPoolPercent);
  loseHealth(opponent, n);
  if (energyDrainPerHit > 0) {
    EnergyEvent event;
    // The victim comes first and the shooter second. The false stands where ZoneEffect passes
    // stealsEnergy.
    AetherPayload::drain(opponent, owner, energyDrainPerHit, false, event);
    if (event.movedAnything()) pendingEnergyEvent = std::move(event);
  }
  return hookMessage(owner.name, "'s ", attackName, " fired for ", n, " damage!");
}

// hp is copied as it stands: a summon at 5 of 20 yields a clone at 5.
StatusEffectPtr AutoAttackEffect::clone() const {
  auto copy = std::make_shared<AutoAttackEffect>(*this);
  copy->skipFirstTick = false;
  copy->pendingEnergyEvent.reset();
  return copy;
}

nlohmann::ordered_json AutoAttackEffect::childToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["damage"] = damage;
  j["attackName"] = attackName;
  j["atkScaling"] = atkScaling;
  j["hp"] = hp;
  j["maxHp"] = maxHp;
  if (energyDrainPerHit != 0) j["energyDrainPerHit"] = energyDrainPerHit;
  if (aetherPoolPercent != 0.0) j["aetherPoolPercent"] = aetherPoolPercent;
  return j;
}

}  // namespace grivvet
