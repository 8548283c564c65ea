/*
 * Declares the effects that equipped items give a fighter, as StatusEffect subclasses whose
 * strength mostly depends on rank. A passive is described by a Params value, built from it by the
 * constructor and turned back into one by params(). Numbers flow from a RankTable through valueAt
 * at the passive's current rank, so changing rank changes what its tables yield. Some kinds act
 * through overridden hooks such as onDealDamage; others declare only tables and settings, for
 * battle code that looks them up. Running counters such as thornCharges and stacks live in the
 * object and have no place in Params.
 */
#pragma once
// Item passives: the battle power of equipped items. ItemPassive is the ranked kind whose numbers
// come from per-rank tables (read at min(rank - 1, length - 1)); UniquePassiveEffect is the simpler
// unranked kind of the older items. Every passive is permanent (duration -1) and never expires.
//
// Each kind is built from a Params aggregate (designated initializers, in declaration order):
//   std::make_shared<TagDamageBonusPassive>(TagDamageBonusPassive::Params{
//       .id = "x", .name = "X", .description = "...", .targetTag = AbilityTag::fire,
//       .bonusPerRank = {0.04, 0.05, ...}});

#include <initializer_list>

#include "simulation/status_effect.h"

namespace grivvet {

// A read-only per-rank table, shared between the catalogue template and its battle copies.
template <class T>
class RankTable {
 public:
  // Allocates an empty vector instead of leaving the pointer null, because at, values and size
  // dereference it without a check. A moved-from table does hold null, so assign to it before
  // reading it again.
  RankTable() : values_(std::make_shared<const std::vector<T>>()) {}
  // Not explicit, so a braced list in a Params initializer converts directly. The list gives one
  // entry per rank: {5} is a one-entry table that yields 5 at every rank through clamping.
  RankTable(std::initializer_list<T> values)
      : values_(std::make_shared<const std::vector<T>>(values)) {}
  // Explicit, so a runtime vector never turns into a table unnoticed. The vector is taken by value
  // and moved on, which spares a second copy of its elements.
  explicit RankTable(std::vector<T> values)
      : values_(std::make_shared<const std::vector<T>>(std::move(values))) {}
  // Ten equal entries act as a constant: rank 3 reads index 2, and rank 14 is clamped to index 9,
  // with the same value.
  static RankTable filled(T value) { return RankTable(std::vector<T>(10, value)); }

  // The entry at index min(rank - 1, length - 1); 0 for an empty table.
  T at(int64_t rank) const {
    const auto& v = *values_;
    if (v.empty()) return T{};
    // With five entries, rank 3 reads index 2, rank 9 gives 8 and is pulled down to 4, and rank 0
    // gives -1 and is raised to 0.
    int64_t i = rank - 1;
    // The size is cast to signed before the subtraction and comparison; an unsigned comparison
    // would turn a negative index into a huge one and clamp it to the last entry instead of the
    // first.
    if (i > static_cast<int64_t>(v.size()) - 1) i = static_cast<int64_t>(v.size()) - 1;
    if (i < 0) i = 0;
    return v[static_cast<size_t>(i)];
  }
  const std::vector<T>& values() const { return *values_; }
  size_t size() const { return values_->size(); }

 private:
  // Copying a table copies only this pointer. The pointed-to vector is const, so no holder can
  // change the numbers under another; a different table has to be a new RankTable.
  std::shared_ptr<const std::vector<T>> values_;
};

using IntTable = RankTable<int64_t>;
using RealTable = RankTable<double>;

enum class DamageCondition { always, ownerShielded, targetStunned, targetLowHp };
enum class PostDamageProcType { randomStatDebuff, atkDebuff, selfHealPercent };
enum class TickModType { leechDefShred, leechExecute, dotSynergy, zoneBookend, zoneBlind };

// Abstract base of the ranked kinds: it holds the tag and rank, and leaves ownJson to each kind. A
// new kind also needs its own Params and an EffectKind enumerator spelled like the class, since
// the declaration macro relies on both.
class ItemPassive : public StatusEffect {
 public:
  AbilityTag targetTag;
  // Counts from 1, so rank 1 reads the first table entry.
  int64_t rank = 1;

  // True while the ability whose hit is being resolved carries targetTag.
  bool actionMatchesTag() const;

  // None of the kinds below overrides this, so they all share one turn-start behaviour.
  std::optional<SharedText> onTurnStart(Fighter& owner, Fighter& opponent) override;
  // Answers without looking at the duration, so altering the duration cannot make a ranked passive
  // expire.
  bool isExpired() const override { return false; }
  nlohmann::ordered_json childToJson() const override;
  std::string_view typeLabel() const override { return "ITEM"; }
  // The sheet and the index below select one icon together and should change together.
  // UniquePassiveEffect returns the same pair, so both families share a default badge.
  std::string_view badgeIconSheet() const override { return "stats_icons"; }
  int64_t badgeIconIndex() const override { return 12; }

  // T is deduced from the table, so an IntTable yields int64_t and a RealTable yields double, with
  // no rounding between them.
  template <class T>
  T valueAt(const RankTable<T>& table) const {
    return table.at(rank);
  }

 protected:
  ItemPassive(EffectKind kind, std::string id, SharedText name, SharedText description,
              AbilityTag targetTag, int64_t rank, std::optional<SharedText> iconSheet,
              std::optional<int64_t> iconIndex);
  // Protected, so only derived classes can copy this part. A member-wise copy of a kind takes its
  // current rank and counters along, while its tables keep pointing at the same vectors.
  ItemPassive(const ItemPassive&) = default;
  // The kind's own keys after "targetTag" and "rank".
  virtual void ownJson(nlohmann::ordered_json& j) const = 0;
};

// These fields come first in a kind's Params. Designated initializers must follow declaration
// order, so moving or inserting a field here can break the places that build passives.
#define GRIVVET_PASSIVE_COMMON_PARAMS \
  std::string id{};                   \
  SharedText name{};                  \
  SharedText description{};           \
  AbilityTag targetTag{};

// Comes after the kind's own fields, so .rank, .iconSheet and .iconIndex must be written last in
// an initializer. An omitted rank means 1.
#define GRIVVET_PASSIVE_TAIL_PARAMS      \
  int64_t rank = 1;                      \
  std::optional<SharedText> iconSheet{}; \
  std::optional<int64_t> iconIndex{};

// Must follow the nested Params, which the constructor and params() name. Cls serves as class
// name, EffectKind enumerator and className() text alike, so renaming a class alters all three.
// The closing public: keeps the members declared after the macro accessible.
#define GRIVVET_PASSIVE_DECLS(Cls)                        \
  static constexpr EffectKind Kind = EffectKind::Cls;     \
  explicit Cls(Params p);                                 \
  StatusEffectPtr clone() const override;                 \
  std::string_view className() const override {           \
    return #Cls;                                          \
  }                                                       \
  Params params() const;                                  \
                                                          \
 protected:                                               \
  void ownJson(nlohmann::ordered_json& j) const override; \
                                                          \
 public:

class TagDamageBonusPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    RealTable bonusPerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(TagDamageBonusPassive)
  RealTable bonusPerRank;
  int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target) override;
};

class TagDefPenPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    RealTable penPerRank{};
    // An omitted table reads as 0 at every rank. An empty one would as well, but this one reports
    // a size of 10 through size() and values().
    IntTable energyReduction = IntTable::filled(0);
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(TagDefPenPassive)
  RealTable penPerRank;
  IntTable energyReduction;
  int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target) override;
};

class TagDefScalingPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    RealTable scalingPerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(TagDefScalingPassive)
  RealTable scalingPerRank;
  int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target) override;
};

class ConditionalDamageBonusPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable flatBonusPerRank = IntTable::filled(0);
    RealTable percentBonusPerRank = RealTable::filled(0.0);
    DamageCondition condition = DamageCondition::always;
    // Tag matching is on unless a passive opts out; it is a separate setting from condition, whose
    // default is always.
    bool requiresTag = true;
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(ConditionalDamageBonusPassive)
  IntTable flatBonusPerRank;
  RealTable percentBonusPerRank;
  DamageCondition condition;
  bool requiresTag;
  int64_t flatBonus() const { return valueAt(flatBonusPerRank); }
  double percentBonus() const { return valueAt(percentBonusPerRank); }
  // Takes both fighters because the conditions differ in whom they concern: ownerShielded looks to
  // the passive's owner, the target ones to the other side. Both are const, so testing changes
  // neither.
  bool conditionMet(const Fighter& attacker, const Fighter& defender) const;
  int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target) override;
};

class DoubleHitPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable chancePerRank{};
    IntTable secondHitPercentPerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(DoubleHitPassive)
  IntTable chancePerRank;
  IntTable secondHitPercentPerRank;
};

class ChainDamagePassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable chainPercentPerRank{};
    IntTable stunChancePerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(ChainDamagePassive)
  IntTable chainPercentPerRank;
  IntTable stunChancePerRank;
};

class EnergyRefundPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable refundPerRank{};
    IntTable chancePerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(EnergyRefundPassive)
  IntTable refundPerRank;
  IntTable chancePerRank;
};

class BuffShieldPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable shieldHpPerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(BuffShieldPassive)
  IntTable shieldHpPerRank;
};

class DurationExtensionPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable bonusTurnsPerRank{};
    std::vector<AbilityTag> requiredTags{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(DurationExtensionPassive)
  IntTable bonusTurnsPerRank;
  // A plain vector, so each copy of the passive owns its list, unlike the shared tables. It is
  // held in addition to the single targetTag.
  std::vector<AbilityTag> requiredTags;
};

class PostDamageProcPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    PostDamageProcType procType = PostDamageProcType::randomStatDebuff;
    IntTable chancePerRank{};
    IntTable valuePerRank{};
    // Defaults to 1 at every rank; leaving it empty like the tables above would make an omitted
    // duration read as 0.
    IntTable durationPerRank = IntTable::filled(1);
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(PostDamageProcPassive)
  PostDamageProcType procType;
  IntTable chancePerRank;
  IntTable valuePerRank;
  IntTable durationPerRank;
};

class CritModifierPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    RealTable critDamageBonusPerRank{};
    IntTable defDebuffPerRank = IntTable::filled(0);
    IntTable evasionBonusPerRank = IntTable::filled(0);
    // For both thresholds 0 is a special value. A bare rank >= threshold test would pass at 0 for
    // every rank, so code reading them has to check for 0 first.
    int64_t debuffThresholdRank = 0;
    int64_t stunThresholdRank = 0;
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(CritModifierPassive)
  RealTable critDamageBonusPerRank;
  IntTable defDebuffPerRank;
  IntTable evasionBonusPerRank;
  int64_t debuffThresholdRank;  // 0 = never
  int64_t stunThresholdRank;    // 0 = never
};

class LifestealModifierPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    RealTable lifestealBonusPerRank{};
    RealTable overhealToShieldPerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(LifestealModifierPassive)
  RealTable lifestealBonusPerRank;
  RealTable overhealToShieldPerRank;
  int64_t overhealThresholdRank = 5;
  // Returns the table value at any rank. The unlock is a separate question, so a caller that needs
  // the gate must also ask overhealUnlocked().
  double overhealToShield() const { return valueAt(overhealToShieldPerRank); }
  // Rank 4 is still locked and rank 5 is the first that passes.
  bool overhealUnlocked() const { return rank > 4; }
};

class DebuffTriggerPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable atkBoostPerRank{};
    IntTable spdBoostPerRank{};
    IntTable boostDurationPerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(DebuffTriggerPassive)
  IntTable atkBoostPerRank;
  IntTable spdBoostPerRank;
  IntTable boostDurationPerRank;
};

class DodgeCounterPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable damagePerRank{};
    IntTable chancePerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(DodgeCounterPassive)
  IntTable damagePerRank;
  IntTable chancePerRank;
};

class ReflectDebuffPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable atkDebuffPerRank{};
    IntTable debuffDurationPerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(ReflectDebuffPassive)
  IntTable atkDebuffPerRank;
  IntTable debuffDurationPerRank;
};

class HealModifierPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable cleanseChancePerRank = IntTable::filled(0);
    IntTable thornDamagePerRank = IntTable::filled(0);
    IntTable thornMaxChargesPerRank = IntTable::filled(0);
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(HealModifierPassive)
  IntTable cleanseChancePerRank;
  IntTable thornDamagePerRank;
  IntTable thornMaxChargesPerRank;
  // Running state with no Params field, so params() does not carry it and a passive rebuilt that
  // way begins again from 0.
  int64_t thornCharges = 0;
  // Only reads the amount and leaves thornCharges alone; consumeThornCharge is the call that pays
  // for it.
  int64_t thornDamage() const { return valueAt(thornDamagePerRank); }
  int64_t thornMaxCharges() const { return valueAt(thornMaxChargesPerRank); }
  // Spends one charge and returns the thorn damage, or returns 0 without charges.
  int64_t consumeThornCharge();
  int64_t onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker) override;
};

class ShieldModifierPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    RealTable shieldHpBonusPerRank{};
    IntTable breakDamagePerRank{};
    int64_t stunThresholdRank = 0;
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(ShieldModifierPassive)
  RealTable shieldHpBonusPerRank;
  IntTable breakDamagePerRank;
  int64_t stunThresholdRank;
};

class StunExtensionPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable chancePerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(StunExtensionPassive)
  IntTable chancePerRank;
};

class EvasionBypassPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    IntTable bypassPerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(EvasionBypassPassive)
  IntTable bypassPerRank;
  int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target) override;
};

class TickModifierPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    TickModType modType = TickModType::leechDefShred;
    RealTable valuePerRank{};
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(TickModifierPassive)
  TickModType modType;
  RealTable valuePerRank;
};

// One of seven behaviours chosen by passiveType: "swarmkeeper", "runethread", "glintbarrel",
// "tidebreaker", "chronoshard", "deploy_lifesteal", "sporeweave"; any other text does nothing.
class GenericItemPassive final : public ItemPassive {
 public:
  struct Params {
    GRIVVET_PASSIVE_COMMON_PARAMS
    std::string passiveType{};
    RealTable param1{};
    RealTable param2 = RealTable::filled(0.0);
    RealTable param3 = RealTable::filled(0.0);
    int64_t thresholdRank = 0;
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(GenericItemPassive)
  std::string passiveType;
  RealTable param1;
  RealTable param2;
  RealTable param3;
  int64_t thresholdRank;  // stored and written only
  // A running count, not configuration: it is missing from Params, so params() drops it.
  int64_t stacks = 0;

  // The text names map onto these, with deploy_lifesteal becoming deployLifesteal. A new behaviour
  // needs an enumerator here as well as its text name.
  enum class Behaviour {
    none,
    swarmkeeper,
    runethread,
    glintbarrel,
    tidebreaker,
    chronoshard,
    deployLifesteal,
    sporeweave
  };
  Behaviour behaviour() const { return behaviour_; }
  double p2() const { return valueAt(param2); }
  int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target) override;
  std::optional<SharedText> onTurnEnd(Fighter& owner, Fighter& opponent) override;

 private:
  // Has no initializer, so the constructor must set it. Assigning the public passiveType later
  // does not update it; build a new passive to switch behaviour.
  Behaviour behaviour_;
};

class CooldownReductionPassive final : public ItemPassive {
 public:
  // Spells out the common fields by hand because targetTag is optional here. With the macro's
  // plain AbilityTag, an omitted tag would be the zero-valued one and could not be told apart from
  // a deliberate choice.
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    std::optional<AbilityTag> targetTag{};  // none means AbilityTag::buff
    // A single number rather than a table, so rank does not select it.
    int64_t turns = 0;
    GRIVVET_PASSIVE_TAIL_PARAMS
  };
  GRIVVET_PASSIVE_DECLS(CooldownReductionPassive)
  int64_t turns;
};

// The unranked passive of the older items; its behaviour is chosen by id ("thorns",
// "energy_regen"); the other ids are carried and shown but no battle rule reads them.
class UniquePassiveEffect final : public StatusEffect {
 public:
  // The enumerator is UniquePassive while className() says UniquePassiveEffect. The declaration
  // macro would force the two to match, and would add an ownJson that StatusEffect is not shown to
  // need, so the members are written out.
  static constexpr EffectKind Kind = EffectKind::UniquePassive;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    EffectTarget target = EffectTarget::self;
    // There is no isExpired override in this class, so expiry is left to the StatusEffect rule
    // instead of being fixed to false as in ItemPassive.
    int64_t duration = -1;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit UniquePassiveEffect(Params p);
  std::optional<SharedText> onTurnStart(Fighter& owner, Fighter& opponent) override;
  int64_t onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker) override;
  StatusEffectPtr clone() const override;
  std::string_view className() const override { return "UniquePassiveEffect"; }
  std::string_view typeLabel() const override { return "PASSIVE"; }
  std::string_view badgeIconSheet() const override { return "stats_icons"; }
  int64_t badgeIconIndex() const override { return 12; }
  Params params() const;
};

}  // namespace grivvet

#undef GRIVVET_PASSIVE_COMMON_PARAMS
#undef GRIVVET_PASSIVE_TAIL_PARAMS
#undef GRIVVET_PASSIVE_DECLS
