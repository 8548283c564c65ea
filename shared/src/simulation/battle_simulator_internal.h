#pragma once
// What the files of BattleSimulator share: the item-passive rank lookup, the effect makers of the
// engine's own effects, which kinds' hooks can act, and the member templates every file calls.
// Included by the battle_simulator*.cpp files only.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "simulation/battle_simulator.h"
#include "simulation/item_passive.h"
#include "simulation/message_text.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet {
namespace battle_detail {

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

// The engine's own effects. Their names and descriptions are literals, which the effects refer to
// without a copy.
inline std::shared_ptr<StatModEffect> statMod(std::string id, std::string_view name,
                                              std::string_view description, int64_t duration,
                                              int64_t attackMod, int64_t defenseMod,
                                              int64_t speedMod, bool isDebuff,
                                              EffectTarget target) {
  return std::make_shared<StatModEffect>(
      StatModEffect::Params{.id = std::move(id),
                            .name = SharedText::literal(name),
                            .description = SharedText::literal(description),
                            .duration = duration,
                            .speedMod = speedMod,
                            .defenseMod = defenseMod,
                            .attackMod = attackMod,
                            .isDebuff = isDebuff,
                            .target = target});
}

inline std::shared_ptr<StunEffect> stun(std::string id, std::string_view name,
                                        std::string_view description) {
  auto s = std::make_shared<StunEffect>(
      StunEffect::Params{.id = std::move(id),
                         .name = SharedText::literal(name),
                         .description = SharedText::literal(description),
                         .duration = 1,
                         .target = EffectTarget::enemy});
  s->skipFirstTick = true;
  return s;
}

inline std::shared_ptr<EvasionEffect> evasion(std::string id, std::string_view name,
                                              std::string_view description, int64_t duration,
                                              int64_t bonus) {
  return std::make_shared<EvasionEffect>(
      EvasionEffect::Params{.id = std::move(id),
                            .name = SharedText::literal(name),
                            .description = SharedText::literal(description),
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

inline constexpr Hooks kHooks =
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

inline bool hasTurnStart(const StatusEffect& e) {
  return kHooks.start[static_cast<size_t>(e.kind())];
}
inline bool hasTurnEnd(const StatusEffect& e) {
  return kHooks.end[static_cast<size_t>(e.kind())];
}
inline bool hasDealHook(const StatusEffect& e) {
  return kHooks.deal[static_cast<size_t>(e.kind())];
}
inline bool hasReceiveHook(const StatusEffect& e) {
  return kHooks.receive[static_cast<size_t>(e.kind())];
}

}  // namespace battle_detail

template <class... Parts>
SharedText BattleSimulator::text(const Parts&... parts) {
  return concat(textArena_, parts...);
}

template <class T, class F>
void BattleSimulator::forEach(Fighter& fighter, F&& visit) {
  if (!mayHave(fighter, T::Kind)) return;
  battle_detail::forEachOfKind<T>(fighter, std::forward<F>(visit));
}

}  // namespace grivvet
