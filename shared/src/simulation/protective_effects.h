/*
 * Declares one final StatusEffect subclass per effect kind. A caller fills the nested Params and
 * passes it to the constructor. The values then live in public, mutable fields that params() reads
 * back. Kinds that act on a hit or a turn override onDealDamage, onReceiveDamage or onTurnStart;
 * the rest override no hook and matter only where other code looks them up. A single macro adds
 * the same block of overrides to each class and is undefined at the end, so it does not leak into
 * includers.
 */
#pragma once
// The effect kinds that change how hits are dealt and received, change stats, control turns or
// protect their owner. Several are pure data that the battle engine reads where it resolves hits.
// Each kind is built from a Params aggregate; params() returns the current values in that form.

#include "simulation/over_time_effects.h"
#include "simulation/status_effect.h"

namespace grivvet {

// Use it in a public section after the nested Params, since its last line names that type. It only
// declares clone(), childToJson() and params(), so a new kind must define those three itself.
// className() is the stringised class name, so renaming a class changes the text it returns. Label
// and Sheet must be string literals, because the functions return views of them. Labels are not
// unique (REFLECT, STATS and IMMUNE each serve two kinds), so tell kinds apart by Kind.
#define GRIVVET_EFFECT_KIND_DECLS(Cls, Label, Sheet, Cell) \
  StatusEffectPtr clone() const override;                  \
  nlohmann::ordered_json childToJson() const override;     \
  std::string_view className() const override {            \
    return #Cls;                                           \
  }                                                        \
  std::string_view typeLabel() const override {            \
    return Label;                                          \
  }                                                        \
  std::string_view badgeIconSheet() const override {       \
    return Sheet;                                          \
  }                                                        \
  int64_t badgeIconIndex() const override {                \
    return Cell;                                           \
  }                                                        \
  Params params() const;

class ShieldEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::Shield;
  // Every member has a default, so a caller can name just the ones it needs with designated
  // initializers. Those must follow declaration order, so moving a member breaks such callers.
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t shieldHealth = 0;
    double hpScaling = 0.0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    // An empty optional stays distinct from 0, so cell 0 can still be asked for explicitly.
    std::optional<int64_t> iconIndex{};
  };
  // Explicit, so a Params never turns into an effect unnoticed; taken by value, so a caller can
  // move its strings in.
  explicit ShieldEffect(Params p);

  // Not part of Params, so params() cannot carry it. Code that rebuilds a shield from Params has
  // to set the variant separately.
  ShieldVariant variant = ShieldVariant::physical;
  int64_t shieldHealth;
  double hpScaling;
  // Also missing from Params: a shield rebuilt through params() does not learn whether its source
  // had already been scaled.
  bool hpScalingApplied = false;

  std::optional<SharedText> onTurnStart(Fighter& owner, Fighter& opponent) override;
  int64_t onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker) override;
  // Shield is the one kind here that replaces the base class's expiry test; the others inherit it.
  bool isExpired() const override;
  GRIVVET_EFFECT_KIND_DECLS(ShieldEffect, "SHIELD", "ui_icons", 6)

 private:
  // Takes the owner as const, so scaling can change the shield but not the fighter.
  void applyHpScaling(const Fighter& owner);
};

class DamageMitigationEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::DamageMitigation;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    double mitigationFactor = 0.0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit DamageMitigationEffect(Params p);
  double mitigationFactor;
  int64_t onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker) override;
  GRIVVET_EFFECT_KIND_DECLS(DamageMitigationEffect, "DEFENSE", "ui_icons", 6)
};

// Works from inside the hit: the hook receives the attacker by mutable reference, which is what
// lets the effect reach the fighter who struck.
class ReflectEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::Reflect;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t reflectAmount = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit ReflectEffect(Params p);
  int64_t reflectAmount;
  int64_t onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker) override;
  GRIVVET_EFFECT_KIND_DECLS(ReflectEffect, "REFLECT", "ui_icons", 6)
};

// Has the same fields, label and badge as ReflectEffect but overrides no hit hook, so
// reflectAmount does nothing until other code reads it. Only Kind and className() tell the two
// apart.
class DodgeReflectEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::DodgeReflect;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t reflectAmount = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit DodgeReflectEffect(Params p);
  int64_t reflectAmount;
  GRIVVET_EFFECT_KIND_DECLS(DodgeReflectEffect, "REFLECT", "ui_icons", 6)
};

// Pure data: chanceBonus counts only where other code reads it, and its default of 0 adds nothing.
class EvasionEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::Evasion;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t chanceBonus = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit EvasionEffect(Params p);
  int64_t chanceBonus;
  GRIVVET_EFFECT_KIND_DECLS(EvasionEffect, "EVASION", "ui_icons", 6)
};

// Two separate bonuses in one effect, both pure data. Each defaults to 0, so an effect can raise
// one and leave the other alone.
class AccuracyEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::Accuracy;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t critChanceBonus = 0;
    int64_t accuracyBonus = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit AccuracyEffect(Params p);
  int64_t critChanceBonus;
  int64_t accuracyBonus;
  GRIVVET_EFFECT_KIND_DECLS(AccuracyEffect, "ACCURACY", "ui_icons", 5)
};

class DamageBuffEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::DamageBuff;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    // Starts at 1.0, the neutral value for a product, where the other double fields in these
    // Params start at 0.0. A default of 0.0 would wipe out the damage of a buff that sets only
    // flatBonus.
    double multiplier = 1.0;
    int64_t flatBonus = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit DamageBuffEffect(Params p);
  double multiplier;
  int64_t flatBonus;
  int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target) override;
  GRIVVET_EFFECT_KIND_DECLS(DamageBuffEffect, "BUFF", "stats_icons", 9)
};

class StatModEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::StatMod;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    int64_t speedMod = 0;
    int64_t defenseMod = 0;
    int64_t attackMod = 0;
    double defenseModPercent = 0.0;
    double speedModPercent = 0.0;
    double attackModPercent = 0.0;
    // Only this Params has the flag, and the class declares no field of its own for it. It does
    // not influence target, which still defaults to self, so a debuff meant for the enemy must set
    // both.
    bool isDebuff = false;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit StatModEffect(Params p);
  int64_t speedMod;
  int64_t defenseMod;
  int64_t attackMod;
  double defenseModPercent;
  double speedModPercent;  // stored and written only; no battle rule reads it
  double attackModPercent;
  int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target) override;
  int64_t onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker) override;
  GRIVVET_EFFECT_KIND_DECLS(StatModEffect, "STATS", "stats_icons", 9)
};

// Vines that tighten every turn; never expires and ignores duration writes.
class OvergrowthEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::Overgrowth;
  // The only Params with a ready id, name and description, so an empty one is usable. It has no
  // duration member, in keeping with an effect that never expires.
  struct Params {
    std::string id = "overgrowth";
    // literal() keeps a bare view and no count, so only text that outlives every copy may be
    // passed; a temporary string would leave the name dangling.
    SharedText name = SharedText::literal("Overgrowth");
    SharedText description = SharedText::literal("Vines bind tighter every turn");
    int64_t layers = 1;
    EffectTarget target = EffectTarget::enemy;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit OvergrowthEffect(Params p);
  int64_t stepPerLayer = 2;
  // penalty() is worked out from this on each call, so a change counts at once. Layers 1, 2, 3 and
  // 4 give 2, 6, 12 and 20: layer n adds 2n to the total.
  int64_t layers;
  // layers x (layers + 1): the triangular number of layers times the step of 2.
  int64_t penalty() const { return layers * (layers + 1); }
  std::optional<SharedText> onTurnStart(Fighter& owner, Fighter& opponent) override;
  int64_t onDealDamage(Fighter& owner, int64_t damage, Fighter& target) override;
  int64_t onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker) override;
  GRIVVET_EFFECT_KIND_DECLS(OvergrowthEffect, "STATS", "stats_icons", 9)
};

// Has no strength and no hook; its presence and its duration are all that other code can read.
// Like Overgrowth it targets the enemy by default, while the other kinds default to self.
class StunEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::Stun;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    EffectTarget target = EffectTarget::enemy;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit StunEffect(Params p);
  GRIVVET_EFFECT_KIND_DECLS(StunEffect, "STUN", "ui_icons", 9)
};

// Unlike the marker kinds, this one acts through the damage hook. It has no amount to tune, only a
// duration.
class InvulnerabilityEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::Invulnerability;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit InvulnerabilityEffect(Params p);
  int64_t onReceiveDamage(Fighter& owner, int64_t damage, Fighter& attacker) override;
  GRIVVET_EFFECT_KIND_DECLS(InvulnerabilityEffect, "INVULN", "ui_icons", 6)
};

// A pure marker without hook or strength: it takes effect only where other code checks for this
// kind.
class DebuffImmunityEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::DebuffImmunity;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit DebuffImmunityEffect(Params p);
  GRIVVET_EFFECT_KIND_DECLS(DebuffImmunityEffect, "IMMUNE", "ui_icons", 6)
};

class DotImmunityEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::DotImmunity;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    int64_t duration = 0;
    // The type cannot enforce this: a Params that omits it still compiles and holds null. Copying
    // a Params copies the pointer, so both copies refer to the same DoTEffect.
    std::shared_ptr<DoTEffect> retaliation{};  // required
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit DotImmunityEffect(Params p);
  // Written by hand because the implicit version would copy only the pointer, leaving two effects
  // sharing one template, so that a change through either would show in both. Declaring it also
  // suppresses the implicit move constructor, so moving such an effect copies it.
  DotImmunityEffect(const DotImmunityEffect& other);
  std::shared_ptr<DoTEffect> retaliation;  // owned template, deep-copied by clone
  GRIVVET_EFFECT_KIND_DECLS(DotImmunityEffect, "IMMUNE", "ui_icons", 6)
};

class ReviveEffect final : public StatusEffect {
 public:
  static constexpr EffectKind Kind = EffectKind::Revive;
  struct Params {
    std::string id{};
    SharedText name{};
    SharedText description{};
    // Defaults to -1 where the other kinds with a duration default to 0, so leaving it out is not
    // the same as passing 0.
    int64_t duration = -1;
    int64_t revivePercent = 0;
    int64_t burnDamage = 0;
    EffectTarget target = EffectTarget::self;
    std::optional<SharedText> iconSheet{};
    std::optional<int64_t> iconIndex{};
  };
  explicit ReviveEffect(Params p);
  int64_t revivePercent;
  int64_t burnDuration = 3;  // written to JSON; the burn always lasts 3 turns
  // A base figure, not the burn itself; reviveBurnPerTurn() combines it with the reviver's attack.
  int64_t burnDamage;
  GRIVVET_EFFECT_KIND_DECLS(ReviveEffect, "REVIVE", "ui_icons", 6)
};

// The burn per turn a rebirth sets on the enemy: burnDamage scaled by the reviver's base attack
// (tenths), at least 1 for a positive base.
int64_t reviveBurnPerTurn(int64_t burnDamage, int64_t reviverAttack);

}  // namespace grivvet

#undef GRIVVET_EFFECT_KIND_DECLS
