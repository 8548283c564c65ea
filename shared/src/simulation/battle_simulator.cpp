#include "simulation/battle_simulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "models/item.h"
#include "simulation/action_engine_data.h"
#include "simulation/aether_payload.h"
#include "simulation/arith.h"
#include "simulation/combined_battle_action.h"
#include "simulation/combo_naming.h"
#include "simulation/core_modifier_fusion.h"
#include "simulation/damage_context.h"
#include "simulation/item_passive.h"
#include "simulation/message_text.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace {

// Per-rank value of an item passive's table.
template <class T>
T at(const ItemPassive& p, const RankTable<T>& table) {
  return table.at(p.rank);
}

// Visits the effects of one kind in the list as it is when the pass starts; effects the visitor
// appends to the same list are not visited.
template <class T, class F>
void forEachOfKind(Fighter& f, F&& visit) {
  for (size_t i = 0, n = f.effects.size(); i < n; ++i) {
    StatusEffect& e = *f.effects[i];
    if (e.is<T>()) visit(e.as<T>());
  }
}

template <class T>
bool hasKind(const Fighter& f) {
  return std::any_of(f.effects.begin(), f.effects.end(),
                     [](const auto& e) { return e->template is<T>(); });
}

int64_t countLiveDots(const Fighter& f) {
  return std::count_if(f.effects.begin(), f.effects.end(), [](const auto& e) {
    return e->template is<DoTEffect>() && e->duration() != 0;
  });
}

std::shared_ptr<StatModEffect> statMod(std::string id, std::string name, std::string description,
                                       int64_t duration, int64_t attackMod, int64_t defenseMod,
                                       int64_t speedMod, bool isDebuff, EffectTarget target) {
  return std::make_shared<StatModEffect>(
      StatModEffect::Params{.id = std::move(id),
                            .name = std::move(name),
                            .description = std::move(description),
                            .duration = duration,
                            .speedMod = speedMod,
                            .defenseMod = defenseMod,
                            .attackMod = attackMod,
                            .isDebuff = isDebuff,
                            .target = target});
}

std::shared_ptr<StunEffect> stun(std::string id, std::string name, std::string description) {
  auto s = std::make_shared<StunEffect>(StunEffect::Params{.id = std::move(id),
                                                           .name = std::move(name),
                                                           .description = std::move(description),
                                                           .duration = 1,
                                                           .target = EffectTarget::enemy});
  s->skipFirstTick = true;
  return s;
}

std::shared_ptr<EvasionEffect> evasion(std::string id, std::string name, std::string description,
                                       int64_t duration, int64_t bonus) {
  return std::make_shared<EvasionEffect>(
      EvasionEffect::Params{.id = std::move(id),
                            .name = std::move(name),
                            .description = std::move(description),
                            .duration = duration,
                            .chanceBonus = bonus,
                            .target = EffectTarget::self});
}

// Which kinds' hooks can do anything. A kind that inherits ItemPassive's turn-start hook or
// StatusEffect's turn-end or damage hooks (none of which does anything) is left out of those
// passes: most effects on a fighter are item passives, and a hook that changes nothing leaves
// nothing for the pass to log or react to. Read off the classes, so a kind that gains its own hook
// is called without edits here.
struct Hooks {
  static constexpr size_t kKinds = static_cast<size_t>(EffectKind::CooldownReductionPassive) + 1;
  std::array<bool, kKinds> start{};
  std::array<bool, kKinds> end{};
  std::array<bool, kKinds> deal{};
  std::array<bool, kKinds> receive{};

  template <class... Kinds>
  static constexpr Hooks of() {
    Hooks hooks;
    for (auto* table : {&hooks.start, &hooks.end, &hooks.deal, &hooks.receive}) table->fill(true);
    ((hooks.start[static_cast<size_t>(Kinds::Kind)] =
          !std::is_same_v<decltype(&Kinds::onTurnStart), decltype(&ItemPassive::onTurnStart)>),
     ...);
    ((hooks.end[static_cast<size_t>(Kinds::Kind)] =
          !std::is_same_v<decltype(&Kinds::onTurnEnd), decltype(&StatusEffect::onTurnEnd)>),
     ...);
    ((hooks.deal[static_cast<size_t>(Kinds::Kind)] =
          !std::is_same_v<decltype(&Kinds::onDealDamage), decltype(&StatusEffect::onDealDamage)>),
     ...);
    ((hooks.receive[static_cast<size_t>(Kinds::Kind)] =
          !std::is_same_v<decltype(&Kinds::onReceiveDamage),
                          decltype(&StatusEffect::onReceiveDamage)>),
     ...);
    return hooks;
  }
};

constexpr Hooks kHooks =
    Hooks::of<DoTEffect, ZoneEffect, HealOverTimeEffect, DelayedTriggerEffect, AutoAttackEffect,
              ShieldEffect, DamageMitigationEffect, ReflectEffect, DodgeReflectEffect,
              EvasionEffect, AccuracyEffect, DamageBuffEffect, StatModEffect, OvergrowthEffect,
              StunEffect, InvulnerabilityEffect, DebuffImmunityEffect, DotImmunityEffect,
              ReviveEffect, UniquePassiveEffect, TagDamageBonusPassive, TagDefPenPassive,
              TagDefScalingPassive, ConditionalDamageBonusPassive, DoubleHitPassive,
              ChainDamagePassive, EnergyRefundPassive, BuffShieldPassive, DurationExtensionPassive,
              PostDamageProcPassive, CritModifierPassive, LifestealModifierPassive,
              DebuffTriggerPassive, DodgeCounterPassive, ReflectDebuffPassive, HealModifierPassive,
              ShieldModifierPassive, StunExtensionPassive, EvasionBypassPassive,
              TickModifierPassive, GenericItemPassive, CooldownReductionPassive>();

static_assert(!kHooks.start[static_cast<size_t>(EffectKind::TagDamageBonusPassive)] &&
              kHooks.start[static_cast<size_t>(EffectKind::StatMod)] &&
              kHooks.start[static_cast<size_t>(EffectKind::UniquePassive)] &&
              kHooks.end[static_cast<size_t>(EffectKind::AutoAttack)] &&
              kHooks.end[static_cast<size_t>(EffectKind::GenericItemPassive)] &&
              !kHooks.end[static_cast<size_t>(EffectKind::DoT)] &&
              kHooks.deal[static_cast<size_t>(EffectKind::TagDamageBonusPassive)] &&
              !kHooks.deal[static_cast<size_t>(EffectKind::DoubleHitPassive)] &&
              kHooks.receive[static_cast<size_t>(EffectKind::Shield)] &&
              !kHooks.receive[static_cast<size_t>(EffectKind::DoT)]);

bool hasTurnStart(const StatusEffect& e) {
  return kHooks.start[static_cast<size_t>(e.kind())];
}
bool hasTurnEnd(const StatusEffect& e) {
  return kHooks.end[static_cast<size_t>(e.kind())];
}
bool hasDealHook(const StatusEffect& e) {
  return kHooks.deal[static_cast<size_t>(e.kind())];
}
bool hasReceiveHook(const StatusEffect& e) {
  return kHooks.receive[static_cast<size_t>(e.kind())];
}

// The effects of a fighter whose hook of one pass can act, as the list is when the pass begins.
// Skipping the others is exact: their hook changes nothing, so the checks after it would see no
// damage, no energy and no message, and both fighters still standing. Plain pointers: an effect
// that leaves the list during the pass stays alive in the battle's id arena (shedExpired).
void snapshotWith(std::vector<StatusEffect*>& out, const EffectList& effects,
                  bool (*hasHook)(const StatusEffect&)) {
  out.clear();
  for (const StatusEffectPtr& e : effects)
    if (hasHook(*e)) out.push_back(e.get());
}

// Restores the per-thread hit context when resolution ends, also by an error.
struct DamageContextGuard {
  DamageContextGuard() { DamageContext::reset(); }
  ~DamageContextGuard() { DamageContext::reset(); }
};

// The first ranked item passive kind: the kinds from here on are item passives
// (isItemPassiveKind, inlined for the hot loops).
constexpr EffectKind kFirstItemPassiveKind = EffectKind::TagDamageBonusPassive;

constexpr int64_t kZoneBlindTable[] = {-10, -12, -14, -16, -20, -22, -24, -28, -32, -35};

// The battle copy: full health and energy, no growth, cloned effects. Inventory slots are left
// out: no rule of a battle reads them, and the derived stats walk the slot list on every call.
Fighter battleCopy(const Fighter& f) {
  std::vector<EntrySlot> slots;
  slots.reserve(
      static_cast<size_t>(std::count_if(f.slots.begin(), f.slots.end(), [](const EntrySlot& s) {
        return s.slotType != SlotType::inventory;
      })));
  for (const EntrySlot& s : f.slots)
    if (s.slotType != SlotType::inventory) slots.push_back(s);
  return f.copyWith({.slots = std::move(slots)});
}

}  // namespace

// ---- construction ----

template <class... Parts>
SharedText BattleSimulator::text(const Parts&... parts) {
  return concat(textArena_, parts...);
}

BattleSimulator::BattleSimulator(const Fighter& fighterA, const Fighter& fighterB, int64_t seed)
    : BattleSimulator(fighterA, fighterB, seed, std::make_unique<BattleRandom>(seed)) {}

BattleSimulator::BattleSimulator(const Fighter& fighterA, const Fighter& fighterB, int64_t seed,
                                 std::unique_ptr<RandomSource> random)
    : a_{.fighter = battleCopy(fighterA)},
      b_{.fighter = battleCopy(fighterB)},
      seed_(seed),
      rng_(std::move(random)) {
  a_.actions = a_.fighter.actions();
  b_.actions = b_.fighter.actions();
  // Room for the passives and a typical battle's effects, so adding effects rarely reallocates.
  for (Side* side : {&a_, &b_}) side->fighter.effects.reserve(kEffectsReserve);
  startSnapshot_.reserve(kEffectsReserve);
  endSnapshot_.reserve(kEffectsReserve);
  for (Side* side : {&a_, &b_})
    for (const StatusEffectPtr& e : side->fighter.effects) side->kinds |= kindBits(*e);
  applyItemPassives(a_.fighter);
  applyItemPassives(b_.fighter);
  for (Side* side : {&a_, &b_}) {
    const EffectList& list = side->fighter.effects;
    while (side->passivePrefix < list.size() &&
           list[side->passivePrefix]->kind() >= kFirstItemPassiveKind)
      ++side->passivePrefix;
  }
  cacheDerived(a_);
  cacheDerived(b_);
  indexLoop(a_);
  indexLoop(b_);
}

void BattleSimulator::indexLoop(Side& side) {
  // Loops are short (at most kMaxLoopEntries): a scan of the earlier positions beats a map.
  const size_t n = side.actions.size();
  side.idIndex.resize(n);
  size_t distinct = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t k = 0;
    while (k < i && side.actions[k]->id != side.actions[i]->id) ++k;
    side.idIndex[i] = k < i ? side.idIndex[k] : distinct++;
  }
  side.cooldowns.assign(distinct, 0);
  side.usedOnce.assign(distinct, 0);
}

void BattleSimulator::cacheDerived(Side& side) {
  Fighter& f = side.fighter;
  f.fixedTotals_ = f.totalStats();
  side.maxHealth = f.totalStats().health;
  side.baseMaxEnergy = f.baseMaxEnergy();
  side.regen = f.energyRegenPerTurn();
  side.sqrtFactor = std::sqrt(Stats::getLevelScalingFactor(f.level));
}

static_assert(static_cast<unsigned>(EffectKind::CooldownReductionPassive) < 64, "one bit per kind");
uint64_t BattleSimulator::kindBits(const StatusEffect& effect) {
  // A zone may add damage over time to its owner by itself (ZoneEffect::spawnPerTurn).
  if (effect.is<ZoneEffect>()) return kindBit(EffectKind::Zone) | kindBit(EffectKind::DoT);
  return kindBit(effect.kind());
}

void BattleSimulator::attach(Fighter& fighter, StatusEffectPtr effect) {
  sideOf(fighter).kinds |= kindBits(*effect);
  addEffect(fighter, std::move(effect));
}

template <class T, class F>
void BattleSimulator::forEach(Fighter& fighter, F&& visit) {
  if (!mayHave(fighter, T::Kind)) return;
  forEachOfKind<T>(fighter, std::forward<F>(visit));
}

void BattleSimulator::shedExpired(Fighter& fighter) {
  // Item passives never expire (ItemPassive::isExpired), and they are most of a fighter's list:
  // told apart by kind, without the virtual call.
  const auto expired = [](const StatusEffectPtr& e) {
    return e->kind() < kFirstItemPassiveKind && e->isExpired();
  };
  EffectList& list = fighter.effects;
  Side& side = sideOf(fighter);
  auto kept = std::find_if(list.begin() + static_cast<std::ptrdiff_t>(side.passivePrefix),
                           list.end(), expired);
  if (kept == list.end()) return;
  // The entries' id lists point at the ids of the effects that leave: the arena keeps them.
  for (auto it = kept; it != list.end(); ++it) {
    if (expired(*it))
      idArena_.keep(std::move(*it));
    else
      *kept++ = std::move(*it);
  }
  list.erase(kept, list.end());
  ++side.sheds;
}

const TextList& BattleSimulator::idsOf(const Fighter& fighter) {
  Side& side = sideOf(fighter);
  // The list only grows, except in shedExpired: the same length and no shedding since means the
  // same effects.
  if (side.idsLength != fighter.effects.size() || side.idsSheds != side.sheds) {
    side.ids = idArena_.ofEffects(fighter.effects);
    side.idsLength = fighter.effects.size();
    side.idsSheds = side.sheds;
  }
  return side.ids;
}

int64_t BattleSimulator::gainEnergy(Fighter& fighter, int64_t amount) {
  if (amount < 1) return 0;
  const int64_t before = fighter.currentEnergy;
  const int64_t max = sideOf(fighter).baseMaxEnergy + fighter.grownMaxEnergy;
  fighter.currentEnergy = amount > max - before ? max : before + amount;
  return fighter.currentEnergy - before;
}

void BattleSimulator::healCapped(Fighter& fighter, int64_t amount) {
  fighter.currentHealth =
      std::min(checkedAdd(fighter.currentHealth, amount), sideOf(fighter).maxHealth);
}

double BattleSimulator::maxPool(const Fighter& fighter) {
  const Side& side = sideOf(fighter);
  return static_cast<double>(side.baseMaxEnergy + fighter.grownMaxEnergy) / side.sqrtFactor;
}

void BattleSimulator::applyItemPassives(Fighter& fighter) {
  for (const EntrySlot& slot : fighter.slots) {
    if (slot.slotType != SlotType::gear || !slot.item) continue;
    for (const EffectTemplate& passive : slot.item->passives) {
      StatusEffectPtr c = passive->clone();
      scaleFreshEffectHpForCaster(*c, fighter);
      if (isItemPassiveKind(c->kind()))
        static_cast<ItemPassive&>(*c).rank = std::clamp<int64_t>(slot.level, 1, 10);
      attach(fighter, std::move(c));
    }
  }
}

// ---- the battle loop ----

BattleResult BattleSimulator::simulate() {
  DamageContextGuard guard;
  std::vector<BattleLog> logs;
  logs.reserve(128);
  int64_t i = 0;
  Fighter& A = a_.fighter;
  Fighter& B = b_.fighter;
  while (A.currentHealth > 0 && B.currentHealth > 0 && i < kMaxTurns) {
    const auto pA = loopPosition(a_);
    const auto pB = loopPosition(b_);
    const int64_t nA = static_cast<int64_t>(a_.actions.size());
    const int64_t nB = static_cast<int64_t>(b_.actions.size());
    const int64_t prA = pA ? a_.actions[static_cast<size_t>(*pA % nA)]->priority : 0;
    const int64_t prB = pB ? b_.actions[static_cast<size_t>(*pB % nB)]->priority : 0;
    bool aFirst;
    if (prA != prB) {
      aFirst = prA > prB;
    } else {
      const int64_t sA = effectiveSpeed(A);
      const int64_t rA = rng_->nextInt(6);
      const int64_t sB = effectiveSpeed(B);
      const int64_t rB = rng_->nextInt(6);
      aFirst = sA + rA >= sB + rB;
    }
    Side& first = aFirst ? a_ : b_;
    Side& second = aFirst ? b_ : a_;
    const int64_t t = i + 1;
    executeTurn(first, second, logs, t);
    if (anyDead(first.fighter, second.fighter, logs, t) || t >= kMaxTurns) break;
    executeTurn(second, first, logs, t + 1);
    i = t + 1;
  }
  for (const Fighter* f : {&A, &B})
    for (const StatusEffectPtr& e : f->effects) idArena_.keep(e);
  BattleResult result;
  result.isTimeout = A.currentHealth > 0 && B.currentHealth > 0;
  if (result.isTimeout)
    result.winnerId = A.currentHealth >= B.currentHealth ? A.id : B.id;
  else
    result.winnerId = A.currentHealth > 0 ? A.id : B.id;
  result.logs = std::move(logs);
  result.maxTurns = kMaxTurns;
  return result;
}

void BattleSimulator::executeTurn(Side& actorSide, Side& opponentSide, std::vector<BattleLog>& logs,
                                  int64_t turn) {
  Fighter& actor = actorSide.fighter;
  Fighter& opponent = opponentSide.fighter;
  if (actor.currentHealth <= 0) return;

  for (int64_t& left : actorSide.cooldowns) left = std::max<int64_t>(0, left - 1);

  // Turn-start hooks over the list as it was when the pass began.
  std::vector<StatusEffect*>& snapshot = startSnapshot_;
  snapshotWith(snapshot, actor.effects, hasTurnStart);
  for (StatusEffect* effectPtr : snapshot) {
    StatusEffect& E = *effectPtr;
    const int64_t h0 = actor.currentHealth;
    E.pendingEnergyEvent.reset();
    std::optional<std::string> msg = E.onTurnStart(actor, opponent);
    const int64_t d = h0 - actor.currentHealth;
    std::optional<EnergyEvent> ev = std::move(E.pendingEnergyEvent);
    E.pendingEnergyEvent.reset();

    int64_t u = 0;
    if (E.is<DoTEffect>() && E.as<DoTEffect>().tickHealPercent > 0 && d > 0 &&
        opponent.currentHealth > 0 && !healingBlocked(opponent)) {
      u = truncToInt(static_cast<double>(d) * E.as<DoTEffect>().tickHealPercent);
      if (u > 0) healCapped(opponent, u);
    }

    if (E.is<HealOverTimeEffect>() && E.duration() != 0 && d < 0) {
      forEach<HealModifierPassive>(actor, [&](HealModifierPassive& P) {
        const int64_t c = at(P, P.cleanseChancePerRank);
        if (c > 0) {
          const int64_t r = rng_->nextInt(100);
          if (r < c) {
            std::vector<StatusEffect*> candidates;
            for (const auto& e : actor.effects)
              if (e->isDebuff() && !isItemPassiveKind(e->kind())) candidates.push_back(e.get());
            if (!candidates.empty()) {
              const int64_t k = rng_->nextInt(static_cast<int64_t>(candidates.size()));
              candidates[static_cast<size_t>(k)]->setDuration(0);
            }
          }
        }
        if (at(P, P.thornMaxChargesPerRank) > 0 && P.thornCharges < P.thornMaxCharges())
          P.thornCharges += 1;
      });
    }

    if (E.is<DoTEffect>() && d > 0) {
      for (size_t i = 0, n = opponent.effects.size(); i < n; ++i) {
        StatusEffect& pe = *opponent.effects[i];
        if (!pe.is<GenericItemPassive>()) continue;
        auto& P = pe.as<GenericItemPassive>();
        if (P.behaviour() != GenericItemPassive::Behaviour::sporeweave) continue;
        if (countLiveDots(actor) >= 8) break;
        const int64_t r = rng_->nextInt(100);
        if (r < truncToInt(at(P, P.param1))) {
          const int64_t q = std::clamp<int64_t>(truncToInt(at(P, P.param3)), 1, 999);
          int64_t w = checkedMul(q, opponent.baseStats.attack) / 10;
          if (w < 1) w = 1;
          attach(actor, std::make_shared<DoTEffect>(
                            DoTEffect::Params{.id = E.id + "_spore",
                                              .name = "Mini-Spore",
                                              .description = "Spawned by Sporeweave",
                                              .duration = truncToInt(at(P, P.param2)),
                                              .damagePerTurn = w,
                                              .sourceTags = makeSourceTags({AbilityTag::poison}),
                                              .target = EffectTarget::enemy}));
        }
      }
    }

    if (d > 0) {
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
              const int64_t n = truncToInt((1.0 - h / H) * static_cast<double>(d) * v);
              if (n > 0) loseHealth(actor, n);
            }
          } else if (P.modType == TickModType::dotSynergy) {
            if (!dot.sourceTags->empty()) {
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
              const int64_t index = std::clamp<int64_t>(P.rank - 1, 0, 9);
              attach(actor, evasion("zone_blind", "Blinded", "Blinded by zone effect",
                                    P.rank >= 8 ? 2 : 1, kZoneBlindTable[index]));
            }
          }
        }
      });
    }

    if (E.is<ZoneEffect>() && d > 0) {
      const EffectList summons = actor.effects;
      for (const StatusEffectPtr& s : summons) {
        if (!s->is<AutoAttackEffect>()) continue;
        auto& S = s->as<AutoAttackEffect>();
        if (S.duration() == 0 || S.hp <= 0) continue;
        S.hp = std::max<int64_t>(0, S.hp - d);
        if (S.hp == 0) {
          BattleLog& entry = logs.emplace_back();
          entry.fighterId = actor.id;
          entry.actionName = E.name;
          entry.actionType = ActionType::zone;
          entry.turn = turn;
          entry.message = text(actor.name, "'s ", S.attackName, " was destroyed by ", E.name, "!");
          entry.attackerRemainingEnergy = actor.currentEnergy;
          entry.defenderRemainingEnergy = opponent.currentEnergy;
        }
      }
    }

    if (msg || d != 0 || ev) {
      BattleLog& entry = logs.emplace_back();
      entry.fighterId = actor.id;
      entry.actionName = E.name;
      entry.actionType = ActionType::buff;
      entry.damageDealt = d;
      entry.turn = turn;
      entry.message = msg ? text(*msg) : text(actor.name, " was affected by ", E.name);
      entry.attackerRemainingEnergy = actor.currentEnergy;
      entry.defenderRemainingEnergy = opponent.currentEnergy;
      if (ev) {
        entry.energyDrained = ev->energyDrained;
        entry.energyStolen = ev->energyStolen;
        entry.energyDrainedFromId = ev->energyDrainedFromId;
        entry.maxEnergyGrowth = ev->maxEnergyGrowth;
        entry.maxEnergyGrowthForId = ev->maxEnergyGrowthForId;
      }
      entry.attackerMaxEnergy = grownMax(actor);
      entry.defenderMaxEnergy = grownMax(opponent);
      entry.tickHeal = u;
    }

    if (anyDead(actor, opponent, logs, turn)) break;
  }

  snapshot.clear();
  shedExpired(actor);
  if (anyDead(actor, opponent, logs, turn)) return;

  const int64_t g = gainEnergy(actor, actorSide.regen);
  const size_t L0 = logs.size();

  if (mayHave(actor, EffectKind::Stun) && hasKind<StunEffect>(actor)) {
    BattleLog& entry = logs.emplace_back();
    entry.fighterId = actor.id;
    entry.actionName = "Stunned";
    entry.actionType = ActionType::buff;
    entry.turn = turn;
    entry.message = text(actor.name, " is stunned and cannot act!");
    entry.attackerRemainingEnergy = actor.currentEnergy;
    entry.defenderRemainingEnergy = opponent.currentEnergy;
    entry.attackerStatusEffectIds = idsOf(actor);
    entry.defenderStatusEffectIds = idsOf(opponent);
    actorSide.loopCounter += 1;
  } else if (const auto p = loopPosition(actorSide)) {
    const int64_t n = static_cast<int64_t>(actorSide.actions.size());
    const ActionPtr& ability = actorSide.actions[static_cast<size_t>(*p % n)];
    actorSide.loopCounter = *p + 1;
    const int64_t loopIndex = *p % n;
    const size_t key = actorSide.idIndex[static_cast<size_t>(loopIndex)];
    if (actorSide.cooldowns[key] > 0) {
      BattleLog& entry = logs.emplace_back();
      entry.fighterId = actor.id;
      entry.actionName = ability->name;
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
      const bool used =
          std::any_of(logs.begin() + static_cast<std::ptrdiff_t>(L1), logs.end(),
                      [&](const BattleLog& e) { return e.fighterId == actor.id && e.success; });
      if (used) {
        actorSide.cooldowns[key] = cooldownFor(actor, *ability);
        if (ability->oncePerBattle) actorSide.usedOnce[key] = 1;
      }
    }
  }

  if (g > 0) {
    for (size_t k = L0; k < logs.size(); ++k) {
      BattleLog& e = logs[k];
      if (e.fighterId == actor.id && e.comboStep != std::optional<int64_t>(0)) {
        e.energyGain = checkedAdd(e.energyGain, g);
        break;
      }
    }
  }

  if (anyDead(actor, opponent, logs, turn)) return;

  // Turn-end hooks.
  std::vector<StatusEffect*>& endSnapshot = endSnapshot_;
  snapshotWith(endSnapshot, actor.effects, hasTurnEnd);
  for (StatusEffect* effectPtr : endSnapshot) {
    StatusEffect& E = *effectPtr;
    const int64_t hA = actor.currentHealth;
    const int64_t hO = opponent.currentHealth;
    E.pendingEnergyEvent.reset();
    std::optional<std::string> msg = E.onTurnEnd(actor, opponent);
    std::optional<EnergyEvent> ev = std::move(E.pendingEnergyEvent);
    E.pendingEnergyEvent.reset();
    const int64_t dA = hA - actor.currentHealth;
    int64_t dO = hO - opponent.currentHealth;

    if (E.is<AutoAttackEffect>() && dO > 0) {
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
        for (const auto& other : actor.effects)
          if (other.get() != &E && other->is<AutoAttackEffect>() && other->duration() != 0 &&
              other->as<AutoAttackEffect>().hp > 0)
            ++k;
        if (k > 0) {
          const int64_t b = checkedMul(truncToInt(at(P, P.param1)), k);
          int64_t x = b == 0 ? 0 : checkedMul(b, actor.baseStats.attack) / 10;
          if (b > 0 && x < 1) x = 1;
          loseHealth(opponent, x);
          dO = checkedAdd(dO, x);
        }
      });
    }

    if (msg || dA != 0 || dO != 0 || ev) {
      BattleLog& entry = logs.emplace_back();
      entry.fighterId = actor.id;
      entry.actionName = E.name;
      entry.actionType = ActionType::attack;
      entry.damageDealt = dO != 0 ? dO : dA;
      entry.turn = turn;
      entry.message = msg ? text(*msg) : SharedText();
      entry.attackerRemainingEnergy = actor.currentEnergy;
      entry.defenderRemainingEnergy = opponent.currentEnergy;
      if (ev) {
        entry.energyDrained = ev->energyDrained;
        entry.energyStolen = ev->energyStolen;
        entry.energyDrainedFromId = ev->energyDrainedFromId;
        entry.maxEnergyGrowth = ev->maxEnergyGrowth;
        entry.maxEnergyGrowthForId = ev->maxEnergyGrowthForId;
      }
      entry.attackerMaxEnergy = grownMax(actor);
      entry.defenderMaxEnergy = grownMax(opponent);
    }

    if (anyDead(actor, opponent, logs, turn)) {
      endSnapshot.clear();
      return;
    }
  }
  endSnapshot.clear();

  // Summon respawns.
  std::vector<AutoAttackEffect*> fallen;
  if (mayHave(actor, EffectKind::AutoAttack))
    for (const auto& e : actor.effects)
      if (e->is<AutoAttackEffect>() && (e->duration() == 0 || e->as<AutoAttackEffect>().hp <= 0))
        fallen.push_back(&e->as<AutoAttackEffect>());
  if (!fallen.empty()) {
    EffectList respawned;
    forEach<GenericItemPassive>(actor, [&](GenericItemPassive& P) {
      if (P.behaviour() != GenericItemPassive::Behaviour::swarmkeeper) return;
      for (AutoAttackEffect* S : fallen) {
        const int64_t r = rng_->nextInt(100);
        if (r < truncToInt(at(P, P.param1))) {
          int64_t damage = truncToInt(static_cast<double>(S->damage) * at(P, P.param2) / 100.0);
          if (damage < 1) damage = 1;
          respawned.push_back(std::make_shared<AutoAttackEffect>(
              AutoAttackEffect::Params{.id = S->id + "_respawn",
                                       .name = S->attackName + " (Respawn)",
                                       .description = "Respawned summon",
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
  shedExpired(opponent);
}

std::optional<int64_t> BattleSimulator::loopPosition(const Side& side) const {
  const int64_t n = static_cast<int64_t>(side.actions.size());
  for (int64_t k = 0; k < n; ++k) {
    const int64_t position = side.loopCounter + k;
    if (!side.usedOnce[side.idIndex[static_cast<size_t>(position % n)]]) return position;
  }
  return std::nullopt;
}

int64_t BattleSimulator::cooldownFor(const Fighter& fighter, const BattleAction& ability) const {
  const int64_t c = ability.effectiveCooldown();
  if (c == BattleAction::kNeverAgain) return c;
  int64_t result = c;
  if (mayHave(fighter, EffectKind::CooldownReductionPassive))
    for (const auto& e : fighter.effects)
      if (e->is<CooldownReductionPassive>()) result -= e->as<CooldownReductionPassive>().turns;
  return std::max<int64_t>(1, result);
}

int64_t BattleSimulator::effectiveSpeed(const Fighter& fighter) const {
  int64_t speed = fighter.baseStats.speed;
  if (!mayHave(fighter, EffectKind::StatMod) && !mayHave(fighter, EffectKind::Overgrowth))
    return std::max<int64_t>(0, speed);
  for (const auto& e : fighter.effects) {
    if (e->is<StatModEffect>() && e->duration() != 0)
      speed = checkedAdd(speed, e->as<StatModEffect>().speedMod);
    else if (e->is<OvergrowthEffect>())
      speed = checkedAdd(speed, -e->as<OvergrowthEffect>().penalty());
  }
  return std::max<int64_t>(0, speed);
}

std::optional<int64_t> BattleSimulator::grownMax(const Fighter& fighter) {
  if (fighter.grownMaxEnergy >= 1) return sideOf(fighter).baseMaxEnergy + fighter.grownMaxEnergy;
  return std::nullopt;
}

bool BattleSimulator::settleDeaths(Fighter& first, Fighter& second, std::vector<BattleLog>& logs,
                                   int64_t turn) {
  if (first.currentHealth <= 0) tryRevive(first, second, logs, turn);
  if (second.currentHealth <= 0) tryRevive(second, first, logs, turn);
  return first.currentHealth <= 0 || second.currentHealth <= 0;
}

bool BattleSimulator::tryRevive(Fighter& fallen, Fighter& other, std::vector<BattleLog>& logs,
                                int64_t turn) {
  if (fallen.currentHealth >= 1) return false;
  ReviveEffect* revive = nullptr;
  StatusEffectPtr keepAlive;
  for (const auto& e : fallen.effects) {
    if (e->is<ReviveEffect>() && e->duration() != 0) {
      revive = &e->as<ReviveEffect>();
      keepAlive = e;
      break;
    }
  }
  if (!revive) return false;
  revive->setDuration(0);
  shedExpired(fallen);
  const int64_t hp =
      std::max<int64_t>(1, checkedMul(sideOf(fallen).maxHealth, revive->revivePercent) / 100);
  fallen.currentHealth = hp;
  const int64_t burn = reviveBurnPerTurn(revive->burnDamage, fallen.baseStats.attack);
  attach(other, std::make_shared<DoTEffect>(DoTEffect::Params{
                    .id = "burn",
                    .name = "Ignited",
                    .description = "Burning damage",
                    .duration = 3,
                    .damagePerTurn = burn,
                    .sourceTags = makeSourceTags({AbilityTag::fire, AbilityTag::dot}),
                    .target = EffectTarget::enemy}));
  BattleLog& entry = logs.emplace_back();
  entry.fighterId = fallen.id;
  entry.actionName = "Phoenix Rebirth";
  entry.actionType = ActionType::buff;
  entry.damageDealt = -hp;
  entry.turn = turn;
  entry.message =
      text(fallen.name, " rises from the ashes with ", hp, " HP! ", other.name, " is ignited!");
  entry.attackerRemainingEnergy = fallen.currentEnergy;
  entry.defenderRemainingEnergy = other.currentEnergy;
  entry.appliedEffects = {"Ignited"};
  entry.attackerStatusEffectIds = idsOf(fallen);
  entry.defenderStatusEffectIds = idsOf(other);
  return true;
}

// ---- caches ----

// ---- one combo ----

void BattleSimulator::executeCombined(Fighter& attacker, Fighter& defender,
                                      const CombinedBattleAction& combo,
                                      std::vector<BattleLog>& logs, int64_t turn,
                                      Cooldowns& cooldowns, int64_t loopIndex) {
  const ActionEngineData& data = ActionEngineData::of(combo);
  BattleLog& entry = logs.emplace_back();
  entry.fighterId = attacker.id;
  entry.actionName = combo.name;
  entry.turn = turn;
  entry.message = text(attacker.name, " unleashes ", combo.name, "!");
  entry.actionType = ActionType::buff;
  entry.attackerRemainingEnergy = attacker.currentEnergy;
  entry.defenderRemainingEnergy = defender.currentEnergy;
  entry.attackerStatusEffectIds = idsOf(attacker);
  entry.defenderStatusEffectIds = idsOf(defender);
  entry.actionIndex = loopIndex;
  entry.comboId = combo.id;
  entry.comboFxId = data.fxId;
  entry.comboStep = 0;
  entry.comboSize = 1;
  executeAction(attacker, defender, data.strike, logs, turn, cooldowns, loopIndex,
                ComboMarkers{.comboId = &combo.id, .comboStep = 1, .comboSize = 1});
}

// ---- one ability ----

void BattleSimulator::executeAction(Fighter& caster, Fighter& target, const ActionPtr& ability,
                                    std::vector<BattleLog>& logs, int64_t turn,
                                    Cooldowns& cooldowns, int64_t loopIndex,
                                    const ComboMarkers& markers) {
  // The caller's pointer keeps the record, and with it its scaled form, alive for the whole use.
  const ActionEngineData& use = ActionEngineData::of(*ability);
  const BattleAction& a = use.scaled ? *use.scaled : *ability;
  const double P = static_cast<double>(a.aetherPoolBonusPercent()) / 100.0 * a.levelMultiplier();
  std::vector<std::string> names;
  EnergyEvent ev;
  SharedText message;
  int64_t damage = 0, absorbed = 0, lifestealHeal = 0, onHitGain = 0;
  bool success = true, isDodge = false, crit = false;
  const int64_t casterAtk = caster.baseStats.attack;

  // 1-2. Cost.
  Side& casterSide = sideOf(caster);
  int64_t cost = roundHalfAway(static_cast<double>(a.energyCost) * casterSide.sqrtFactor);
  if (mayHave(caster, EffectKind::TagDefPenPassive))
    for (const auto& e : caster.effects)
      if (e->is<TagDefPenPassive>() && a.hasTag(e->as<TagDefPenPassive>().targetTag))
        cost -= at(e->as<TagDefPenPassive>(), e->as<TagDefPenPassive>().energyReduction);
  cost = std::max<int64_t>(cost, 0);

  const auto energyCap = [&caster, &casterSide](int64_t energy) {
    const int64_t cap = casterSide.baseMaxEnergy + caster.grownMaxEnergy;
    return cap > 0 && energy > cap ? cap : energy;
  };

  if (caster.currentEnergy < cost) {
    message = text(caster.name, " tried to use ", a.name, " but ran out of Aether!");
    success = false;
  } else {
    // 3. Energy.
    int64_t energy = checkedAdd(caster.currentEnergy - cost, a.energyGain);
    if (energy < 0) energy = 0;
    caster.currentEnergy = energyCap(energy);

    // 4. Cleanse.
    if (a.cleansesSelf) {
      for (const auto& e : caster.effects)
        if (e->isDebuff() && !isItemPassiveKind(e->kind())) e->setDuration(0);
      shedExpired(caster);
    }

    // 5. Poison boost on the target.
    if (a.poisonDurationBonus > 0 || a.poisonDamageMultiplier > 1) {
      forEach<DoTEffect>(target, [&](DoTEffect& dot) {
        if (dot.duration() == 0 || !containsTag(dot.sourceTags, AbilityTag::poison)) return;
        if (dot.duration() > 0) dot.setDuration(checkedAdd(dot.duration(), a.poisonDurationBonus));
        dot.stackMultiplier = checkedMul(dot.stackMultiplier, a.poisonDamageMultiplier);
      });
    }

    // 6. Self effects.
    if (!a.selfEffects.empty()) {
      EffectList& added = selfEffectsScratch_;
      added.clear();
      for (const EffectTemplate& t : a.selfEffects) {
        StatusEffectPtr e = t->clone();
        scaleFreshEffectHpForCaster(*e, caster);
        if (e->is<AutoAttackEffect>() && P > 0 && e->duration() > 0)
          e->as<AutoAttackEffect>().aetherPoolPercent = P / static_cast<double>(e->duration());
        if (e->is<ShieldEffect>()) {
          auto& shield = e->as<ShieldEffect>();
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
        const int64_t cap = std::max<int64_t>(1, checkedMul(casterAtk, 50) / 10);
        const int64_t add = scaleHpByAttack(at(p, p.shieldHpPerRank), casterAtk);
        ShieldEffect* existing = nullptr;
        for (const auto& e : caster.effects) {
          if (e->is<ShieldEffect>() && e->id == "buff_shield" && !e->isExpired()) {
            existing = &e->as<ShieldEffect>();
            break;
          }
        }
        if (!existing) {
          attach(caster, std::make_shared<ShieldEffect>(
                             ShieldEffect::Params{.id = "buff_shield",
                                                  .name = "Wardstone Shield",
                                                  .description = "Shield from buff ability",
                                                  .duration = 2,
                                                  .shieldHealth = std::min(cap, add),
                                                  .hpScaling = 0.0,
                                                  .target = EffectTarget::self}));
        } else {
          existing->shieldHealth = std::min(cap, checkedAdd(existing->shieldHealth, add));
          existing->setDuration(2);
        }
      });
    }

    // 8. Self damage.
    if (a.selfDamage > 0) loseHealth(caster, scaleHpByAttack(a.selfDamage, casterAtk));

    // 9. Glint barrel resets without a projectile.
    if (!a.hasTag(AbilityTag::projectile)) {
      forEach<GenericItemPassive>(caster, [](GenericItemPassive& p) {
        if (p.behaviour() == GenericItemPassive::Behaviour::glintbarrel) p.stacks = 0;
      });
    }

    // 10. Branch.
    if (a.type == ActionType::heal) {
      const bool blocked = healingBlocked(caster);
      int64_t h = scaleHpByAttack(a.power, casterAtk);
      if (blocked) h = 0;
      healCapped(caster, h);
      message = (h == 0 && blocked)
                    ? text(caster.name, " used ", a.name, " but the spores smother it!")
                    : text(caster.name, " healed for ", h, " HP.");
      if (target.currentHealth > 0) applyTargetEffects(caster, target, a, use, P, names);
      damage = -h;
    } else if (a.type == ActionType::buff) {
      message = text(caster.name, " used ", a.name, "!");
      if (target.currentHealth > 0) applyTargetEffects(caster, target, a, use, P, names);
      if (a.id == "mend_arts") {
        std::fill(cooldowns.begin(), cooldowns.end(), 0);
        message = text(caster.name, " used ", a.name, "! Cooldowns cleared!");
      }
    } else {
      // 10D: attack, deploy, zone.
      int64_t d;
      if (a.poolDamagePercent < 1) {
        d = checkedMul(a.power, a.hits);
      } else {
        d = roundHalfAway(((maxPool(caster) * static_cast<double>(a.poolDamagePercent)) / 100.0) *
                          a.levelMultiplier());
      }
      if (a.damagePerBurn > 0) {
        int64_t burns = 0;
        for (const auto& e : target.effects)
          if (e->is<DoTEffect>() && e->duration() != 0 &&
              containsTag(e->as<DoTEffect>().sourceTags, AbilityTag::fire))
            ++burns;
        d = checkedAdd(d, checkedMul(a.damagePerBurn, burns));
      }
      if (a.defenseScaling > 0)
        d = checkedAdd(
            d, truncToInt(static_cast<double>(caster.baseStats.defense) * a.defenseScaling));
      if (a.missingHpScaling > 0) {
        const double missing = 1.0 - static_cast<double>(caster.currentHealth) /
                                         static_cast<double>(sideOf(caster).maxHealth);
        d = checkedAdd(d, truncToInt((static_cast<double>(d) * missing) * a.missingHpScaling));
      }
      DamageContext::currentAction = &a;
      for (size_t i = 0, n = caster.effects.size(); i < n; ++i) {
        if (!hasDealHook(*caster.effects[i])) continue;
        d = caster.effects[i]->onDealDamage(caster, d, target);
      }
      int64_t F = checkedMul(d, casterAtk) / 10;
      if (a.hasTag(AbilityTag::aether) && d > 0) {
        F = roundHalfAway(static_cast<double>(F) * 0.9);
        if (a.poolDamagePercent == 0) F = checkedAdd(F, roundHalfAway(P * maxPool(caster)));
      }
      int64_t critBonus = 0, accuracy = 0, evasionSum = 0;
      if (mayHave(caster, EffectKind::Accuracy))
        for (const auto& e : caster.effects) {
          if (e->is<AccuracyEffect>()) {
            critBonus = checkedAdd(critBonus, e->as<AccuracyEffect>().critChanceBonus);
            accuracy = checkedAdd(accuracy, e->as<AccuracyEffect>().accuracyBonus);
          }
        }
      if (a.damageType != DamageType::magic && mayHave(target, EffectKind::Evasion))
        for (const auto& e : target.effects)
          if (e->is<EvasionEffect>())
            evasionSum = checkedAdd(evasionSum, e->as<EvasionEffect>().chanceBonus);
      int64_t t = 0;
      if (a.damageType != DamageType::magic && a.type != ActionType::deploy)
        t = evasionSum + 2 * std::max<int64_t>(0, effectiveSpeed(target) - effectiveSpeed(caster)) -
            accuracy;
      t -= DamageContext::evasionBypass;
      t = std::clamp<int64_t>(t, 0, 40);

      const int64_t x = rng_->nextInt(100);
      if (x < t) {
        // 10D-dodge.
        message = text(target.name, " Dodged!");
        int64_t returned = 0;
        forEach<DodgeReflectEffect>(target, [&](DodgeReflectEffect& r) {
          loseHealth(caster, r.reflectAmount);
          message = text(target.name, " Dodged and reflected ", r.reflectAmount, " damage!");
          returned = checkedAdd(returned, r.reflectAmount);
        });
        forEach<DodgeCounterPassive>(target, [&](DodgeCounterPassive& p) {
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
        DamageContext::reset();
        isDodge = true;
        damage = returned;
        absorbed = 0;
      } else {
        // 10D-hit.
        const int64_t y = rng_->nextInt(100);
        crit = y < effectiveSpeed(caster) + critBonus || critBonus > 99;
        if (crit) {
          F = truncToInt(static_cast<double>(F) * 1.5);
          forEach<CritModifierPassive>(caster, [&](CritModifierPassive& p) {
            if (!p.actionMatchesTag()) return;
            F = truncToInt(static_cast<double>(F) * (1.0 + at(p, p.critDamageBonusPerRank)));
            const int64_t v = at(p, p.defDebuffPerRank);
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
        DamageContext::current = a.damageType;
        std::vector<ShieldEffect*> shields;
        if (mayHave(target, EffectKind::Shield))
          for (const auto& e : target.effects)
            if (e->is<ShieldEffect>() && !e->isExpired()) shields.push_back(&e->as<ShieldEffect>());
        const int64_t hpBefore = caster.currentHealth;
        int64_t g = F;
        for (size_t i = 0, n = target.effects.size(); i < n; ++i) {
          if (!hasReceiveHook(*target.effects[i])) continue;
          g = target.effects[i]->onReceiveDamage(target, g, caster);
        }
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
          if (!shield->isExpired()) continue;
          forEach<ShieldModifierPassive>(target, [&](ShieldModifierPassive& p) {
            const int64_t v = at(p, p.breakDamagePerRank);
            if (v > 0) loseHealth(caster, scaleHpByAttack(v, target.baseStats.attack));
            if (p.stunThresholdRank > 0 && p.rank >= p.stunThresholdRank)
              attach(caster,
                     stun("shield_break_stun", "Shield Break Stun", "Stunned by shield explosion"));
          });
        }
        int64_t def = target.baseStats.defense;
        if (DamageContext::defenseIgnore > 0)
          def = std::max<int64_t>(
              0, truncToInt(static_cast<double>(def) * (1.0 - DamageContext::defenseIgnore)));
        const int64_t reduction = a.damageType == DamageType::projectile ? def / 4 : def / 2;
        g = std::max<int64_t>(checkedAdd(g, -reduction), 1);
        loseHealth(target, g);
        damage = g;

        if (a.type == ActionType::zone) {
          forEach<AutoAttackEffect>(target, [&](AutoAttackEffect& S) {
            if (S.duration() == 0 || S.hp <= 0) return;
            S.hp = std::max<int64_t>(0, S.hp - g);
            if (S.hp == 0) {
              BattleLog& entry = logs.emplace_back();
              entry.fighterId = caster.id;
              entry.actionName = a.name;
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
        LifestealModifierPassive* M = nullptr;
        forEach<LifestealModifierPassive>(caster, [&](LifestealModifierPassive& p) {
          if (!p.actionMatchesTag()) return;
          L += at(p, p.lifestealBonusPerRank);
          M = &p;
        });
        if (healingBlocked(caster)) L = 0;
        if (L > 0) {
          const int64_t heal = truncToInt(static_cast<double>(g) * L);
          caster.currentHealth = checkedAdd(caster.currentHealth, heal);
          lifestealHeal = heal;
          const int64_t maxHp = sideOf(caster).maxHealth;
          if (caster.currentHealth > maxHp) {
            const int64_t over = caster.currentHealth - maxHp;
            caster.currentHealth = maxHp;
            if (M && M->overhealUnlocked() && over > 0) {
              const int64_t s = truncToInt(static_cast<double>(over) * M->overhealToShield());
              if (s > 0)
                attach(caster, std::make_shared<ShieldEffect>(ShieldEffect::Params{
                                   .id = "overheal_shield",
                                   .name = "Overflow Shield",
                                   .description = "Shield from overflowing life",
                                   .duration = 2,
                                   .shieldHealth = s}));
            }
          }
        }

        message =
            text(caster.name, crit ? " CRIT with " : " hit with ", a.name, " for ", g, " dmg.");
        if (target.currentHealth > 0) applyTargetEffects(caster, target, a, use, P, names);
        if (a.energyDrain > 0)
          AetherPayload::drain(target, caster, a.energyDrain, a.stealsEnergy, ev);
        if (a.energyOnHit >= 1) onHitGain = gainEnergy(caster, a.energyOnHit);

        // Retaliation of damage-over-time immunities.
        forEach<DotImmunityEffect>(target, [&](DotImmunityEffect& immunity) {
          if (immunity.duration() == 0 || !immunity.retaliation) return;
          StatusEffectPtr z = immunity.retaliation->clone();
          scaleFreshEffectHpForCaster(*z, target);
          for (const auto& e : caster.effects) {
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
          const int64_t roll = rng_->nextInt(100);
          if (roll >= at(p, p.chancePerRank)) return;
          int64_t s = checkedMul(g, at(p, p.secondHitPercentPerRank)) / 100;
          if (s <= 0 || target.currentHealth <= 0) return;
          int64_t critBonus2 = 0;
          for (const auto& e : caster.effects)
            if (e->is<AccuracyEffect>())
              critBonus2 = checkedAdd(critBonus2, e->as<AccuracyEffect>().critChanceBonus);
          const int64_t y2 = rng_->nextInt(100);
          if (y2 < effectiveSpeed(caster) + critBonus2 || critBonus2 > 99) {
            s = truncToInt(static_cast<double>(s) * 1.5);
            forEach<CritModifierPassive>(caster, [&](CritModifierPassive& cm) {
              if (!cm.actionMatchesTag()) return;
              s = truncToInt(static_cast<double>(s) * (1.0 + at(cm, cm.critDamageBonusPerRank)));
              const int64_t v = at(cm, cm.defDebuffPerRank);
              if (cm.debuffThresholdRank > 0 && cm.rank >= cm.debuffThresholdRank && v > 0)
                attach(target, statMod("crit_def_debuff_2nd", "Armor Break", "DEF reduced by crit",
                                       2, 0, -v, 0, true, EffectTarget::enemy));
              const int64_t ev2 = at(cm, cm.evasionBonusPerRank);
              if (ev2 > 0)
                attach(caster, evasion("crit_evasion_2nd", "After-Image",
                                       "Evasion boost after crit", 1, ev2));
            });
          }
          for (size_t i = 0, n = target.effects.size(); i < n; ++i) {
            if (!hasReceiveHook(*target.effects[i])) continue;
            s = target.effects[i]->onReceiveDamage(target, s, caster);
          }
          s = std::max<int64_t>(checkedAdd(s, -reduction), 1);
          loseHealth(target, s);
          double L2 = a.lifesteal;
          forEach<LifestealModifierPassive>(caster, [&](LifestealModifierPassive& lm) {
            if (lm.actionMatchesTag()) L2 += at(lm, lm.lifestealBonusPerRank);
          });
          if (L2 > 0) {
            const int64_t h2 = truncToInt(static_cast<double>(s) * L2);
            healCapped(caster, h2);
            lifestealHeal = checkedAdd(lifestealHeal, h2);
          }
        });

        // Chain damage.
        forEach<ChainDamagePassive>(caster, [&](ChainDamagePassive& p) {
          if (!p.actionMatchesTag()) return;
          const int64_t c = checkedMul(g, at(p, p.chainPercentPerRank)) / 100;
          if (c > 0) loseHealth(target, c);
          const int64_t chance = at(p, p.stunChancePerRank);
          if (chance > 0 && rng_->nextInt(100) < chance)
            attach(target, stun("chain_stun", "Chain Stun", "Stunned by chain lightning"));
        });

        // Procs.
        forEach<PostDamageProcPassive>(caster, [&](PostDamageProcPassive& p) {
          if (!p.actionMatchesTag()) return;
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
          for (const auto& e : target.effects)
            if (e->is<StunEffect>() && e->duration() != 0)
              e->setDuration(checkedAdd(e->duration(), 1));
        });

        DamageContext::reset();
        isDodge = false;
      }

      // After a dodge or a hit: recoil, then energy refunds.
      if (a.recoil > 0) loseHealth(caster, scaleHpByAttack(a.recoil, casterAtk));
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
  entry.fighterId = caster.id;
  entry.actionName = a.name;
  entry.actionType = a.type;
  entry.damageDealt = damage;
  entry.turn = turn;
  entry.message =
      absorbed > 0 ? text(message, " [shield absorbed ", absorbed, "]") : std::move(message);
  entry.success = success;
  entry.isDodge = isDodge;
  entry.isCrit = crit;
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
  entry.energyDrained = ev.energyDrained;
  entry.energyStolen = ev.energyStolen;
  entry.energyDrainedFromId = ev.energyDrainedFromId;
  entry.attackerMaxEnergy = grownMax(caster);
  entry.defenderMaxEnergy = grownMax(target);
  entry.lifestealHeal = lifestealHeal;
}

// ---- target effects ----

void BattleSimulator::applyTargetEffects(Fighter& caster, Fighter& target, const BattleAction& a,
                                         const ActionEngineData& use, double P,
                                         std::vector<std::string>& names) {
  const bool debuffImmune =
      mayHave(target, EffectKind::DebuffImmunity) && hasKind<DebuffImmunityEffect>(target);
  const bool dotImmune =
      mayHave(target, EffectKind::DotImmunity) &&
      std::any_of(target.effects.begin(), target.effects.end(), [](const auto& e) {
        return e->template is<DotImmunityEffect>() && e->duration() != 0;
      });

  std::vector<const StatusEffect*>& candidates = candidates_;
  candidates.clear();
  for (const EffectTemplate& t : a.targetEffects) {
    for (int64_t h = 0; h < a.hits; ++h) {
      if (a.effectChance >= 100 || rng_->nextInt(100) < a.effectChance)
        candidates.push_back(t.get());
    }
  }

  bool appliedDebuff = false;
  for (const StatusEffect* c : candidates) {
    if ((debuffImmune && c->isDebuff()) || (dotImmune && c->is<DoTEffect>())) continue;
    // At a 100 % chance the entry lists every target effect instead
    // (ActionEngineData::targetNames).
    if (a.effectChance < 100) names.push_back(c->name);
    StatusEffectPtr e = c->clone();
    scaleFreshEffectHpForCaster(*e, caster);
    if (e->is<DoTEffect>() || e->is<ZoneEffect>()) {
      const SourceTags& abilityTags = use.tags;
      if (e->is<DoTEffect>()) {
        auto& dot = e->as<DoTEffect>();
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
    if (P > 0) {
      if (e->is<DelayedTriggerEffect>())
        e->as<DelayedTriggerEffect>().aetherPoolPercent = P;
      else if (e->is<ZoneEffect>() && e->duration() > 0)
        e->as<ZoneEffect>().aetherPoolPercent = P / static_cast<double>(e->duration());
    }
    forEach<DurationExtensionPassive>(caster, [&](DurationExtensionPassive& p) {
      bool qualifies;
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
    e->skipFirstTick =
        !(kind == EffectKind::DoT || kind == EffectKind::Zone || kind == EffectKind::HealOverTime ||
          kind == EffectKind::DelayedTrigger || kind == EffectKind::AutoAttack);
    if (e->is<DoTEffect>() && e->as<DoTEffect>().growthPerTurn > 0) {
      bool refreshed = false;
      for (const auto& existing : target.effects) {
        if (existing->is<DoTEffect>() && existing->id == e->id && existing->duration() != 0) {
          existing->setDuration(std::max(existing->duration(), e->duration()));
          refreshed = true;
          break;
        }
      }
      if (refreshed) {
        appliedDebuff = true;
        continue;
      }
    }
    StatusEffectPtr added = e;
    attach(target, std::move(e));
    if (c->isDebuff()) appliedDebuff = true;

    if (added->is<DelayedTriggerEffect>()) {
      const auto& trigger = added->as<DelayedTriggerEffect>();
      forEach<GenericItemPassive>(caster, [&](GenericItemPassive& q) {
        if (q.behaviour() != GenericItemPassive::Behaviour::chronoshard) return;
        const double v = q.p2();
        if (!(v > 0)) return;
        if (rng_->nextInt(100) >= truncToInt(v)) return;
        const int64_t D =
            truncToInt((at(q, q.param3) * static_cast<double>(trigger.damage)) / 100.0);
        attach(target, std::make_shared<DelayedTriggerEffect>(
                           DelayedTriggerEffect::Params{.id = trigger.id + "_dup",
                                                        .name = trigger.name + " (Echo)",
                                                        .description = "Duplicated by Chronoshard",
                                                        .duration = trigger.duration(),
                                                        .damage = std::max<int64_t>(D, 1),
                                                        .target = EffectTarget::enemy}));
      });
    }
  }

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
