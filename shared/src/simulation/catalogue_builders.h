#pragma once
// Internal helpers of the catalogues: one call per ability row, effect templates from their
// parameter records. Not part of the public model.

#include <memory>
#include <optional>
#include <vector>

#include "simulation/battle_action.h"
#include "simulation/item_passive.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"

namespace grivvet::catalogue {

struct Row {
  const char* id;
  const char* name;
  ItemRarity rarity;
  ActionType type;
  ActionVisual visual;
  DamageType damageType;
  const char* visualKey;  // nullptr: none
  std::int64_t iconSheet;
  std::int64_t iconIndex;
  std::int64_t power;
  std::int64_t energyCost;
  std::vector<AbilityTag> tags;
  const char* description;
};

std::shared_ptr<BattleAction> makeAction(const Row& row);

// What a catalogue ability sets beyond its row, in BattleAction's order; a field a row leaves out
// keeps BattleAction's default.
struct Extras {
  const char* iconKey = nullptr;
  std::optional<std::int64_t> energyGain{};
  std::optional<std::int64_t> speed{};
  EffectTemplates selfEffects{};
  EffectTemplates targetEffects{};
  std::optional<double> defenseScaling{};
  std::optional<std::int64_t> recoil{};
  std::optional<double> lifesteal{};
  std::optional<double> missingHpScaling{};
  std::optional<std::int64_t> priority{};
  std::optional<std::int64_t> selfDamage{};
  std::optional<std::int64_t> hits{};
  std::optional<std::int64_t> hitsPerLevel{};
  std::optional<std::int64_t> effectChance{};
  std::optional<std::int64_t> damagePerBurn{};
  std::optional<bool> cleansesSelf{};
  std::optional<std::int64_t> poisonDurationBonus{};
  std::optional<std::int64_t> poisonDamageMultiplier{};
  std::optional<std::int64_t> cooldown{};
  std::optional<bool> oncePerBattle{};
  std::optional<std::int64_t> poolDamagePercent{};
  std::optional<std::int64_t> energyDrain{};
  std::optional<bool> stealsEnergy{};
  std::optional<std::int64_t> energyOnHit{};
};

// One ability of the catalogue table.
struct AbilityRow {
  Row row;
  Extras extras{};
};

std::shared_ptr<BattleAction> makeAbility(const AbilityRow& row);
// Sets on `action` what `extras` gives.
void applyExtras(BattleAction& action, const Extras& extras);

// An effect template. Its texts are interned: every battle copies them into its effects and
// entries, then without a count.
template <class E>
EffectTemplate fx(typename E::Params params) {
  params.name = SharedText::interned(params.name);
  params.description = SharedText::interned(params.description);
  return std::make_shared<const E>(std::move(params));
}

// An effect template from its head (id, name, card text, turns) and its own parameters. The name
// and card text are string literals of a catalogue table: the template and every battle's clone of
// it share them without a copy or a count.
template <class E>
EffectTemplate fx(const char* id, const char* name, const char* description, std::int64_t duration,
                  typename E::Params params = {}) {
  params.id = id;
  params.name = SharedText::literal(name);
  params.description = SharedText::literal(description);
  params.duration = duration;
  return std::make_shared<const E>(std::move(params));
}

// An item passive from its head (id, name, card text, the tag of the abilities it acts on) and its
// own parameters; the texts are literals, as for fx.
template <class E>
EffectTemplate passive(const char* id, const char* name, const char* description,
                       AbilityTag targetTag, typename E::Params params = {}) {
  params.id = id;
  params.name = SharedText::literal(name);
  params.description = SharedText::literal(description);
  params.targetTag = targetTag;
  return std::make_shared<const E>(std::move(params));
}

inline std::shared_ptr<DoTEffect> dotTemplate(DoTEffect::Params params) {
  return std::make_shared<DoTEffect>(std::move(params));
}

}  // namespace grivvet::catalogue
