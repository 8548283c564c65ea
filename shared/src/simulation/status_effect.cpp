/*
 * Holds the default behaviour that effect kinds inherit: the turn-start hook moves the countdown,
 * the turn-end hook does nothing, and both damage hooks hand the amount back unchanged. toJson
 * writes the base fields and then merges in whatever childToJson adds. The free functions at the
 * end change a fighter directly, lowering its health or appending to its effect list.
 */
#include "simulation/status_effect.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "simulation/ability_enums.h"
#include "simulation/fighter.h"

namespace grivvet {

SourceTags makeSourceTags(std::vector<AbilityTag> tags) {
  return std::make_shared<const std::vector<AbilityTag>>(std::move(tags));
}

// A null tag list counts as empty, so the answer is then false.
bool containsTag(const SourceTags& tags, AbilityTag tag) {
  return tags && std::find(tags->begin(), tags->end(), tag) != tags->end();
}

// Relies on the order of EffectKind: the ranked passives must stay last, and UniquePassive just
// before them gives false.
bool isItemPassiveKind(EffectKind kind) {
  return kind >= EffectKind::TagDamageBonusPassive;
}

StatusEffect::StatusEffect(EffectKind kind, EffectInfo info, bool isDebuff)
    : id(std::move(info.id)),
      name(std::move(info.name)),
      description(std::move(info.description)),
      target(info.target),
      iconSheet(std::move(info.iconSheet)),
      iconIndex(info.iconIndex),
      duration_(info.duration),
      isDebuff_(isDebuff),
      kind_(kind) {}

EffectInfo StatusEffect::info() const {
  return EffectInfo{.id = id,
                    .name = name,
                    .description = description,
                    .duration = duration_,
                    .target = target,
                    .iconSheet = iconSheet,
                    .iconIndex = iconIndex};
}

// Zero stays zero, and a negative duration is never touched, so it cannot run down to the 0 that
// isExpired looks for.
void StatusEffect::baseCountdown() {
  if (skipFirstTick) {
    skipFirstTick = false;
  } else if (duration_ > 0) {
    --duration_;
  }
}

// A kind that overrides this hook has to do its own countdown.
std::optional<SharedText> StatusEffect::onTurnStart(Fighter&, Fighter&) {
  baseCountdown();
  return std::nullopt;
}

std::optional<SharedText> StatusEffect::onTurnEnd(Fighter&, Fighter&) {
  return std::nullopt;
}

int64_t StatusEffect::onDealDamage(Fighter&, int64_t damage, Fighter&) {
  return damage;
}

int64_t StatusEffect::onReceiveDamage(Fighter&, int64_t damage, Fighter&) {
  return damage;
}

nlohmann::ordered_json StatusEffect::childToJson() const {
  return nlohmann::ordered_json::object();
}

nlohmann::ordered_json StatusEffect::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["type"] = std::string(className());
  j["id"] = id;
  j["name"] = name;
  j["description"] = description;
  // The accessor, not the field, so that Overgrowth is written as -1.
  j["duration"] = duration();
  j["isDebuff"] = isDebuff_;
  j["target"] = static_cast<int>(target);
  if (iconSheet) j["iconSheet"] = *iconSheet;
  if (iconIndex) j["iconIndex"] = *iconIndex;
  nlohmann::ordered_json own = childToJson();
  // A key the kind shares with the base fields replaces the base value but keeps its place.
  for (auto& [key, value] : own.items()) j[key] = std::move(value);
  return j;
}

void loseHealth(Fighter& fighter, int64_t amount) {
  fighter.currentHealth = std::max<int64_t>(0, fighter.currentHealth - amount);
}

bool addEffect(Fighter& fighter, StatusEffectPtr effect) {
  if (fighter.effects.size() >= kMaxEffectsPerFighter) return false;
  fighter.effects.push_back(std::move(effect));
  return true;
}

}  // namespace grivvet
