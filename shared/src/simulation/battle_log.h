#pragma once
// BattleLog: one event of a battle (an ability used, an effect ticking, a stun, a revival) as the
// battle scene, the HUD and the combat log replay it. Plain data with its JSON form.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simulation/ability_enums.h"
#include "simulation/shared_text.h"
#include "simulation/status_effect.h"

namespace grivvet {

// An immutable list of texts that log entries share: the names of the effects an ability applies,
// the ids of a fighter's effects at one moment. The engine's lists point at the ids of the effects
// themselves (an effect's id never changes), which the battle keeps alive for as long as any of
// its lists lives, so an entry costs no copy of the texts; decoded entries hold their own texts.
class TextList {
 public:
  TextList() = default;
  TextList(std::vector<std::string> ids);  // NOLINT: implicit, reads like a list
  TextList(std::initializer_list<std::string> ids) : TextList(std::vector<std::string>(ids)) {}

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const std::string& operator[](size_t i) const { return *items_[i]; }
  std::vector<std::string> toVector() const;
  // True when the list was built from exactly these effect objects, in this order.
  bool builtFrom(const EffectList& effects) const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;
    const_iterator(const TextList* list, size_t i) : list_(list), i_(i) {}
    reference operator*() const { return (*list_)[i_]; }
    pointer operator->() const { return &(*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      auto old = *this;
      ++i_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const TextList* list_;
    size_t i_;
  };
  using iterator = const_iterator;
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  bool operator==(const TextList& other) const;
  bool operator==(const std::vector<std::string>& other) const { return *this == TextList(other); }

  // Builds the effect-id lists of one battle. The lists point at the effects' ids; the arena's
  // store holds every effect that leaves a fighter (keep) and the lists' pointer blocks, and lives
  // while any list cut from it does. A few allocations per battle instead of one per list.
  class Arena {
   public:
    Arena();
    TextList ofEffects(const EffectList& effects);
    // Keeps an effect alive for the lists: called for each effect a fighter sheds.
    void keep(StatusEffectPtr effect);

   private:
    struct Store;
    // Kept under 1 KiB: larger requests make glibc's malloc sweep its small-chunk caches first.
    static constexpr size_t kBlockSize = 96;
    std::shared_ptr<Store> store_;
    const std::string** at_ = nullptr;
    size_t left_ = 0;
  };

 private:
  std::shared_ptr<const void> keep_;  // whatever holds the texts and the pointer block
  const std::string* const* items_ = nullptr;
  size_t count_ = 0;
};

struct BattleLog {
  // User-provided on purpose: with the implicit constructor, `emplace_back()` value-initialises,
  // zero-filling the whole entry before the member initialisers write it again.
  BattleLog() {}  // NOLINT(modernize-use-equals-default)

  // Shared texts: the engine hands every entry of a fighter or an ability the same text.
  SharedText fighterId{};
  SharedText actionName{};
  int64_t damageDealt = 0;  // negative: a heal of that size
  int64_t turn = 0;
  SharedText message{};
  bool isDefend = false;  // kept in the format; never set by the engine
  bool isDodge = false;
  bool isCrit = false;
  int64_t attackerRemainingEnergy = 0;
  int64_t defenderRemainingEnergy = 0;
  bool success = true;
  ActionType actionType = ActionType::attack;
  int64_t missingEnergy = 0;  // kept in the format; always 0
  int64_t energyGain = 0;
  TextList appliedEffects{};
  TextList attackerStatusEffectIds{};
  TextList defenderStatusEffectIds{};
  bool isCooldownSkip = false;
  std::optional<int64_t> actionIndex{};
  std::optional<SharedText> comboId{};
  std::optional<SharedText> comboFxId{};
  std::optional<int64_t> comboStep{};
  std::optional<int64_t> comboSize{};
  int64_t energyDrained = 0;
  int64_t energyStolen = 0;
  std::optional<std::string> energyDrainedFromId{};
  int64_t maxEnergyGrowth = 0;
  std::optional<std::string> maxEnergyGrowthForId{};
  std::optional<int64_t> attackerMaxEnergy{};
  std::optional<int64_t> defenderMaxEnergy{};
  int64_t tickHeal = 0;
  int64_t lifestealHeal = 0;

  bool operator==(const BattleLog&) const = default;

  // The seventeen fixed keys, then the optional ones only when set.
  nlohmann::ordered_json toJson() const;
  // Throws DecodeError on a missing required key, a value of another JSON type or an unknown
  // action type name. Keys outside the format are ignored.
  static BattleLog fromJson(const nlohmann::ordered_json& json);
};

}  // namespace grivvet
