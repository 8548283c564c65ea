/*
 * Declares final subclasses of StatusEffect whose hooks receive the bearer as owner and the other
 * fighter as opponent. A Params object is consumed by the constructor, the public fields then hold
 * the live values, and params() turns them back into a Params. Some fields, such as
 * aetherPoolPercent, are absent from Params and have to be set on the finished object. Four of the
 * kinds work in onTurnStart; AutoAttackEffect works in onTurnEnd and hits the opponent instead of
 * its bearer.
 */
#pragma once
// The five effect kinds that act on their own at a fixed point of their owner's turn: damage over
// time, zones, heal over time, delayed explosions and deployed summons.
//
// Each kind is built from a Params aggregate (designated initializers, in declaration order):
//   std::make_shared<DoTEffect>(DoTEffect::Params{.id = "burn", .name = "Ignited",
//       .description = "Burning damage", .duration = 3, .damagePerTurn = 4});

#include "simulation/status_effect.h"

namespace grivvet {

// Damages its bearer at each turn start unless a DotImmunityEffect with a duration other than 0 is
// present. Mitigation reduces a tick, but never below 1.
class DoTEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::DoT;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t damagePerTurn = 0;
    double atkScaling = 0.0;
    int64_t growthPerTurn = 0;
    SourceTags sourceTags{};
    double tickHealPercent = 0.0;
    EffectTarget target = EffectTarget::enemy;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit DoTEffect(Params p);

  int64_t damagePerTurn;
  // Share of the bearer's attack added to a tick; 0 switches the term off.
  double atkScaling;
  SourceTags sourceTags;  // never null; empty when none
  // Added once for each earlier turn start: damagePerTurn 4 with growth 2 gives 4, 6, 8.
  int64_t growthPerTurn;
  double tickHealPercent;
  // Multiplies the whole tick, growth and attack share included. Not a Params field, but clone()
  // keeps it.
  int64_t stackMultiplier = 1;
  // Counts turn starts, including those blocked by immunity. It drives the growth, and clone()
  // sets it back to 0.
  int64_t tickCount = 0;

  // Damage of the next tick before mitigation; the attack term is the owner's (the victim's).
  int64_t nextTickDamage(const Fighter& owner) const;

  std::optional<SharedText> onTurnStart(Fighter& owner, Fighter& opponent) override;
  StatusEffectPtr clone() const override;
  nlohmann::ordered_json childToJson() const override;
  std::string_view className() const override { return "DoTEffect"; }
  std::string_view typeLabel() const override { return "DOT"; }
  std::string_view badgeIconSheet() const override { return "stats_icons"; }
  int64_t badgeIconIndex() const override { return 7; }
  Params params() const;
};

// Damages the fighter that bears it at each turn start, and can then add a damage-over-time effect
// and drain energy.
class ZoneEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::Zone;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t damage = 0;
    SharedText zoneName = SharedText::literal("Zone");
    double atkScaling = 0.0;
    bool blocksHealing = false;
    // Null means that nothing is spawned. The constructor keeps this very object, so later changes
    // through the caller's pointer reach the zone too.
    std::shared_ptr<DoTEffect> spawnPerTurn{};
    SourceTags sourceTags{};
    int64_t energyDrainPerTurn = 0;
    bool stealsEnergy = false;
    EffectTarget target = EffectTarget::enemy;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit ZoneEffect(Params p);
  // Needed because clone() copies through it, and a default copy would share spawnPerTurn between
  // zones.
  ZoneEffect(const ZoneEffect& other);

  int64_t damage;
  SharedText zoneName;
  double atkScaling;
  SourceTags sourceTags;
  bool blocksHealing;
  std::shared_ptr<DoTEffect> spawnPerTurn;  // owned template, deep-copied by clone
  // The drain runs only when this is above 0; otherwise stealsEnergy has no influence on the turn.
  int64_t energyDrainPerTurn;
  bool stealsEnergy;
  // Handed to AetherPayload::damage together with the raw damage. Set after construction; copies
  // and clones keep it.
  double aetherPoolPercent = 0.0;
  int64_t tickCount = 0;

  std::optional<SharedText> onTurnStart(Fighter& owner, Fighter& opponent) override;
  StatusEffectPtr clone() const override;
  nlohmann::ordered_json childToJson() const override;
  std::string_view className() const override { return "ZoneEffect"; }
  std::string_view typeLabel() const override { return "ZONE"; }
  std::string_view badgeIconSheet() const override { return "ui_icons"; }
  int64_t badgeIconIndex() const override { return 9; }
  Params params() const;
};

// Restores a fixed amount at each turn start, up to the bearer's total health. Turns on which
// healing is blocked still pass through the countdown.
class HealOverTimeEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::HealOverTime;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t healAmount = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit HealOverTimeEffect(Params p);

  int64_t healAmount;

  std::optional<SharedText> onTurnStart(Fighter& owner, Fighter& opponent) override;
  StatusEffectPtr clone() const override;
  nlohmann::ordered_json childToJson() const override;
  std::string_view className() const override { return "HealOverTimeEffect"; }
  std::string_view typeLabel() const override { return "REGEN"; }
  std::string_view badgeIconSheet() const override { return "ui_icons"; }
  int64_t badgeIconIndex() const override { return 7; }
  Params params() const;
};

// Waits until duration_ is 1 at a turn start, then damages its bearer once and can reward the
// opponent with energy.
class DelayedTriggerEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::DelayedTrigger;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t damage = 0;
    int64_t casterMaxEnergyGrowthPercent = 0;
    int64_t casterEnergyRefill = 0;
    EffectTarget target = EffectTarget::enemy;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit DelayedTriggerEffect(Params p);

  int64_t damage;
  // This or casterEnergyRefill being above 0 is enough to trigger the reward, and both are then
  // passed on together.
  int64_t casterMaxEnergyGrowthPercent;
  int64_t casterEnergyRefill;
  double aetherPoolPercent = 0.0;

  std::optional<SharedText> onTurnStart(Fighter& owner, Fighter& opponent) override;
  // Only exactly 0 counts, the value the explosion sets. A bomb below 0 is not expired and keeps
  // counting down without going off.
  bool isExpired() const override { return duration_ == 0; }
  StatusEffectPtr clone() const override;
  nlohmann::ordered_json childToJson() const override;
  std::string_view className() const override { return "DelayedTriggerEffect"; }
  std::string_view typeLabel() const override { return "BOMB"; }
  std::string_view badgeIconSheet() const override { return "ui_icons"; }
  int64_t badgeIconIndex() const override { return 9; }
  Params params() const;
};

// Stays on the fighter that deployed it and fires at the opponent at turn end, so the attack share
// is the deployer's own.
class AutoAttackEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::AutoAttack;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t damage = 0;
    SharedText attackName = SharedText::literal("Barrage");
    double atkScaling = 0.0;
    std::optional<int64_t> hp{};  // none means maxHp
    int64_t maxHp = 20;
    int64_t energyDrainPerHit = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit AutoAttackEffect(Params p);

  int64_t damage;
  SharedText attackName;
  double atkScaling;
  // At 0 or below the summon stops firing and counts as expired, whatever duration is left.
  int64_t hp;
  int64_t maxHp;
  int64_t energyDrainPerHit;
  double aetherPoolPercent = 0.0;

  std::optional<SharedText> onTurnEnd(Fighter& owner, Fighter& opponent) override;
  // The same two conditions stop onTurnEnd, so the two places have to change together.
  bool isExpired() const override { return duration_ == 0 || hp <= 0; }
  StatusEffectPtr clone() const override;
  nlohmann::ordered_json childToJson() const override;
  std::string_view className() const override { return "AutoAttackEffect"; }
  std::string_view typeLabel() const override { return "BUFF"; }
  std::string_view badgeIconSheet() const override { return "stats_icons"; }
  int64_t badgeIconIndex() const override { return 9; }
  Params params() const;
};

}  // namespace grivvet
