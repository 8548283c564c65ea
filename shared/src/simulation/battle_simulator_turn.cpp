// BattleSimulator's turn: the turn-start hooks, the loop's ability (or the stun or cooldown that
// takes its place), the turn-end hooks and the summons' respawns.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "simulation/action_engine_data.h"
#include "simulation/arith.h"
#include "simulation/battle_simulator.h"
#include "simulation/battle_simulator_internal.h"
#include "simulation/combined_battle_action.h"

namespace grivvet {

using battle_detail::at;
using battle_detail::evasion;
using battle_detail::hasTurnEnd;
using battle_detail::hasTurnStart;
using battle_detail::statMod;

namespace {

// Duration 0 marks an effect that has ended but may still sit in the list until shedExpired runs,
// so it is not counted. A negative duration does count as live.
int64_t countLiveDots(const Fighter& f) {
  return std::count_if(f.effects.begin(), f.effects.end(), [](const auto& e) {
    return e->template is<DoTEffect>() && e->duration() != 0;
  });
}

// The effects of a fighter whose hook of one pass can act, as the list is when the pass begins.
// Skipping the others is exact: their hook changes nothing, so the checks after it would see no
// damage, no energy and no message, and both fighters still standing. Plain pointers: an effect
// that leaves the list during the pass stays alive in the battle's id arena (shedExpired).
void snapshotWith(std::vector<StatusEffect*>& out, const EffectList& effects,
                  bool (*hasHook)(const StatusEffect&)) {
  // clear() keeps the capacity, so a buffer reused from turn to turn seldom has to allocate.
  out.clear();
  for (const StatusEffectPtr& e : effects)
    if (hasHook(*e)) out.push_back(e.get());
}

// The energy a hook moved, as its entry reports it.
void noteEnergyEvent(BattleLog& entry, const EnergyEvent& ev) {
  entry.energyDrained = ev.energyDrained;
  entry.energyStolen = ev.energyStolen;
  entry.energyDrainedFromId = ev.energyDrainedFromId;
  entry.maxEnergyGrowth = ev.maxEnergyGrowth;
  entry.maxEnergyGrowthForId = ev.maxEnergyGrowthForId;
}

// Whether the entry is the side's own. A side's entries carry its id text itself, so the same
// address settles most comparisons without reading the characters.
bool loggedBy(const BattleLog& entry, const SharedText& id) {
  // Equal address and size prove equal text. When they differ, the characters are still compared,
  // so an id held in another buffer also matches.
  return (entry.fighterId.data() == id.data() && entry.fighterId.size() == id.size()) ||
         entry.fighterId == id;
}

// Evasion bonus by passive rank, read at rank - 1 for ranks 1 to 10. The values are negative, so
// the effect built from them lowers the evasion of the fighter carrying it.
constexpr int64_t kZoneBlindTable[] = {-10, -12, -14, -16, -20, -22, -24, -28, -32, -35};

}  // namespace

// Runs one side's whole turn: cooldowns tick down, turn-start hooks run, energy regenerates, one
// loop position is spent, turn-end hooks run, and fallen summons may respawn. The order matters,
// because each stage reads what the one before left in the effect lists, health and logs. After
// each stage that can kill, anyDead decides whether the turn stops there.
void BattleSimulator::executeTurn(Side& actorSide, Side& opponentSide, std::vector<BattleLog>& logs,
                                  int64_t turn) {
  Fighter& actor = actorSide.fighter;
  Fighter& opponent = opponentSide.fighter;
  if (actor.currentHealth <= 0) return;

  // Read into a register first: written as max(0, left - 1), GCC decremented in memory and read
  // the value back, a store-to-load wait per ability.
  for (int64_t& left : actorSide.cooldowns) {
    // Every cooldown ticks here, before the stun and cooldown checks, so a turn that is then lost
    // still counts towards it.
    const int64_t turns = left;
    left = turns > 0 ? turns - 1 : 0;
  }

  // Turn-start hooks over the list as it was when the pass began.
  std::vector<StatusEffect*>& snapshot = startSnapshot_;
  // Effects that a hook or passive attaches during the pass are not in the snapshot, so their own
  // turn-start hook waits for a later turn.
  snapshotWith(snapshot, actor.effects, hasTurnStart);
  for (StatusEffect* effectPtr : snapshot) {
    StatusEffect& E = *effectPtr;
    const int64_t h0 = actor.currentHealth;
    // Cleared first so that an event left over from an earlier call is not credited to this hook.
    E.pendingEnergyEvent.reset();
    std::optional<SharedText> msg = E.onTurnStart(actor, opponent);
    // Positive when the actor lost health, negative when it was healed: going from 100 to 88 gives
    // 12. The branches below use the sign to tell a damaging tick from a healing one.
    const int64_t d = h0 - actor.currentHealth;
    std::optional<EnergyEvent> ev = std::move(E.pendingEnergyEvent);
    // Moving from an optional leaves it engaged, so it takes this reset to empty the effect's
    // field.
    E.pendingEnergyEvent.reset();

    int64_t u = 0;
    if (E.is<DoTEffect>() && E.as<DoTEffect>().tickHealPercent > 0 && d > 0 &&
        opponent.currentHealth > 0 && !healingBlocked(opponent)) {
      // The DoT's tick feeds the opponent a fraction of the health lost: 15 lost at 0.5 gives 7
      // after truncation. The amount is kept in u for the entry's tickHeal.
      u = truncToInt(static_cast<double>(d) * E.as<DoTEffect>().tickHealPercent);
      if (u > 0) healCapped(opponent, u);
    }

    // Only a heal that really raised health counts, and only while the effect still has duration
    // left after its hook.
    if (E.is<HealOverTimeEffect>() && E.duration() != 0 && d < 0) {
      forEach<HealModifierPassive>(actor, [&](HealModifierPassive& P) {
        const int64_t c = at(P, P.cleanseChancePerRank);
        // A rank with no cleanse chance draws no random number. Adding or dropping a draw here
        // would shift every later roll taken from the same generator.
        if (c > 0) {
          const int64_t r = rng_->nextInt(100);
          if (r < c) {
            std::vector<StatusEffect*> candidates;
            for (const auto& e : battleKinds(actor))
              if (e->isDebuff() && !isItemPassiveKind(e->kind())) candidates.push_back(e.get());
            if (!candidates.empty()) {
              const int64_t k = rng_->nextInt(static_cast<int64_t>(candidates.size()));
              // The debuff is ended by its duration instead of being erased, which leaves the list
              // and the raw pointers of the running pass intact. Item passives were kept out of
              // the candidates, so a cleanse cannot end one.
              candidates[static_cast<size_t>(k)]->setDuration(0);
            }
          }
        }
        if (at(P, P.thornMaxChargesPerRank) > 0 && P.thornCharges < P.thornMaxCharges())
          P.thornCharges += 1;
      });
    }

    // The opponent's sporeweave passives react to a DoT that hurt the actor. Walking the
    // opponent's list by index is fine here because new spores are attached to the actor.
    if (E.is<DoTEffect>() && d > 0) {
      for (size_t i = 0, n = opponent.effects.size(); i < n; ++i) {
        StatusEffect& pe = *opponent.effects[i];
        if (!pe.is<GenericItemPassive>()) continue;
        auto& P = pe.as<GenericItemPassive>();
        if (P.behaviour() != GenericItemPassive::Behaviour::sporeweave) continue;
        // Checked again before each roll, since a spore from the previous passive raises the
        // count. At eight live DoTs the loop ends without drawing a random number.
        if (countLiveDots(actor) >= 8) break;
        const int64_t r = rng_->nextInt(100);
        if (r < truncToInt(at(P, P.param1))) {
          const int64_t q = std::clamp<int64_t>(truncToInt(at(P, P.param3)), 1, 999);
          // Damage is q tenths of the opponent's base attack, at least 1: q 3 with attack 25 gives
          // 75 / 10 = 7, while q 3 with attack 2 gives 0 and is raised to 1.
          int64_t w = checkedMul(q, opponent.baseStats.attack) / 10;
          if (w < 1) w = 1;
          // The id grows from the DoT that ticked, so a spore spawned by a spore ends in
          // "_spore_spore". The poison tag makes spores count for passives that need a tagged DoT.
          attach(actor, std::make_shared<DoTEffect>(DoTEffect::Params{
                            .id = E.id + "_spore",
                            .name = SharedText::literal("Mini-Spore"),
                            .description = SharedText::literal("Spawned by Sporeweave"),
                            .duration = truncToInt(at(P, P.param2)),
                            .damagePerTurn = w,
                            .sourceTags = makeSourceTags({AbilityTag::poison}),
                            .target = EffectTarget::enemy}));
        }
      }
    }

    if (d > 0) {
      // The opponent's passives add to the tick the actor just took. d stays the tick's own loss,
      // so one passive's extra damage does not feed the d another computes from.
      forEach<TickModifierPassive>(opponent, [&](TickModifierPassive& P) {
        const double v = at(P, P.valuePerRank);
        if (E.is<DoTEffect>()) {
          const auto& dot = E.as<DoTEffect>();
          if (P.modType == TickModType::leechDefShred) {
            if (containsTag(dot.sourceTags, AbilityTag::leech))
              attach(actor, statMod("bleed_def_shred", "Sapped", "DEF sapped by the leech", 1, 0,
                                    -truncToInt(v), 0, true, EffectTarget::enemy));
          } else if (P.modType == TickModType::leechExecute) {
            if (containsTag(dot.sourceTags, AbilityTag::leech)) {
              const double h = static_cast<double>(actor.currentHealth);
              const double H = static_cast<double>(sideOf(actor).maxHealth);
              // The extra loss grows with the share of health missing after the tick: at 25 of 100
              // health, with d 20 and v 0.5, it is 0.75 * 20 * 0.5 = 7.5, cut to 7.
              const int64_t n = truncToInt((1.0 - h / H) * static_cast<double>(d) * v);
              if (n > 0) loseHealth(actor, n);
            }
          } else if (P.modType == TickModType::dotSynergy) {
            if (!dot.sourceTags->empty()) {
              // The ticking DoT counts itself if it still has duration, and each further live DoT
              // adds w once. With n 2, attack 30 and three live DoTs, w is 6 and the loss is 6 * 2
              // = 12.
              const int64_t k = countLiveDots(actor);
              if (k >= 2) {
                const int64_t n = truncToInt(v);
                int64_t w = n == 0 ? 0 : checkedMul(n, opponent.baseStats.attack) / 10;
                if (n > 0 && w < 1) w = 1;
                loseHealth(actor, checkedMul(w, k - 1));
              }
            }
          }
        } else if (E.is<ZoneEffect>()) {
          const auto& zone = E.as<ZoneEffect>();
          if (P.modType == TickModType::zoneBookend) {
            // Both are read after the hook ran, so the first tick shows a count of 1 and the last
            // a duration of 0. A zone with a single tick is both and pays double: v 0.5 and d 15
            // give q 7, a loss of 14.
            const bool first = zone.tickCount == 1;
            const bool last = zone.duration() == 0;
            if (first || last) {
              const int64_t m = first && last ? 2 : 1;
              const int64_t q = truncToInt(v * static_cast<double>(d));
              loseHealth(actor, checkedMul(m, q));
            }
          } else if (P.modType == TickModType::zoneBlind) {
            const int64_t r = rng_->nextInt(100);
            if (r < truncToInt(v)) {
              // The clamp keeps ranks outside 1 to 10 inside the table. Rank 8 reads index 7,
              // which is -28, and is also the first rank whose blind lasts 2 turns.
              const int64_t index = std::clamp<int64_t>(P.rank - 1, 0, 9);
              attach(actor, evasion("zone_blind", "Blinded", "Blinded by zone effect",
                                    P.rank >= 8 ? 2 : 1, kZoneBlindTable[index]));
            }
          }
        }
      });
    }

    if (E.is<ZoneEffect>() && d > 0) {
      // A zone tick also hits the actor's summons, each for the full d instead of a share. The
      // copied list holds its own references, so the summons stay alive for the whole loop.
      const EffectList summons = actor.effects;
      for (const StatusEffectPtr& s : summons) {
        if (!s->is<AutoAttackEffect>()) continue;
        auto& S = s->as<AutoAttackEffect>();
        // Summons already at 0 hp are passed over, so a destruction is logged once, by the zone
        // that caused it.
        if (S.duration() == 0 || S.hp <= 0) continue;
        S.hp = std::max<int64_t>(0, S.hp - d);
        if (S.hp == 0) {
          BattleLog& entry = logs.emplace_back();
          entry.fighterId = actorSide.id;
          entry.actionName = E.name;
          entry.actionType = ActionType::zone;
          entry.turn = turn;
          entry.message = text(actor.name, "'s ", S.attackName, " was destroyed by ", E.name, "!");
          entry.attackerRemainingEnergy = actor.currentEnergy;
          entry.defenderRemainingEnergy = opponent.currentEnergy;
        }
      }
    }

    // A hook with no message, no health change and no energy event leaves no entry. For a heal,
    // damageDealt is negative.
    if (msg || d != 0 || ev) {
      BattleLog& entry = logs.emplace_back();
      entry.fighterId = actorSide.id;
      entry.actionName = E.name;
      entry.actionType = ActionType::buff;
      entry.damageDealt = d;
      entry.turn = turn;
      entry.message = msg ? std::move(*msg) : text(actor.name, " was affected by ", E.name);
      entry.attackerRemainingEnergy = actor.currentEnergy;
      entry.defenderRemainingEnergy = opponent.currentEnergy;
      if (ev) noteEnergyEvent(entry, *ev);
      entry.attackerMaxEnergy = grownMax(actor);
      entry.defenderMaxEnergy = grownMax(opponent);
      entry.tickHeal = u;
    }

    // Breaks instead of returning, so that the snapshot is cleared and expired effects are shed
    // before the check below ends the turn.
    if (anyDead(actor, opponent, logs, turn)) break;
  }

  snapshot.clear();
  shedExpired(actor);
  if (anyDead(actor, opponent, logs, turn)) return;

  // The gain is held in g until the action has written an entry that can carry it; L0 marks where
  // those entries begin.
  const int64_t g = gainEnergy(actor, actorSide.regen);
  const size_t L0 = logs.size();

  // Tests the kind and not the duration, so it relies on shedExpired having run just before.
  const auto isStun = [](const StatusEffectPtr& e) { return e->is<StunEffect>(); };
  if (mayHave(actor, EffectKind::Stun) && std::ranges::any_of(battleKinds(actor), isStun)) {
    BattleLog& entry = logs.emplace_back();
    entry.fighterId = actorSide.id;
    entry.actionName = SharedText::literal("Stunned");
    entry.actionType = ActionType::buff;
    entry.turn = turn;
    entry.message = text(actor.name, " is stunned and cannot act!");
    entry.attackerRemainingEnergy = actor.currentEnergy;
    entry.defenderRemainingEnergy = opponent.currentEnergy;
    entry.attackerStatusEffectIds = idsOf(actor);
    entry.defenderStatusEffectIds = idsOf(opponent);
    // A stun uses up the loop position: the ability due this turn is skipped, not postponed.
    actorSide.loopNext = nextInLoop(actorSide, actorSide.loopNext);
  } else if (const auto p = loopPosition(actorSide)) {
    const ActionPtr& ability = actorSide.actions[*p];
    // Advanced before the outcome is known, so an ability on cooldown or one that fails also gives
    // up its place.
    actorSide.loopNext = nextInLoop(actorSide, *p);
    const auto loopIndex = static_cast<int64_t>(*p);
    // Cooldowns and once-per-battle marks are kept by this index and not by loop position, so
    // positions that map to the same index share them.
    const size_t key = actorSide.idIndex[*p];
    if (actorSide.cooldowns[key] > 0) {
      BattleLog& entry = logs.emplace_back();
      entry.fighterId = actorSide.id;
      entry.actionName = ActionEngineData::of(*ability).name;
      entry.actionType = ActionType::buff;
      entry.turn = turn;
      entry.message =
          text(ability->name, " is on cooldown \u2014 ", actor.name, " loses the turn!");
      entry.success = false;
      entry.isCooldownSkip = true;
      entry.actionIndex = loopIndex;
      entry.attackerRemainingEnergy = actor.currentEnergy;
      entry.defenderRemainingEnergy = opponent.currentEnergy;
      entry.attackerStatusEffectIds = idsOf(actor);
      entry.defenderStatusEffectIds = idsOf(opponent);
    } else {
      const size_t L1 = logs.size();
      if (const CombinedBattleAction* combo = ability->asCombined())
        executeCombined(actor, opponent, *combo, logs, turn, actorSide.cooldowns, loopIndex);
      else
        executeAction(actor, opponent, ability, logs, turn, actorSide.cooldowns, loopIndex, {});
      // An action may write several entries, some for the other side. One successful entry of the
      // actor's own is enough to count the ability as used; otherwise no cooldown is set here.
      const bool used =
          std::any_of(logs.begin() + static_cast<std::ptrdiff_t>(L1), logs.end(),
                      [&](const BattleLog& e) { return loggedBy(e, actorSide.id) && e.success; });
      if (used) {
        // Set after this turn's countdown, so a value of 3 reads 2, 1 and 0 on the next three
        // turns, and the ability is free again on the third.
        actorSide.cooldowns[key] = cooldownFor(actor, *ability);
        if (ability->oncePerBattle) actorSide.usedOnce[key] = 1;
      }
    }
  }

  if (g > 0) {
    // The regenerated energy is reported once, on the actor's first entry since L0 that is not
    // combo step 0. Entries without a combo step qualify. If none fits, the energy is still gained
    // but not shown.
    for (size_t k = L0; k < logs.size(); ++k) {
      BattleLog& e = logs[k];
      if (loggedBy(e, actorSide.id) && e.comboStep != std::optional<int64_t>(0)) {
        e.energyGain = checkedAdd(e.energyGain, g);
        break;
      }
    }
  }

  if (anyDead(actor, opponent, logs, turn)) return;

  // Turn-end hooks.
  std::vector<StatusEffect*>& endSnapshot = endSnapshot_;
  // Taken only now, so an effect attached earlier in this turn, such as a summon the ability
  // deployed, already gets its turn-end hook.
  snapshotWith(endSnapshot, actor.effects, hasTurnEnd);
  for (StatusEffect* effectPtr : endSnapshot) {
    StatusEffect& E = *effectPtr;
    const int64_t hA = actor.currentHealth;
    const int64_t hO = opponent.currentHealth;
    E.pendingEnergyEvent.reset();
    std::optional<SharedText> msg = E.onTurnEnd(actor, opponent);
    std::optional<EnergyEvent> ev = std::move(E.pendingEnergyEvent);
    E.pendingEnergyEvent.reset();
    const int64_t dA = hA - actor.currentHealth;
    int64_t dO = hO - opponent.currentHealth;

    if (E.is<AutoAttackEffect>() && dO > 0) {
      // Heals from the damage the summon's own hook dealt: 0.25 of 18 gives 4. It runs before the
      // runethread bonus is added to dO, so that bonus is not healed from.
      forEach<GenericItemPassive>(actor, [&](GenericItemPassive& P) {
        if (P.behaviour() != GenericItemPassive::Behaviour::deployLifesteal) return;
        const int64_t x = truncToInt(at(P, P.param1) * static_cast<double>(dO));
        if (x > 0) healCapped(actor, x);
      });
    }

    if (E.is<AutoAttackEffect>() && E.duration() != 0 && E.as<AutoAttackEffect>().hp > 0) {
      forEach<GenericItemPassive>(actor, [&](GenericItemPassive& P) {
        if (P.behaviour() != GenericItemPassive::Behaviour::runethread) return;
        int64_t k = 0;
        // Counts the actor's other standing summons, leaving out the one that just acted; a lone
        // summon gets no bonus.
        for (const auto& other : actor.effects)
          if (other.get() != &E && other->is<AutoAttackEffect>() && other->duration() != 0 &&
              other->as<AutoAttackEffect>().hp > 0)
            ++k;
        if (k > 0) {
          const int64_t b = checkedMul(truncToInt(at(P, P.param1)), k);
          // With param1 2, two other summons and attack 25, b is 4 and the bonus is 100 / 10 = 10.
          // A positive b never gives less than 1.
          int64_t x = b == 0 ? 0 : checkedMul(b, actor.baseStats.attack) / 10;
          if (b > 0 && x < 1) x = 1;
          loseHealth(opponent, x);
          // Added to dO so that the entry shows the bonus, even when the hook itself dealt
          // nothing.
          dO = checkedAdd(dO, x);
        }
      });
    }

    if (msg || dA != 0 || dO != 0 || ev) {
      BattleLog& entry = logs.emplace_back();
      entry.fighterId = actorSide.id;
      entry.actionName = E.name;
      entry.actionType = ActionType::attack;
      // One field serves both sides: the opponent's loss takes precedence, and the actor's own
      // change shows only when the opponent's health did not move.
      entry.damageDealt = dO != 0 ? dO : dA;
      entry.turn = turn;
      entry.message = msg ? std::move(*msg) : SharedText();
      entry.attackerRemainingEnergy = actor.currentEnergy;
      entry.defenderRemainingEnergy = opponent.currentEnergy;
      if (ev) noteEnergyEvent(entry, *ev);
      entry.attackerMaxEnergy = grownMax(actor);
      entry.defenderMaxEnergy = grownMax(opponent);
    }

    if (anyDead(actor, opponent, logs, turn)) {
      // This return skips the common clear below, so the raw pointers are dropped here. Respawns
      // are skipped too.
      endSnapshot.clear();
      return;
    }
  }
  endSnapshot.clear();

  // Summon respawns.
  std::vector<AutoAttackEffect*> fallen;
  // Has to come before the final shedExpired, while summons that ran out of time or hp can still
  // be found in the list.
  if (mayHave(actor, EffectKind::AutoAttack))
    for (const auto& e : battleKinds(actor))
      if (e->is<AutoAttackEffect>() && (e->duration() == 0 || e->as<AutoAttackEffect>().hp <= 0))
        fallen.push_back(&e->as<AutoAttackEffect>());
  if (!fallen.empty()) {
    // Replacements are gathered here and attached after the pass, so the effect list does not
    // change while its passives are being visited and the pointers in fallen are being read.
    EffectList respawned;
    forEach<GenericItemPassive>(actor, [&](GenericItemPassive& P) {
      if (P.behaviour() != GenericItemPassive::Behaviour::swarmkeeper) return;
      for (AutoAttackEffect* S : fallen) {
        // Every swarmkeeper passive rolls separately for each fallen summon, so with two of them
        // one summon may come back twice.
        const int64_t r = rng_->nextInt(100);
        if (r < truncToInt(at(P, P.param1))) {
          // param2 is a percentage, unlike the fractions used for lifesteal: damage 15 at 50 gives
          // 7.5, cut to 7. The replacement has 20 hp whatever the fallen summon had, and drains no
          // energy. It keeps the plain attackName, so a second respawn does not stack the "
          // (Respawn)" suffix.
          int64_t damage = truncToInt(static_cast<double>(S->damage) * at(P, P.param2) / 100.0);
          if (damage < 1) damage = 1;
          respawned.push_back(std::make_shared<AutoAttackEffect>(
              AutoAttackEffect::Params{.id = S->id + "_respawn",
                                       .name = concat(S->attackName, " (Respawn)"),
                                       .description = SharedText::literal("Respawned summon"),
                                       .duration = truncToInt(at(P, P.param3)),
                                       .damage = damage,
                                       .attackName = S->attackName,
                                       .atkScaling = S->atkScaling,
                                       .hp = 20,
                                       .maxHp = 20,
                                       .energyDrainPerHit = 0,
                                       .target = EffectTarget::self}));
        }
      }
    });
    for (StatusEffectPtr& s : respawned) attach(actor, std::move(s));
  }

  shedExpired(actor);
  // The opponent's list is shed too, since the actor's ability and hooks may have ended effects
  // there.
  shedExpired(opponent);
}

}  // namespace grivvet
