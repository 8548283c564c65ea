#pragma once
// StatusEffect: the base of every effect a fighter carries during a battle (damage and healing
// over time, shields, stat changes, stuns, summons, item passives). Kinds are told apart by their
// exact class, which each effect also reports as an EffectKind so the engine can test it cheaply.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "simulation/ability_enums.h"
#include "simulation/shared_text.h"

namespace grivvet {

class Fighter;
class StatusEffect;

// Effects are owned through shared pointers: the turn loop walks a snapshot of a fighter's list,
// and an effect removed from the list during that walk must stay alive until the walk ends.
using StatusEffectPtr = std::shared_ptr<StatusEffect>;
using EffectList = std::vector<StatusEffectPtr>;

// Tags of the ability that applied a damage over time or a zone: insertion-ordered, never changed
// after construction and shared between copies of the effect.
using SourceTags = std::shared_ptr<const std::vector<AbilityTag>>;
SourceTags makeSourceTags(std::vector<AbilityTag> tags);
bool containsTag(const SourceTags& tags, AbilityTag tag);

// The side an effect is designed for; informational only (written by index).
enum class EffectTarget { self, enemy };

// What a shield absorbs (written by index).
enum class ShieldVariant { physical, magical };

// The energy moved by one hook or one hit; its values go into the battle log entry.
struct EnergyEvent {
  int64_t energyDrained = 0;
  int64_t energyStolen = 0;
  std::optional<std::string> energyDrainedFromId{};
  int64_t maxEnergyGrowth = 0;
  std::optional<std::string> maxEnergyGrowthForId{};

  // A hook keeps its event only when it moved something.
  bool movedAnything() const {
    return energyDrained != 0 || energyStolen != 0 || maxEnergyGrowth != 0;
  }
};

// Exact class of an effect. The first nineteen are the battle kinds, then the unranked passive,
// then the twenty-two ranked item passives.
enum class EffectKind : uint8_t {
  DoT,
  Zone,
  HealOverTime,
  DelayedTrigger,
  AutoAttack,
  Shield,
  DamageMitigation,
  Reflect,
  DodgeReflect,
  Evasion,
  Accuracy,
  DamageBuff,
  StatMod,
  Overgrowth,
  Stun,
  Invulnerability,
  DebuffImmunity,
  DotImmunity,
  Revive,
  UniquePassive,
  TagDamageBonusPassive,
  TagDefPenPassive,
  TagDefScalingPassive,
  ConditionalDamageBonusPassive,
  DoubleHitPassive,
  ChainDamagePassive,
  EnergyRefundPassive,
  BuffShieldPassive,
  DurationExtensionPassive,
  PostDamageProcPassive,
  CritModifierPassive,
  LifestealModifierPassive,
  DebuffTriggerPassive,
  DodgeCounterPassive,
  ReflectDebuffPassive,
  HealModifierPassive,
  ShieldModifierPassive,
  StunExtensionPassive,
  EvasionBypassPassive,
  TickModifierPassive,
  GenericItemPassive,
  CooldownReductionPassive,
};

bool isItemPassiveKind(EffectKind kind);

// The base fields every kind's constructor takes.
struct EffectInfo {
  std::string id{};
  SharedText name{};
  SharedText description{};
  int64_t duration = 0;
  EffectTarget target = EffectTarget::self;
  std::optional<SharedText> iconSheet{};
  std::optional<int64_t> iconIndex{};

  // The fields every kind's construction parameters share, moved out of them.
  template <class Params>
  static EffectInfo takeFrom(Params& p) {
    return EffectInfo{.id = std::move(p.id),
                      .name = std::move(p.name),
                      .description = std::move(p.description),
                      .duration = p.duration,
                      .target = p.target,
                      .iconSheet = std::move(p.iconSheet),
                      .iconIndex = p.iconIndex};
  }
};

class StatusEffect {
 public:
  virtual ~StatusEffect() = default;

  EffectKind kind() const { return kind_; }
  template <class T>
  bool is() const {
    return kind_ == T::Kind;
  }
  template <class T>
  T& as() {
    return static_cast<T&>(*this);
  }
  template <class T>
  const T& as() const {
    return static_cast<const T&>(*this);
  }

  std::string id;
  SharedText name;
  SharedText description;
  EffectTarget target;
  std::optional<SharedText> iconSheet;
  std::optional<int64_t> iconIndex;
  // When set, the next turn-start hook only clears it instead of counting down.
  bool skipFirstTick = false;
  // Energy moved by the hook that is running; the turn loop takes it right after the hook.
  std::optional<EnergyEvent> pendingEnergyEvent;

  // Overgrowth reports -1 and ignores writes; every other kind reads and writes the field.
  int64_t duration() const { return kind_ == EffectKind::Overgrowth ? -1 : duration_; }
  void setDuration(int64_t value) {
    if (kind_ != EffectKind::Overgrowth) duration_ = value;
  }
  bool isDebuff() const { return isDebuff_; }

  virtual std::optional<SharedText> onTurnStart(Fighter& owner, Fighter& opponent);
  virtual std::optional<SharedText> onTurnEnd(Fighter& owner, Fighter& opponent);
  virtual int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target);
  virtual int64_t onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker);
  virtual bool isExpired() const { return duration() == 0; }

  // A new, independent effect of the same kind with the current values (skip flag and pending
  // event cleared, per-kind counters reset).
  virtual StatusEffectPtr clone() const = 0;

  // "type", base keys, then the kind's own keys.
  nlohmann::ordered_json toJson() const;
  virtual nlohmann::ordered_json childToJson() const;

  virtual std::string_view className() const = 0;
  virtual std::string_view typeLabel() const = 0;
  virtual std::string_view badgeIconSheet() const = 0;
  virtual int64_t badgeIconIndex() const = 0;

 protected:
  StatusEffect(EffectKind kind, EffectInfo info, bool isDebuff);
  StatusEffect(const StatusEffect&) = default;
  StatusEffect& operator=(const StatusEffect&) = delete;

  // The countdown shared by most kinds: clears the skip flag, or counts a positive duration down.
  void baseCountdown();
  EffectInfo info() const;

  int64_t duration_;
  bool isDebuff_;

 private:
  EffectKind kind_;
};

// Lowers a fighter's current health, never below 0.
void loseHealth(Fighter& fighter, int64_t amount);

// Bound on a fighter's effect list: fighters come from outside data, and a list past this size is
// only reached by runaway stacking. Appends beyond it are dropped.
inline constexpr std::size_t kMaxEffectsPerFighter = 200;
// Appends an effect to the fighter's list unless the list is full; says whether it was added.
bool addEffect(Fighter& fighter, StatusEffectPtr effect);

}  // namespace grivvet
