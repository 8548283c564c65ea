// BattleSimulator's use of one ability: its cost, its self effects, the heal, buff or hit with
// all that reacts to it, the target effects, and the entry that logs it. Combos fight with their
// fused strike.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "simulation/action_engine_data.h"
#include "simulation/aether_payload.h"
#include "simulation/arith.h"
#include "simulation/battle_simulator.h"
#include "simulation/battle_simulator_internal.h"
#include "simulation/combined_battle_action.h"
#include "simulation/damage_context.h"

namespace grivvet {

using battle_detail::at;
using battle_detail::evasion;
using battle_detail::hasDealHook;
using battle_detail::hasKind;
using battle_detail::hasReceiveHook;
using battle_detail::statMod;
using battle_detail::stun;

// ---- one combo ----

void BattleSimulator::executeCombined(Fighter& attacker, Fighter& defender,
                                      const CombinedBattleAction& combo,
                                      std::vector<BattleLog>& logs, int64_t turn,
                                      Cooldowns& cooldowns, int64_t loopIndex) {
  // Logs an announcement, then lets executeAction resolve the fused strike and log it as a second
  // entry. The announcement shows energy and effects as they were before the strike's cost was
  // paid.
  const ActionEngineData& data = ActionEngineData::of(combo);
  BattleLog& entry = logs.emplace_back();
  entry.fighterId = sideOf(attacker).id;
  entry.actionName = data.name;
  entry.turn = turn;
  entry.message = text(attacker.name, " unleashes ", combo.name, "!");
  entry.actionType = ActionType::buff;
  entry.attackerRemainingEnergy = attacker.currentEnergy;
  entry.defenderRemainingEnergy = defender.currentEnergy;
  entry.attackerStatusEffectIds = idsOf(attacker);
  entry.defenderStatusEffectIds = idsOf(defender);
  entry.actionIndex = loopIndex;
  entry.comboId = data.id;
  entry.comboFxId = data.fxId;
  // Step 0 marks the announcement and step 1 the strike, in a combo of size 1.
  entry.comboStep = 0;
  entry.comboSize = 1;
  // The strike appends to logs, which may move the entries, so the entry reference above must not
  // be used after this call.
  executeAction(attacker, defender, data.strike, logs, turn, cooldowns, loopIndex,
                ComboMarkers{.comboId = &data.id, .comboStep = 1, .comboSize = 1});
}

// ---- one ability ----

void BattleSimulator::executeAction(Fighter& caster, Fighter& target, const ActionPtr& ability,
                                    std::vector<BattleLog>& logs, int64_t turn,
                                    Cooldowns& cooldowns, int64_t loopIndex,
                                    const ComboMarkers& markers) {
  // The caller's pointer keeps the record, and with it its scaled form, alive for the whole use.
  const ActionEngineData& use = ActionEngineData::of(*ability);
  // Costs, power and chances below are read from this form, scaled where one exists; reading them
  // from the ability parameter would skip the scaling.
  const BattleAction& a = use.scaled ? *use.scaled : *ability;
  // The share of the caster's aether pool this use adds: a bonus of 20 percent at a level
  // multiplier of 1.5 gives 0.3.
  const double P = static_cast<double>(a.aetherPoolBonusPercent()) / 100.0 * a.levelMultiplier();
  std::vector<std::string> names;
  // What a drain moved. Not an optional event: GCC zero-fills the whole of one on every use.
  int64_t drainedEnergy = 0, stolenEnergy = 0;
  std::optional<std::string> drainedFromId;
  SharedText message;
  // Results gather in locals and the entry is built last, because a destroyed deployable may
  // append an entry of its own meanwhile.
  int64_t damage = 0, absorbed = 0, lifestealHeal = 0, onHitGain = 0;
  bool success = true, isDodge = false, crit = false;
  // Base attack, without the caster's attack modifiers. It scales the heal, self damage, recoil,
  // buff shield and hit of this use.
  const int64_t casterAtk = caster.baseStats.attack;

  // 1-2. Cost.
  Side& casterSide = sideOf(caster);
  // An energy cost of 30 with a root of 1.5 becomes 45. Matching passives then lower it by their
  // ranked reduction.
  int64_t cost = roundHalfAway(static_cast<double>(a.energyCost) * casterSide.sqrtFactor);
  if (mayHave(caster, EffectKind::TagDefPenPassive))
    for (const auto& e : caster.effects)
      if (e->is<TagDefPenPassive>() && a.hasTag(e->as<TagDefPenPassive>().targetTag))
        cost -= at(e->as<TagDefPenPassive>(), e->as<TagDefPenPassive>().energyReduction);
  // Reductions can make an ability free, but they cannot turn its cost into a gain.
  cost = std::max<int64_t>(cost, 0);

  // The cap includes maximum energy grown during the battle. A cap of 0 or less means no limit is
  // applied.
  const auto energyCap = [&caster, &casterSide](int64_t energy) {
    const int64_t cap = casterSide.baseMaxEnergy + caster.grownMaxEnergy;
    return cap > 0 && energy > cap ? cap : energy;
  };

  // A use that cannot be paid for spends nothing and skips every step below, yet still reaches the
  // entry, with success false.
  if (caster.currentEnergy < cost) {
    message = text(caster.name, " tried to use ", a.name, " but ran out of Aether!");
    success = false;
  } else {
    // 3. Energy.
    int64_t energy = checkedAdd(caster.currentEnergy - cost, a.energyGain);
    if (energy < 0) energy = 0;
    // Cost and gain are settled before the cap: 50 energy, a cost of 30 and a gain of 90 make 110,
    // stored as 100 when that is the cap.
    caster.currentEnergy = energyCap(energy);

    // 4. Cleanse.
    if (a.cleansesSelf) {
      // Debuffs get duration 0 and are shed at once. This runs before the self effects, so a
      // drawback the ability puts on its own caster survives its cleanse.
      for (const auto& e : battleKinds(caster))
        if (e->isDebuff() && !isItemPassiveKind(e->kind())) e->setDuration(0);
      shedExpired(caster);
    }

    // 5. Poison boost on the target.
    if (a.poisonDurationBonus > 0 || a.poisonDamageMultiplier > 1) {
      // Reaches only poison already on the target, since this ability's own target effects join
      // later. With a bonus of 2 and a multiplier of 2, a poison with 3 turns left gets 5 and its
      // stack multiplier doubles.
      forEach<DoTEffect>(target, [&](DoTEffect& dot) {
        if (dot.duration() == 0 || !containsTag(dot.sourceTags, AbilityTag::poison)) return;
        // A negative duration is not extended, though its stack multiplier still grows.
        if (dot.duration() > 0) dot.setDuration(checkedAdd(dot.duration(), a.poisonDurationBonus));
        dot.stackMultiplier = checkedMul(dot.stackMultiplier, a.poisonDamageMultiplier);
      });
    }

    // 6. Self effects.
    if (!a.selfEffects.empty()) {
      // The clones are prepared in the scratch list and attached together afterwards, so no self
      // effect influences how another one of this use is prepared.
      EffectList& added = selfEffectsScratch_;
      added.clear();
      for (const EffectTemplate& t : a.selfEffects) {
        StatusEffectPtr e = t->clone();
        scaleFreshEffectHpForCaster(*e, caster);
        // The pool share is spread over the turns: 0.3 over 3 turns is 0.1 each. The duration
        // check also prevents a division by zero.
        if (e->is<AutoAttackEffect>() && P > 0 && e->duration() > 0)
          e->as<AutoAttackEffect>().aetherPoolPercent = P / static_cast<double>(e->duration());
        if (e->is<ShieldEffect>()) {
          auto& shield = e->as<ShieldEffect>();
          // Several modifiers compound, with a truncation after each: 100 with two bonuses of 0.2
          // becomes 120, then 144.
          forEach<ShieldModifierPassive>(caster, [&](ShieldModifierPassive& m) {
            shield.shieldHealth = truncToInt(static_cast<double>(shield.shieldHealth) *
                                             (1.0 + at(m, m.shieldHpBonusPerRank)));
          });
        }
        added.push_back(std::move(e));
      }
      for (StatusEffectPtr& e : added) attach(caster, std::move(e));
      added.clear();
    }

    // 7. Buff shield.
    if (a.hasTag(AbilityTag::buff)) {
      forEach<BuffShieldPassive>(caster, [&](BuffShieldPassive& p) {
        // The cap is five times base attack and at least 1: attack 20 allows a shield of 100.
        const int64_t cap = std::max<int64_t>(1, checkedMul(casterAtk, 50) / 10);
        const int64_t add = scaleHpByAttack(at(p, p.shieldHpPerRank), casterAtk);
        ShieldEffect* existing = nullptr;
        // The shield is recognised by its id, so repeated buffs feed one shield instead of
        // stacking new ones.
        for (const auto& e : caster.effects) {
          if (e->is<ShieldEffect>() && e->id == "buff_shield" && !e->isExpired()) {
            existing = &e->as<ShieldEffect>();
            break;
          }
        }
        if (!existing) {
          attach(caster, std::make_shared<ShieldEffect>(ShieldEffect::Params{
                             .id = "buff_shield",
                             .name = SharedText::literal("Wardstone Shield"),
                             .description = SharedText::literal("Shield from buff ability"),
                             .duration = 2,
                             .shieldHealth = std::min(cap, add),
                             .hpScaling = 0.0,
                             .target = EffectTarget::self}));
        } else {
          // Tops the shield up to the cap and restarts its two turns: 80 plus 30 under a cap of
          // 100 stays at 100.
          existing->shieldHealth = std::min(cap, checkedAdd(existing->shieldHealth, add));
          existing->setDuration(2);
        }
      });
    }

    // 8. Self damage.
    if (a.selfDamage > 0) loseHealth(caster, scaleHpByAttack(a.selfDamage, casterAtk));

    // 9. Glint barrel resets without a projectile.
    if (!a.hasTag(AbilityTag::projectile)) {
      // Any paid ability without the projectile tag breaks the chain of stacks, heals and buffs
      // included.
      forEach<GenericItemPassive>(caster, [](GenericItemPassive& p) {
        if (p.behaviour() == GenericItemPassive::Behaviour::glintbarrel) p.stacks = 0;
      });
    }

    // 10. Branch.
    if (a.type == ActionType::heal) {
      // Blocked healing turns the amount into 0 but does not fail the use: the cost stays paid and
      // the target effects still apply.
      const bool blocked = healingBlocked(caster);
      int64_t h = scaleHpByAttack(a.power, casterAtk);
      if (blocked) h = 0;
      healCapped(caster, h);
      message = (h == 0 && blocked)
                    ? text(caster.name, " used ", a.name, " but the spores smother it!")
                    : text(caster.name, " healed for ", h, " HP.");
      if (target.currentHealth > 0) applyTargetEffects(caster, target, a, use, P, names);
      // The entry carries healing as negative damage. This is the computed amount, even if the
      // health cap let less through.
      damage = -h;
    } else if (a.type == ActionType::buff) {
      message = text(caster.name, " used ", a.name, "!");
      if (target.currentHealth > 0) applyTargetEffects(caster, target, a, use, P, names);
      // This rule hangs on the ability's id. It zeroes the whole table, so every ability of the
      // caster's loop is affected, not just this one.
      if (a.id == "mend_arts") {
        std::fill(cooldowns.begin(), cooldowns.end(), 0);
        message = text(caster.name, " used ", a.name, "! Cooldowns cleared!");
      }
    } else {
      // 10D: attack, deploy, zone.
      int64_t d;
      // Two bases exclude each other. A fixed power counts once per hit, so 12 power with 3 hits
      // is 36; a pool ability takes its percentage instead, so 50 percent of a pool of 60 at
      // multiplier 1.5 is 45, whatever its hits.
      if (a.poolDamagePercent < 1) {
        d = checkedMul(a.power, a.hits);
      } else {
        d = roundHalfAway(((maxPool(caster) * static_cast<double>(a.poolDamagePercent)) / 100.0) *
                          a.levelMultiplier());
      }
      if (a.damagePerBurn > 0) {
        // Each active fire-tagged effect counts separately: three of them at 4 damage per burn add
        // 12.
        int64_t burns = 0;
        for (const auto& e : battleKinds(target))
          if (e->is<DoTEffect>() && e->duration() != 0 &&
              containsTag(e->as<DoTEffect>().sourceTags, AbilityTag::fire))
            ++burns;
        d = checkedAdd(d, checkedMul(a.damagePerBurn, burns));
      }
      if (a.defenseScaling > 0)
        d = checkedAdd(
            d, truncToInt(static_cast<double>(caster.baseStats.defense) * a.defenseScaling));
      // Comes after the other additions, so it scales them too: at 25 of 100 health and a scaling
      // of 0.5, a damage of 40 gains 40 x 0.75 x 0.5 = 15.
      if (a.missingHpScaling > 0) {
        const double missing = 1.0 - static_cast<double>(caster.currentHealth) /
                                         static_cast<double>(sideOf(caster).maxHealth);
        d = checkedAdd(d, truncToInt((static_cast<double>(d) * missing) * a.missingHpScaling));
      }
      // Set before the deal hooks run and cleared by the reset that ends both the dodge and the
      // hit branch.
      DamageContext::currentAction = &a;
      // Walks by index up to the starting size, because a hook may add effects and so move the
      // list; effects added here do not act in this pass. Each hook receives the previous one's
      // result, so list order matters.
      for (size_t i = 0, n = caster.effects.size(); i < n; ++i) {
        if (!hasDealHook(*caster.effects[i])) continue;
        d = caster.effects[i]->onDealDamage(caster, d, target);
      }
      // Base attack 10 is neutral: 36 damage with attack 25 becomes 90.
      int64_t F = checkedMul(d, casterAtk) / 10;
      if (a.hasTag(AbilityTag::aether) && d > 0) {
        // Aether abilities give up a tenth and gain the pool share: 100 becomes 90, and a share of
        // 0.3 of a pool of 60 adds 18. Abilities based on the pool skip that addition, as the pool
        // is already their base.
        F = roundHalfAway(static_cast<double>(F) * 0.9);
        if (a.poolDamagePercent == 0) F = checkedAdd(F, roundHalfAway(P * maxPool(caster)));
      }
      int64_t critBonus = 0, accuracy = 0, evasionSum = 0;
      if (mayHave(caster, EffectKind::Accuracy))
        for (const auto& e : battleKinds(caster)) {
          if (e->is<AccuracyEffect>()) {
            critBonus = checkedAdd(critBonus, e->as<AccuracyEffect>().critChanceBonus);
            accuracy = checkedAdd(accuracy, e->as<AccuracyEffect>().accuracyBonus);
          }
        }
      if (a.damageType != DamageType::magic && mayHave(target, EffectKind::Evasion))
        for (const auto& e : battleKinds(target))
          if (e->is<EvasionEffect>())
            evasionSum = checkedAdd(evasionSum, e->as<EvasionEffect>().chanceBonus);
      int64_t t = 0;
      // The chance in percent. Only a faster target gains from speed: evasion 10, speed 14 against
      // 9 and accuracy 5 give 10 + 10 - 5 = 15. Magic and deploy start from 0.
      if (a.damageType != DamageType::magic && a.type != ActionType::deploy)
        t = evasionSum + 2 * std::max<int64_t>(0, effectiveSpeed(target) - effectiveSpeed(caster)) -
            accuracy;
      // Read after the deal hooks, which run between the context's reset and this point.
      t -= DamageContext::evasionBypass;
      // However evasive the target is, at most 40 of 100 draws dodge.
      t = std::clamp<int64_t>(t, 0, 40);

      // Drawn even when the chance is 0, so magic and physical attacks advance the random sequence
      // alike. A chance of 15 dodges on draws 0 to 14.
      const int64_t x = rng_->nextInt(100);
      if (x < t) {
        // 10D-dodge.
        message = text(target.name, " Dodged!");
        // Adds up what reflects and counters do to the caster; on a dodge the entry's damage field
        // carries this sum.
        int64_t returned = 0;
        forEach<DodgeReflectEffect>(target, [&](DodgeReflectEffect& r) {
          loseHealth(caster, r.reflectAmount);
          message = text(target.name, " Dodged and reflected ", r.reflectAmount, " damage!");
          returned = checkedAdd(returned, r.reflectAmount);
        });
        forEach<DodgeCounterPassive>(target, [&](DodgeCounterPassive& p) {
          // Each counter passive makes its own draw, and its damage scales with the dodging
          // fighter's attack.
          const int64_t y = rng_->nextInt(100);
          if (y < at(p, p.chancePerRank)) {
            const int64_t c = scaleHpByAttack(at(p, p.damagePerRank), target.baseStats.attack);
            loseHealth(caster, c);
            returned = checkedAdd(returned, c);
          }
        });
        if (returned >= 1)
          message = text(target.name, " Dodged and counter-attacked for ", returned, " damage!");
        else
          returned = 0;
        // The dodge branch ends the hit here, so it clears the context itself.
        DamageContext::reset();
        isDodge = true;
        damage = returned;
        absorbed = 0;
      } else {
        // 10D-hit.
        const int64_t y = rng_->nextInt(100);
        // Speed doubles as crit chance: speed 12 with a bonus of 8 crits on draws 0 to 19. A bonus
        // of 100 or more crits regardless, but the draw above is still taken, which keeps the
        // sequence the same.
        crit = y < effectiveSpeed(caster) + critBonus || critBonus > 99;
        if (crit) {
          // The base crit comes first and each matching passive multiplies its result: 100 becomes
          // 150, then 180 with a bonus of 0.2.
          F = truncToInt(static_cast<double>(F) * 1.5);
          forEach<CritModifierPassive>(caster, [&](CritModifierPassive& p) {
            if (!p.actionMatchesTag()) return;
            F = truncToInt(static_cast<double>(F) * (1.0 + at(p, p.critDamageBonusPerRank)));
            const int64_t v = at(p, p.defDebuffPerRank);
            // A threshold rank of 0 switches this part off. The debuffs join the target before its
            // receive hooks run, so they are already in the list that pass walks.
            if (p.debuffThresholdRank > 0 && p.rank >= p.debuffThresholdRank && v > 0)
              attach(target, statMod("crit_def_debuff", "Armor Break", "DEF reduced by crit", 1, 0,
                                     -v, 0, true, EffectTarget::enemy));
            if (p.stunThresholdRank > 0 && p.rank >= p.stunThresholdRank)
              attach(target, stun("crit_stun", "Crit Stun", "Stunned by critical hit"));
            const int64_t ev2 = at(p, p.evasionBonusPerRank);
            if (ev2 > 0)
              attach(caster,
                     evasion("crit_evasion", "After-Image", "Evasion boost after crit", 1, ev2));
          });
        }
        // Set ahead of the receive hooks and cleared by the reset at the end of the hit.
        DamageContext::current = a.damageType;
        // Remembers the shields that stood before the hit, to find out afterwards which ones
        // broke. The pointers stay valid when an attach moves the list, since the effects
        // themselves do not move.
        std::vector<ShieldEffect*> shields;
        if (mayHave(target, EffectKind::Shield))
          for (const auto& e : battleKinds(target))
            if (e->is<ShieldEffect>() && !e->isExpired()) shields.push_back(&e->as<ShieldEffect>());
        // The receive hooks get the caster as well; a lower health after them is how reflected
        // damage is noticed below.
        const int64_t hpBefore = caster.currentHealth;
        int64_t g = F;
        // The same index walk as for the deal hooks, with each effect working on what the one
        // before let through.
        for (size_t i = 0, n = target.effects.size(); i < n; ++i) {
          if (!hasReceiveHook(*target.effects[i])) continue;
          g = target.effects[i]->onReceiveDamage(target, g, caster);
        }
        // Once a shield was up, the whole drop is credited to shields, whichever effect caused it:
        // 90 in and 50 out logs 40 absorbed.
        absorbed = (!shields.empty() && g < F) ? F - g : 0;
        if (caster.currentHealth < hpBefore) {
          forEach<ReflectDebuffPassive>(target, [&](ReflectDebuffPassive& p) {
            attach(caster,
                   statMod("reflect_atk_debuff", "Reflect Weaken",
                           "ATK reduced by reflected damage", at(p, p.debuffDurationPerRank),
                           -at(p, p.atkDebuffPerRank), 0, 0, true, EffectTarget::enemy));
          });
        }
        for (ShieldEffect* shield : shields) {
          // Standing before the hit and expired now means this hit broke it. Each broken shield
          // sets off every shield passive of the target.
          if (!shield->isExpired()) continue;
          forEach<ShieldModifierPassive>(target, [&](ShieldModifierPassive& p) {
            const int64_t v = at(p, p.breakDamagePerRank);
            if (v > 0) loseHealth(caster, scaleHpByAttack(v, target.baseStats.attack));
            if (p.stunThresholdRank > 0 && p.rank >= p.stunThresholdRank)
              attach(caster,
                     stun("shield_break_stun", "Shield Break Stun", "Stunned by shield explosion"));
          });
        }
        // Base defense, first lowered by the ignored fraction: 40 with 0.25 ignored is 30.
        // Projectiles are then reduced by a quarter of it and other types by half, here 7 or 15.
        int64_t def = target.baseStats.defense;
        if (DamageContext::defenseIgnore > 0)
          def = std::max<int64_t>(
              0, truncToInt(static_cast<double>(def) * (1.0 - DamageContext::defenseIgnore)));
        const int64_t reduction = a.damageType == DamageType::projectile ? def / 4 : def / 2;
        // A hit that lands costs at least 1 health, even when shields or defense took all of it.
        g = std::max<int64_t>(checkedAdd(g, -reduction), 1);
        loseHealth(target, g);
        damage = g;

        // Zone abilities also wear down the target's deployed attackers, each by the full final
        // damage.
        if (a.type == ActionType::zone) {
          forEach<AutoAttackEffect>(target, [&](AutoAttackEffect& S) {
            // Skipping those already at 0 keeps a destruction from being logged a second time.
            if (S.duration() == 0 || S.hp <= 0) return;
            S.hp = std::max<int64_t>(0, S.hp - g);
            if (S.hp == 0) {
              // This entry precedes the ability's own, which is added at the very end.
              BattleLog& entry = logs.emplace_back();
              entry.fighterId = casterSide.id;
              entry.actionName = use.name;
              entry.turn = turn;
              entry.message =
                  text(target.name, "'s ", S.attackName, " was destroyed by ", a.name, "!");
              entry.actionType = ActionType::zone;
              entry.attackerRemainingEnergy = caster.currentEnergy;
              entry.defenderRemainingEnergy = target.currentEnergy;
            }
          });
        }

        // Lifesteal.
        double L = a.lifesteal;
        // Bonuses of all matching passives add up, while the overheal rule comes from the last one
        // that matched.
        LifestealModifierPassive* M = nullptr;
        forEach<LifestealModifierPassive>(caster, [&](LifestealModifierPassive& p) {
          if (!p.actionMatchesTag()) return;
          L += at(p, p.lifestealBonusPerRank);
          M = &p;
        });
        // Placed after the bonuses, so a healing block cancels the passives' share as well.
        if (healingBlocked(caster)) L = 0;
        if (L > 0) {
          // Based on the damage after defense: 45 at 0.2 heals 9.
          const int64_t heal = truncToInt(static_cast<double>(g) * L);
          // Added without the cap first, to see the overflow: 95 + 9 of 100 leaves 4 over, which
          // an unlocked passive can turn into a shield.
          caster.currentHealth = checkedAdd(caster.currentHealth, heal);
          // Logs the full amount, overflow included.
          lifestealHeal = heal;
          const int64_t maxHp = sideOf(caster).maxHealth;
          if (caster.currentHealth > maxHp) {
            const int64_t over = caster.currentHealth - maxHp;
            caster.currentHealth = maxHp;
            if (M && M->overhealUnlocked() && over > 0) {
              const int64_t s = truncToInt(static_cast<double>(over) * M->overhealToShield());
              if (s > 0)
                attach(caster,
                       std::make_shared<ShieldEffect>(ShieldEffect::Params{
                           .id = "overheal_shield",
                           .name = SharedText::literal("Overflow Shield"),
                           .description = SharedText::literal("Shield from overflowing life"),
                           .duration = 2,
                           .shieldHealth = s}));
            }
          }
        }

        message =
            text(caster.name, crit ? " CRIT with " : " hit with ", a.name, " for ", g, " dmg.");
        // A target killed by the hit receives no effects.
        if (target.currentHealth > 0) applyTargetEffects(caster, target, a, use, P, names);
        if (a.energyDrain > 0) {
          EnergyEvent drained;
          AetherPayload::drain(target, caster, a.energyDrain, a.stealsEnergy, drained);
          drainedEnergy = drained.energyDrained;
          stolenEnergy = drained.energyStolen;
          drainedFromId = std::move(drained.energyDrainedFromId);
        }
        // Keeps what the cap really let in, for the entry's energy gain.
        if (a.energyOnHit >= 1) onHitGain = gainEnergy(caster, a.energyOnHit);

        // Retaliation of damage-over-time immunities.
        forEach<DotImmunityEffect>(target, [&](DotImmunityEffect& immunity) {
          if (immunity.duration() == 0 || !immunity.retaliation) return;
          StatusEffectPtr z = immunity.retaliation->clone();
          scaleFreshEffectHpForCaster(*z, target);
          // An active effect with the same id is prolonged instead of doubled: with 1 turn left
          // against a fresh 3 it gets 3, while a longer one keeps its turns.
          for (const auto& e : battleKinds(caster)) {
            if (e->is<DoTEffect>() && e->id == z->id && e->duration() != 0) {
              e->setDuration(std::max(e->duration(), z->duration()));
              return;
            }
          }
          attach(caster, std::move(z));
        });

        // Second hits.
        forEach<DoubleHitPassive>(caster, [&](DoubleHitPassive& p) {
          if (!p.actionMatchesTag()) return;
          // The extra hit has no dodge roll, but it draws its own crit and passes the target's
          // receive hooks again.
          const int64_t roll = rng_->nextInt(100);
          if (roll >= at(p, p.chancePerRank)) return;
          // A share of the first hit's final damage: 40 percent of 45 is 18.
          int64_t s = checkedMul(g, at(p, p.secondHitPercentPerRank)) / 100;
          // Leaving here also skips the crit draw, so a dead target changes how many draws the use
          // consumes.
          if (s <= 0 || target.currentHealth <= 0) return;
          int64_t critBonus2 = 0;
          for (const auto& e : battleKinds(caster))
            if (e->is<AccuracyEffect>())
              critBonus2 = checkedAdd(critBonus2, e->as<AccuracyEffect>().critChanceBonus);
          const int64_t y2 = rng_->nextInt(100);
          if (y2 < effectiveSpeed(caster) + critBonus2 || critBonus2 > 99) {
            s = truncToInt(static_cast<double>(s) * 1.5);
            forEach<CritModifierPassive>(caster, [&](CritModifierPassive& cm) {
              if (!cm.actionMatchesTag()) return;
              s = truncToInt(static_cast<double>(s) * (1.0 + at(cm, cm.critDamageBonusPerRank)));
              const int64_t v = at(cm, cm.defDebuffPerRank);
              // The debuff from this crit lasts 2 turns, against 1 for the first hit, and has its
              // own id.
              if (cm.debuffThresholdRank > 0 && cm.rank >= cm.debuffThresholdRank && v > 0)
                attach(target, statMod("crit_def_debuff_2nd", "Armor Break", "DEF reduced by crit",
                                       2, 0, -v, 0, true, EffectTarget::enemy));
              const int64_t ev2 = at(cm, cm.evasionBonusPerRank);
              if (ev2 > 0)
                attach(caster, evasion("crit_evasion_2nd", "After-Image",
                                       "Evasion boost after crit", 1, ev2));
            });
          }
          // The size is taken afresh, so effects attached during the first hit or by this crit
          // take part.
          for (size_t i = 0, n = target.effects.size(); i < n; ++i) {
            if (!hasReceiveHook(*target.effects[i])) continue;
            s = target.effects[i]->onReceiveDamage(target, s, caster);
          }
          // Uses the reduction worked out for the first hit, again with a minimum of 1: 18 less 15
          // leaves 3.
          s = std::max<int64_t>(checkedAdd(s, -reduction), 1);
          loseHealth(target, s);
          double L2 = a.lifesteal;
          forEach<LifestealModifierPassive>(caster, [&](LifestealModifierPassive& lm) {
            if (lm.actionMatchesTag()) L2 += at(lm, lm.lifestealBonusPerRank);
          });
          if (L2 > 0) {
            const int64_t h2 = truncToInt(static_cast<double>(s) * L2);
            healCapped(caster, h2);
            // The entry reports the life stolen by both hits as one number.
            lifestealHeal = checkedAdd(lifestealHeal, h2);
          }
        });

        // Chain damage.
        forEach<ChainDamagePassive>(caster, [&](ChainDamagePassive& p) {
          if (!p.actionMatchesTag()) return;
          // A percentage of the final damage that goes straight to health, past receive hooks and
          // defense: 20 percent of 45 is 9.
          const int64_t c = checkedMul(g, at(p, p.chainPercentPerRank)) / 100;
          if (c > 0) loseHealth(target, c);
          const int64_t chance = at(p, p.stunChancePerRank);
          // The draw happens only where a stun chance exists, so other ranks do not shift the
          // sequence.
          if (chance > 0 && rng_->nextInt(100) < chance)
            attach(target, stun("chain_stun", "Chain Stun", "Stunned by chain lightning"));
        });

        // Procs.
        forEach<PostDamageProcPassive>(caster, [&](PostDamageProcPassive& p) {
          if (!p.actionMatchesTag()) return;
          // One draw decides each matching passive; its kind then picks what happens. The heal
          // takes its value as a percentage of the hit, the debuffs as a flat amount.
          if (rng_->nextInt(100) >= at(p, p.chancePerRank)) return;
          const int64_t value = at(p, p.valuePerRank);
          const int64_t duration = at(p, p.durationPerRank);
          switch (p.procType) {
            case PostDamageProcType::selfHealPercent:
              healCapped(caster, checkedMul(g, value) / 100);
              break;
            case PostDamageProcType::atkDebuff:
              attach(target, statMod("proc_atk_debuff", "Weakened", "ATK reduced by proc", duration,
                                     -value, 0, 0, true, EffectTarget::enemy));
              break;
            case PostDamageProcType::randomStatDebuff: {
              // A second draw picks the stat, and the three conditions below make just that one
              // modifier negative. The order of both name tables must match them: attack, defense,
              // speed.
              const int64_t k = rng_->nextInt(3);
              static constexpr const char* kStats[] = {"attack", "defense", "speed"};
              static constexpr const char* kNames[] = {"Attack Debuff", "Defense Debuff",
                                                       "Speed Debuff"};
              attach(target,
                     statMod(std::string("proc_") + kStats[k] + "_debuff", kNames[k],
                             "Stat reduced by proc", duration, k == 0 ? -value : 0,
                             k == 1 ? -value : 0, k == 2 ? -value : 0, true, EffectTarget::enemy));
              break;
            }
          }
        });

        // Stun extension.
        forEach<StunExtensionPassive>(caster, [&](StunExtensionPassive& p) {
          if (!p.actionMatchesTag()) return;
          if (rng_->nextInt(100) >= at(p, p.chancePerRank)) return;
          // Runs after the crit, chain and shield steps, so a stun attached earlier in this use is
          // prolonged too.
          for (const auto& e : battleKinds(target))
            if (e->is<StunEffect>() && e->duration() != 0)
              e->setDuration(checkedAdd(e->duration(), 1));
        });

        // Not earlier, because the passives above still run as part of this hit and test whether
        // the action matches.
        DamageContext::reset();
        isDodge = false;
      }

      // After a dodge or a hit: recoil, then energy refunds.
      if (a.recoil > 0) loseHealth(caster, scaleHpByAttack(a.recoil, casterAtk));
      // Refunds also come after a dodge. They go through the same cap as the cost step, and the
      // entry shows them only in the remaining energy, not in its gain.
      forEach<EnergyRefundPassive>(caster, [&](EnergyRefundPassive& p) {
        if (!a.hasTag(p.targetTag)) return;
        if (rng_->nextInt(100) < at(p, p.chancePerRank))
          caster.currentEnergy =
              energyCap(checkedAdd(caster.currentEnergy, at(p, p.refundPerRank)));
      });
    }
  }

  // 11. The entry.
  BattleLog& entry = logs.emplace_back();
  // Each use that completes logs this one entry, paid for or not, with energy and effects as they
  // stand after all steps.
  entry.fighterId = casterSide.id;
  entry.actionName = use.name;
  entry.actionType = a.type;
  entry.damageDealt = damage;
  entry.turn = turn;
  entry.message =
      absorbed > 0 ? text(message, " [shield absorbed ", absorbed, "]") : std::move(message);
  entry.success = success;
  entry.isDodge = isDodge;
  entry.isCrit = crit;
  // Combines the ability's stated gain, before any cap, with the on-hit gain that really arrived.
  // A failed use reports 0.
  entry.energyGain = success ? checkedAdd(onHitGain, a.energyGain) : 0;
  if (!isDodge)
    entry.appliedEffects = a.effectChance >= 100 ? use.targetNames : TextList(std::move(names));
  entry.attackerStatusEffectIds = idsOf(caster);
  entry.defenderStatusEffectIds = idsOf(target);
  entry.attackerRemainingEnergy = caster.currentEnergy;
  entry.defenderRemainingEnergy = target.currentEnergy;
  entry.actionIndex = loopIndex;
  if (markers.comboId) entry.comboId = *markers.comboId;
  entry.comboStep = markers.comboStep;
  entry.comboSize = markers.comboSize;
  entry.energyDrained = drainedEnergy;
  entry.energyStolen = stolenEnergy;
  if (drainedFromId) entry.energyDrainedFromId = std::move(drainedFromId);
  // Empty until the fighter's maximum has grown, so entries carry a maximum only when it differs
  // from the starting one.
  entry.attackerMaxEnergy = grownMax(caster);
  entry.defenderMaxEnergy = grownMax(target);
  entry.lifestealHeal = lifestealHeal;
}

// ---- target effects ----

void BattleSimulator::applyTargetEffects(Fighter& caster, Fighter& target, const BattleAction& a,
                                         const ActionEngineData& use, double P,
                                         std::vector<std::string>& names) {
  // Both immunities are read once, before anything is attached, so an immunity this ability itself
  // applies does not stop the rest of its effects.
  const bool debuffImmune =
      mayHave(target, EffectKind::DebuffImmunity) && hasKind<DebuffImmunityEffect>(target);
  const bool dotImmune = mayHave(target, EffectKind::DotImmunity) &&
                         std::ranges::any_of(battleKinds(target), [](const auto& e) {
                           return e->template is<DotImmunityEffect>() && e->duration() != 0;
                         });

  std::vector<const StatusEffect*>& candidates = candidates_;
  candidates.clear();
  for (const EffectTemplate& t : a.targetEffects) {
    // Each hit gets its own roll per effect: 2 effects with 3 hits give up to 6 candidates. A
    // chance of 100 or more draws nothing. All rolls finish before the first effect is applied.
    for (int64_t h = 0; h < a.hits; ++h) {
      if (a.effectChance >= 100 || rng_->nextInt(100) < a.effectChance)
        candidates.push_back(t.get());
    }
  }

  bool appliedDebuff = false;
  for (const StatusEffect* c : candidates) {
    // Compares the template, so blocked effects are neither cloned nor named, and they do not
    // count as an applied debuff.
    if ((debuffImmune && c->isDebuff()) || (dotImmune && c->is<DoTEffect>())) continue;
    // At a 100 % chance the entry lists every target effect instead
    // (ActionEngineData::targetNames).
    if (a.effectChance < 100) names.push_back(c->name.str());
    StatusEffectPtr e = c->clone();
    scaleFreshEffectHpForCaster(*e, caster);
    if (e->is<DoTEffect>() || e->is<ZoneEffect>()) {
      const SourceTags& abilityTags = use.tags;
      if (e->is<DoTEffect>()) {
        auto& dot = e->as<DoTEffect>();
        // The ability's tags replace the template's. The poison boost and the burn count in
        // executeAction look at these tags later.
        dot.sourceTags = abilityTags;
        dot.stackMultiplier = 1;
        dot.tickCount = 0;
      } else {
        auto& zone = e->as<ZoneEffect>();
        zone.sourceTags = abilityTags;
        zone.aetherPoolPercent = 0.0;
        zone.tickCount = 0;
      }
      e->skipFirstTick = false;
    }
    // A delayed trigger gets the whole share, a zone an equal part per turn: 0.3 over 3 turns is
    // 0.1. This precedes the extension below, so added turns bring the same share each instead of
    // thinning it out.
    if (P > 0) {
      if (e->is<DelayedTriggerEffect>())
        e->as<DelayedTriggerEffect>().aetherPoolPercent = P;
      else if (e->is<ZoneEffect>() && e->duration() > 0)
        e->as<ZoneEffect>().aetherPoolPercent = P / static_cast<double>(e->duration());
    }
    forEach<DurationExtensionPassive>(caster, [&](DurationExtensionPassive& p) {
      bool qualifies;
      // A list of required tags must match completely and then replaces the single target tag.
      // Effects with a duration of 0 or less are not extended.
      if (!p.requiredTags.empty())
        qualifies = std::all_of(p.requiredTags.begin(), p.requiredTags.end(),
                                [&](AbilityTag tag) { return a.hasTag(tag); });
      else
        qualifies = a.hasTag(p.targetTag);
      if (qualifies && e->duration() > 0)
        e->setDuration(checkedAdd(e->duration(), at(p, p.bonusTurnsPerRank)));
    });
    if (e->is<ShieldEffect>()) {
      auto& shield = e->as<ShieldEffect>();
      forEach<ShieldModifierPassive>(caster, [&](ShieldModifierPassive& m) {
        shield.shieldHealth = truncToInt(static_cast<double>(shield.shieldHealth) *
                                         (1.0 + at(m, m.shieldHpBonusPerRank)));
      });
    }
    const EffectKind kind = e->kind();
    // The five listed kinds get false and all others true, so a new kind gets true unless it is
    // added here.
    e->skipFirstTick =
        !(kind == EffectKind::DoT || kind == EffectKind::Zone || kind == EffectKind::HealOverTime ||
          kind == EffectKind::DelayedTrigger || kind == EffectKind::AutoAttack);
    // A growing effect is not stacked: the first active one with the same id keeps its own state
    // and takes the longer duration.
    if (e->is<DoTEffect>() && e->as<DoTEffect>().growthPerTurn > 0) {
      bool refreshed = false;
      for (const auto& existing : battleKinds(target)) {
        if (existing->is<DoTEffect>() && existing->id == e->id && existing->duration() != 0) {
          existing->setDuration(std::max(existing->duration(), e->duration()));
          refreshed = true;
          break;
        }
      }
      // A refresh still counts as applying a debuff, but nothing joins the list.
      if (refreshed) {
        appliedDebuff = true;
        continue;
      }
    }
    // The move below empties e, and the echo step still needs the effect.
    StatusEffectPtr added = e;
    attach(target, std::move(e));
    if (c->isDebuff()) appliedDebuff = true;

    if (added->is<DelayedTriggerEffect>()) {
      const auto& trigger = added->as<DelayedTriggerEffect>();
      forEach<GenericItemPassive>(caster, [&](GenericItemPassive& q) {
        if (q.behaviour() != GenericItemPassive::Behaviour::chronoshard) return;
        const double v = q.p2();
        // Without a positive chance there is no draw.
        if (!(v > 0)) return;
        if (rng_->nextInt(100) >= truncToInt(v)) return;
        // With a ranked value of 50, a trigger of 80 damage echoes for 40, and at least for 1. The
        // copy is attached directly, so echoes are made from the original and not from one
        // another.
        const int64_t D =
            truncToInt((at(q, q.param3) * static_cast<double>(trigger.damage)) / 100.0);
        attach(target, std::make_shared<DelayedTriggerEffect>(DelayedTriggerEffect::Params{
                           .id = trigger.id + "_dup",
                           .name = concat(trigger.name, " (Echo)"),
                           .description = SharedText::literal("Duplicated by Chronoshard"),
                           .duration = trigger.duration(),
                           .damage = std::max<int64_t>(D, 1),
                           .target = EffectTarget::enemy}));
      });
    }
  }

  // Fires once per use, however many debuffs landed.
  if (appliedDebuff) {
    forEach<DebuffTriggerPassive>(caster, [&](DebuffTriggerPassive& p) {
      attach(caster,
             statMod("debuff_trigger_buff", "Clockwork Precision", "ATK/SPD boost from debuff",
                     at(p, p.boostDurationPerRank), at(p, p.atkBoostPerRank), 0,
                     at(p, p.spdBoostPerRank), false, EffectTarget::self));
    });
  }
}

}  // namespace grivvet
