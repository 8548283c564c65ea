#pragma once
// Fighter: the persistent record of one creature fighter (identity, species, base stats, the one
// list of gear, loop and inventory slots, progress) plus its state during a battle (health,
// energy, grown maximum energy, active status effects), which is never serialised.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/entry_slot.h"
#include "models/equipment.h"
#include "models/species.h"
#include "simulation/battle_action.h"
#include "simulation/stats.h"
#include "simulation/status_effect.h"

namespace grivvet {

struct RewardOption;

class Fighter {
 public:
  // Bounds on what a decoded fighter may hold, so hostile data cannot make one record cost
  // unbounded work in a battle (the effect list is bounded by kMaxEffectsPerFighter).
  static constexpr std::size_t kMaxSlots = 1000;
  static constexpr std::size_t kMaxLoopEntries = 64;

  // Constructor arguments; designated initializers name them: Fighter({.id = ..., ...}).
  struct Init {
    std::string id{};
    std::string name{};
    Species species = Species::bear;
    Stats baseStats{};
    std::vector<EntrySlot> slots{};
    std::int64_t level = 1;
    std::int64_t xp = 0;
    std::int64_t gold = 0;
    std::int64_t score = 0;
    std::string league = "Rookie";
    std::optional<std::string> countryCode{};
    std::vector<bool> battleHistory{};
    EffectList effects{};
  };
  // Starts at full health (gear included) and full energy, with no growth.
  explicit Fighter(Init init);

  // Copies clone every effect: two fighters never share a mutable effect.
  Fighter(const Fighter& other);
  Fighter& operator=(const Fighter& other);
  Fighter(Fighter&&) noexcept = default;
  Fighter& operator=(Fighter&&) noexcept = default;
  ~Fighter();

  std::string id;
  std::string name;
  Stats baseStats;
  std::vector<EntrySlot> slots;
  Species species = Species::bear;
  std::int64_t level = 1;
  std::int64_t xp = 0;
  std::int64_t gold = 0;
  std::int64_t score = 0;
  std::string league = "Rookie";
  std::optional<std::string> countryCode;
  std::int64_t currentHealth = 0;
  std::int64_t currentEnergy = 0;
  std::vector<bool> battleHistory;
  EffectList effects;
  std::int64_t grownMaxEnergy = 0;

  struct Changes {
    std::optional<Stats> baseStats{};
    std::optional<std::int64_t> gold{};
    std::optional<std::int64_t> level{};
    std::optional<std::string> name{};
    std::optional<std::vector<EntrySlot>> slots{};
    std::optional<std::int64_t> xp{};
  };
  // A new fighter through the constructor: full health and energy, no growth, cloned effects.
  Fighter copyWith(Changes changes) const;

  // Keys in this order: id, name, species, baseStats, slots, level, xp, gold, score, league,
  // countryCode (null when none), battleHistory. Battle state is never written.
  nlohmann::ordered_json toJson() const;
  // Throws DecodeError on a missing required key, a wrong JSON type, a slot naming no catalogue
  // entry, or more than kMaxSlots slots / kMaxLoopEntries loop abilities. Unknown species: bear.
  static Fighter fromJson(const nlohmann::ordered_json& json);

  double levelFactor() const { return Stats::getLevelScalingFactor(level); }
  // Base stats scaled by level (energy unscaled) plus the unscaled stats of worn items.
  Stats totalStats() const;
  std::int64_t baseMaxEnergy() const;
  // baseMaxEnergy + grownMaxEnergy, the ceiling of currentEnergy.
  std::int64_t maxEnergy() const;
  double maxPool() const;
  std::int64_t energyRegenPerTurn() const;
  // The loop abilities ordered by slot index.
  std::vector<ActionPtr> actions() const;
  // True while a healing-blocking zone with a non-zero duration is on the fighter.
  bool healingBlocked() const;
  Equipment equipment() const;
  Inventory inventory() const;

  std::int64_t gainEnergy(std::int64_t amount);
  std::int64_t loseEnergy(std::int64_t amount);
  std::int64_t growMaxEnergy(std::int64_t percent);
  void removeExpiredEffects();

  // Item and ability rewards change this fighter's slots in place and return it; stat, gold and
  // experience rewards return a new fighter; anything else returns this fighter unchanged.
  Fighter applyReward(const RewardOption& option);

 private:
  friend class BattleSimulator;

  std::int64_t smallestFreeInventoryIndex() const;

  // The record of `source` (identity, stats, progress) with these slots and effects, and the
  // battle state at its start values (zero).
  Fighter(const Fighter& source, std::vector<EntrySlot> slotList, EffectList effectList);
  // The engine's battle copy: full health and energy, no growth, cloned effects, its total stats
  // fixed. Inventory slots are left out: no rule of a battle reads them, and the derived stats
  // walk the slot list on every call.
  struct BattleCopy {};
  Fighter(const Fighter& source, BattleCopy);

  // totalStats of a battle copy, whose level, base stats and gear stay fixed while effect hooks
  // ask for it many times a turn. Set only by the engine on its own copies; never copied.
  std::optional<Stats> fixedTotals_;
};

}  // namespace grivvet
