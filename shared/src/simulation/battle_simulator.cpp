/*
 * Prepares two fighter copies for a battle, alternates their turns until one falls or the limit is
 * reached, and names the winner. Construction fills both sides in order: item passives join first,
 * then the leading run of them is counted, then derived values and loop tables are cached. After
 * that the helpers rely on those caches: effects have to join through attach and leave through
 * shedExpired, or the kind mask and the cached id lists go stale. The draws come from rng_ in a
 * fixed order, so adding, dropping or moving one changes the rest of a seeded battle.
 */
#include "simulation/battle_simulator.h"

#include <algorithm>
#include <cmath>

#include "models/item.h"
#include "simulation/aether_payload.h"
#include "simulation/arith.h"
#include "simulation/battle_simulator_internal.h"
#include "simulation/damage_context.h"

namespace grivvet {
namespace {

// Restores the per-thread hit context when resolution ends, also by an error.
struct DamageContextGuard {
  // Resetting on entry too keeps hit state left on this thread out of the new battle.
  DamageContextGuard() { DamageContext::reset(); }
  ~DamageContextGuard() { DamageContext::reset(); }
};

// Points the effect hooks' messages at the battle's text arena while it runs, also by an error.
struct BattleTextScope {
  explicit BattleTextScope(SharedText::Arena& arena) { BattleText::arena = &arena; }
  ~BattleTextScope() { BattleText::arena = nullptr; }
  BattleTextScope(const BattleTextScope&) = delete;
  BattleTextScope& operator=(const BattleTextScope&) = delete;
};

// The first ranked item passive kind: the kinds from here on are item passives
// (isItemPassiveKind, inlined for the hot loops).
constexpr EffectKind kFirstItemPassiveKind = EffectKind::TagDamageBonusPassive;

}  // namespace

// ---- construction ----

BattleSimulator::BattleSimulator(const Fighter& fighterA, const Fighter& fighterB, int64_t seed)
    : BattleSimulator(fighterA, fighterB, seed, nullptr) {}

// rng_ points either at the given source or at this object's own generator. Members initialise in
// the header's declaration order, so seededRandom_ and givenRandom_ must stay declared before
// rng_.
BattleSimulator::BattleSimulator(const Fighter& fighterA, const Fighter& fighterB, int64_t seed,
                                 std::unique_ptr<RandomSource> random)
    : a_{.fighter = Fighter(fighterA, Fighter::BattleCopy{})},
      b_{.fighter = Fighter(fighterB, Fighter::BattleCopy{})},
      seed_(seed),
      seededRandom_(seed),
      givenRandom_(std::move(random)),
      rng_(givenRandom_ ? givenRandom_.get() : &seededRandom_) {
  a_.actions = a_.fighter.actions();
  b_.actions = b_.fighter.actions();
  // Room for the passives and a typical battle's effects, so adding effects rarely reallocates.
  for (Side* side : {&a_, &b_}) side->fighter.effects.reserve(kEffectsReserve);
  startSnapshot_.reserve(kEffectsReserve);
  endSnapshot_.reserve(kEffectsReserve);
  // Effects the copies already carry did not pass through attach, so their kind bits are set here.
  for (Side* side : {&a_, &b_})
    for (const StatusEffectPtr& e : side->fighter.effects) side->kinds |= kindBits(*e);
  applyItemPassives(a_.fighter);
  applyItemPassives(b_.fighter);
  // Counts only the unbroken run of item passives at the head. If a fighter arrives with another
  // effect in front, the count stays 0 and battleKinds spans the whole list.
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
    // A repeated id takes the entry of its first position, a new one the next number: ids x, y, x
    // give 0, 1, 0 with distinct ending at 2.
    side.idIndex[i] = k < i ? side.idIndex[k] : distinct++;
  }
  side.cooldowns.assign(distinct, 0);
  side.usedOnce.assign(distinct, 0);
}

void BattleSimulator::cacheDerived(Side& side) {
  const Fighter& f = side.fighter;
  side.id = SharedText::interned(f.id);
  side.maxHealth = f.totalStats().health;
  side.baseMaxEnergy = f.baseMaxEnergy();
  side.regen = f.energyRegenPerTurn();
  // executeAction multiplies energy costs by this root, and maxPool divides the energy maximum by
  // it.
  side.sqrtFactor = std::sqrt(Stats::getLevelScalingFactor(f.level));
}

// The kind's number is a shift count in a 64-bit mask, and a shift by 64 or more is undefined.
static_assert(static_cast<unsigned>(EffectKind::CooldownReductionPassive) < 64, "one bit per kind");
uint64_t BattleSimulator::kindBits(const StatusEffect& effect) {
  // A zone may add damage over time to its owner by itself (ZoneEffect::spawnPerTurn).
  if (effect.is<ZoneEffect>()) return kindBit(EffectKind::Zone) | kindBit(EffectKind::DoT);
  return kindBit(effect.kind());
}

void BattleSimulator::attach(Fighter& fighter, StatusEffectPtr effect) {
  // The bits are read before the move hands the pointer on. An effect added without them would be
  // skipped by the passes that ask mayHave first.
  sideOf(fighter).kinds |= kindBits(*effect);
  addEffect(fighter, std::move(effect));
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
  // Nothing has expired, so the list, the shed count and the cached ids stay as they are.
  if (kept == list.end()) return;
  // The entries' id lists point at the ids of the effects that leave: the arena keeps them.
  for (auto it = kept; it != list.end(); ++it) {
    if (expired(*it))
      idArena_.keep(std::move(*it));
    else
      *kept++ = std::move(*it);
  }
  list.erase(kept, list.end());
  // Length alone would miss a swap: five effects, one shed and one joined is five again, and only
  // this count tells idsOf to rebuild.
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

// Returns what was really added: at 90 of 100, an amount of 25 leaves 100 and returns 10.
// Comparing with the room left avoids forming a sum that could overflow.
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
  // An energy maximum of 120 with a root of 2 gives a pool of 60.
  return static_cast<double>(side.baseMaxEnergy + fighter.grownMaxEnergy) / side.sqrtFactor;
}

void BattleSimulator::applyItemPassives(Fighter& fighter) {
  for (const EntrySlot& slot : fighter.slots) {
    if (slot.slotType != SlotType::gear || !slot.item) continue;
    for (const EffectTemplate& passive : slot.item->passives) {
      // Each battle effect is a clone, so ranking and scaling leave the item's shared template
      // untouched.
      StatusEffectPtr c = passive->clone();
      scaleFreshEffectHpForCaster(*c, fighter);
      // The slot's level becomes the rank, held to 1 to 10: level 0 ranks as 1, level 14 as 10.
      // The kind check is what makes the static cast valid.
      if (isItemPassiveKind(c->kind()))
        static_cast<ItemPassive&>(*c).rank = std::clamp<int64_t>(slot.level, 1, 10);
      attach(fighter, std::move(c));
    }
  }
}

// ---- the battle loop ----

BattleResult BattleSimulator::simulate() {
  DamageContextGuard guard;
  BattleTextScope hookTexts(textArena_);
  std::vector<BattleLog> logs;
  logs.reserve(128);
  int64_t i = 0;
  Fighter& A = a_.fighter;
  Fighter& B = b_.fighter;
  // i counts finished turns and grows by two a round. At i = 98 the first fighter takes turn 99
  // and the loop breaks, so the limit can end the battle halfway through a round.
  while (A.currentHealth > 0 && B.currentHealth > 0 && i < kMaxTurns) {
    const auto pA = loopPosition(a_);
    const auto pB = loopPosition(b_);
    // A side with no usable ability competes with priority 0.
    const int64_t prA = pA ? a_.actions[*pA]->priority : 0;
    const int64_t prB = pB ? b_.actions[*pB]->priority : 0;
    bool aFirst;
    if (prA != prB) {
      aFirst = prA > prB;
    } else {
      // Only equal priorities draw, A before B. Each adds 0 to 5 to its speed and a tie goes to A:
      // speed 10 with a draw of 1 meets speed 8 with a draw of 3 at 11, and A starts.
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
  // Logged id lists point at the effects' ids. Shed effects are in the arena already; those still
  // on the fighters are shared with it here.
  for (const Fighter* f : {&A, &B})
    for (const StatusEffectPtr& e : f->effects) idArena_.keep(e);
  BattleResult result;
  result.isTimeout = A.currentHealth > 0 && B.currentHealth > 0;
  // On a timeout the higher health wins, and equal health goes to A.
  if (result.isTimeout)
    result.winnerId = A.currentHealth >= B.currentHealth ? A.id : B.id;
  else
    result.winnerId = A.currentHealth > 0 ? A.id : B.id;
  result.logs = std::move(logs);
  result.maxTurns = kMaxTurns;
  return result;
}

std::optional<size_t> BattleSimulator::loopPosition(const Side& side) const {
  size_t index = side.loopNext;
  // Tries each position at most once: with three abilities and loopNext 2 the order is 2, 0, 1. An
  // empty loop gives none.
  for (size_t k = 0; k < side.actions.size(); ++k, index = nextInLoop(side, index))
    if (!side.usedOnce[side.idIndex[index]]) return index;
  return std::nullopt;
}

int64_t BattleSimulator::cooldownFor(const Fighter& fighter, const BattleAction& ability) const {
  const int64_t c = ability.effectiveCooldown();
  // The once-per-battle marker is passed through untouched, as subtracting turns would turn it
  // into an ordinary number.
  if (c == BattleAction::kNeverAgain) return c;
  int64_t result = c;
  if (mayHave(fighter, EffectKind::CooldownReductionPassive))
    for (const auto& e : fighter.effects)
      if (e->is<CooldownReductionPassive>()) result -= e->as<CooldownReductionPassive>().turns;
  // A cooldown of 3 with reductions of 1 and 4 comes to -2 and is raised to 1.
  return std::max<int64_t>(1, result);
}

int64_t BattleSimulator::effectiveSpeed(const Fighter& fighter) const {
  int64_t speed = fighter.baseStats.speed;
  if (!mayHave(fighter, EffectKind::StatMod) && !mayHave(fighter, EffectKind::Overgrowth))
    return std::max<int64_t>(0, speed);
  // The item passives heading the list are of neither kind.
  for (const auto& e : battleKinds(fighter)) {
    if (e->is<StatModEffect>() && e->duration() != 0)
      speed = checkedAdd(speed, e->as<StatModEffect>().speedMod);
    else if (e->is<OvergrowthEffect>())
      speed = checkedAdd(speed, -e->as<OvergrowthEffect>().penalty());
  }
  return std::max<int64_t>(0, speed);
}

bool BattleSimulator::settleDeaths(Fighter& first, Fighter& second, std::vector<BattleLog>& logs,
                                   int64_t turn) {
  // The first fighter's revival is logged before the second's.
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
      // A second owner, because the effect leaves the list below while its percent and burn are
      // still to be read.
      keepAlive = e;
      break;
    }
  }
  if (!revive) return false;
  // Spends this one revive; another on the same fighter remains for a later fall.
  revive->setDuration(0);
  shedExpired(fallen);
  // 30 percent of 250 gives 75, rounded down and at least 1 so that the fighter really stands.
  const int64_t hp =
      std::max<int64_t>(1, checkedMul(sideOf(fallen).maxHealth, revive->revivePercent) / 100);
  fallen.currentHealth = hp;
  const int64_t burn = reviveBurnPerTurn(revive->burnDamage, fallen.baseStats.attack);
  attach(other, std::make_shared<DoTEffect>(DoTEffect::Params{
                    .id = "burn",
                    .name = SharedText::literal("Ignited"),
                    .description = SharedText::literal("Burning damage"),
                    .duration = 3,
                    .damagePerTurn = burn,
                    .sourceTags = makeSourceTags({AbilityTag::fire, AbilityTag::dot}),
                    .target = EffectTarget::enemy}));
  BattleLog& entry = logs.emplace_back();
  entry.fighterId = sideOf(fallen).id;
  entry.actionName = SharedText::literal("Phoenix Rebirth");
  entry.actionType = ActionType::buff;
  // Healing is logged as negative damage, as in executeAction.
  entry.damageDealt = -hp;
  entry.turn = turn;
  entry.message =
      text(fallen.name, " rises from the ashes with ", hp, " HP! ", other.name, " is ignited!");
  entry.attackerRemainingEnergy = fallen.currentEnergy;
  entry.defenderRemainingEnergy = other.currentEnergy;
  entry.appliedEffects = {"Ignited"};
  // Read after the burn was attached, so the other fighter's list already shows it.
  entry.attackerStatusEffectIds = idsOf(fallen);
  entry.defenderStatusEffectIds = idsOf(other);
  return true;
}

}  // namespace grivvet
