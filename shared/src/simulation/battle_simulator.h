#pragma once
// BattleSimulator: the deterministic battle engine. Two fighters and a seed in, a BattleResult with
// the winner and every log entry out; the same fighters and seed always give the same log, entry
// for entry, here and on the game server. Works on copies: the caller's fighters never change.
//
//   BattleResult result = BattleSimulator(player, opponent, seed).simulate();
//
// Not re-entrant: a thread resolves one battle at a time (see DamageContext).

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "simulation/battle_random.h"
#include "simulation/battle_result.h"
#include "simulation/fighter.h"

namespace grivvet {

class CombinedBattleAction;
struct ActionEngineData;

class BattleSimulator {
 public:
  static constexpr int64_t kMaxTurns = 99;

  BattleSimulator(const Fighter& fighterA, const Fighter& fighterB, int64_t seed);
  // The same, drawing from the given source, when there is one, instead of the seeded generator
  // (tests).
  BattleSimulator(const Fighter& fighterA, const Fighter& fighterB, int64_t seed,
                  std::unique_ptr<RandomSource> random);

  // Runs the battle. Called once per simulator. Errors of effects or abilities propagate.
  BattleResult simulate();

  // The battle copies, in their state after the last turn. They carry the gear and loop slots but
  // no inventory slots, which no rule of a battle reads.
  const Fighter& fighterA() const { return a_.fighter; }
  const Fighter& fighterB() const { return b_.fighter; }

 private:
  static constexpr size_t kEffectsReserve = 32;

  // Turns left per distinct ability id of a loop (abilities that share an id share the entry).
  using Cooldowns = std::vector<int64_t>;

  struct Side {
    Fighter fighter;
    SharedText id{};                   // the fighter's id, as every entry of its turns logs it
    std::vector<ActionPtr> actions{};  // the loop; slots never change during a battle
    std::vector<size_t> idIndex{};     // per loop position: its ability id's entry below
    size_t loopNext = 0;               // the loop index the next turn starts looking from
    Cooldowns cooldowns{};
    std::vector<char> usedOnce{};  // per distinct ability id
    // Derived values that cannot change during a battle (level, base stats and gear are fixed).
    int64_t maxHealth = 0;
    int64_t baseMaxEnergy = 0;
    int64_t regen = 0;
    double sqrtFactor = 1.0;
    // The last id list written for this fighter; reused while its effects stay the same.
    TextList ids{};
    size_t idsLength = 0;  // the length of the effect list it was built from
    uint64_t idsSheds = 0;
    uint64_t sheds = 0;  // times shedExpired removed effects from this fighter
    // The item passives at the head of the effect list: they never expire, and effects only ever
    // join at the end, so they stay there all battle.
    size_t passivePrefix = 0;
    uint64_t kinds = 0;  // a bit per effect kind that can have been on the fighter this battle
  };

  struct ComboMarkers {
    const SharedText* comboId = nullptr;
    std::optional<int64_t> comboStep;
    std::optional<int64_t> comboSize;
  };

  void applyItemPassives(Fighter& fighter);
  void executeTurn(Side& actor, Side& opponent, std::vector<BattleLog>& logs, int64_t turn);
  // The loop index of the side's next usable ability, from loopNext on, wrapping; none when every
  // ability of the loop was once-per-battle and is spent.
  std::optional<size_t> loopPosition(const Side& side) const;
  static size_t nextInLoop(const Side& side, size_t index) {
    return index + 1 < side.actions.size() ? index + 1 : 0;
  }
  int64_t cooldownFor(const Fighter& fighter, const BattleAction& ability) const;
  int64_t effectiveSpeed(const Fighter& fighter) const;
  // Inline: called twice per log entry, and an optional returned from an out-of-line call makes a
  // round trip through memory.
  std::optional<int64_t> grownMax(const Fighter& fighter) const {
    if (fighter.grownMaxEnergy < 1) return std::nullopt;
    return sideOf(fighter).baseMaxEnergy + fighter.grownMaxEnergy;
  }
  Side& sideOf(const Fighter& fighter) { return &fighter == &a_.fighter ? a_ : b_; }
  const Side& sideOf(const Fighter& fighter) const { return &fighter == &a_.fighter ? a_ : b_; }
  // The fighter's effects after the item passives heading its list (Side::passivePrefix): the only
  // ones a search for a battle kind needs to read.
  std::span<const StatusEffectPtr> battleKinds(const Fighter& fighter) const {
    return std::span(fighter.effects).subspan(sideOf(fighter).passivePrefix);
  }
  // False when no effect of the kind can be on the fighter: every effect that joins a fighter's
  // list sets its kind's bit (attach, kindBits), and bits are never cleared. Lets the passes over
  // the list skip kinds the battle has not seen.
  bool mayHave(const Fighter& fighter, EffectKind kind) const {
    return (sideOf(fighter).kinds & kindBit(kind)) != 0;
  }
  bool healingBlocked(const Fighter& fighter) const {
    return mayHave(fighter, EffectKind::Zone) && fighter.healingBlocked();
  }
  const TextList& idsOf(const Fighter& fighter);
  // Fighter::removeExpiredEffects, handing the effects that leave to the id arena.
  void shedExpired(Fighter& fighter);
  // addEffect, noting the kind in the side's mask.
  void attach(Fighter& fighter, StatusEffectPtr effect);
  static uint64_t kindBit(EffectKind kind) { return uint64_t{1} << static_cast<unsigned>(kind); }
  // The bits of the kinds an effect can bring onto its fighter.
  static uint64_t kindBits(const StatusEffect& effect);
  // Visits the effects of kind T on the fighter as the list is when the pass starts (effects the
  // visitor adds are not visited).
  template <class T, class F>
  void forEach(Fighter& fighter, F&& visit);
  // Fighter::gainEnergy, maximum health and aether pool with the side's cached values.
  int64_t gainEnergy(Fighter& fighter, int64_t amount);
  void healCapped(Fighter& fighter, int64_t amount);
  double maxPool(const Fighter& fighter);
  static void cacheDerived(Side& side);
  // A message joined from texts and integers, cut from the battle's text arena.
  template <class... Parts>
  SharedText text(const Parts&... parts);
  static void indexLoop(Side& side);
  // Checked after every hook: the common case, both alive, stays inline.
  bool anyDead(Fighter& first, Fighter& second, std::vector<BattleLog>& logs, int64_t turn) {
    if (first.currentHealth > 0 && second.currentHealth > 0) return false;
    return settleDeaths(first, second, logs, turn);
  }
  // Revives the fallen where an effect allows; true when one of them stays down.
  bool settleDeaths(Fighter& first, Fighter& second, std::vector<BattleLog>& logs, int64_t turn);
  bool tryRevive(Fighter& fallen, Fighter& other, std::vector<BattleLog>& logs, int64_t turn);

  void executeAction(Fighter& caster, Fighter& target, const ActionPtr& ability,
                     std::vector<BattleLog>& logs, int64_t turn, Cooldowns& cooldowns,
                     int64_t loopIndex, const ComboMarkers& markers);
  void executeCombined(Fighter& attacker, Fighter& defender, const CombinedBattleAction& combo,
                       std::vector<BattleLog>& logs, int64_t turn, Cooldowns& cooldowns,
                       int64_t loopIndex);
  void applyTargetEffects(Fighter& caster, Fighter& target, const BattleAction& ability,
                          const ActionEngineData& use, double poolFraction,
                          std::vector<std::string>& names);

  Side a_;
  Side b_;
  int64_t seed_;
  BattleRandom seededRandom_;
  std::unique_ptr<RandomSource> givenRandom_;  // a test's scripted draws, else none
  RandomSource* rng_;                          // the source the battle draws from
  // Scratch lists of one ability use, reused from use to use.
  std::vector<const StatusEffect*> candidates_;
  EffectList selfEffectsScratch_;
  TextList::Arena idArena_;      // the status-id lists of this battle's entries
  SharedText::Arena textArena_;  // the messages of this battle's entries
  // Buffers of the turn-hook passes, reused from turn to turn.
  std::vector<StatusEffect*> startSnapshot_;
  std::vector<StatusEffect*> endSnapshot_;
};

}  // namespace grivvet
