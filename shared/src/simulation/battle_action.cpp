/*
 * Scales abilities by level, derives their cooldowns, pool bonuses and icons, and converts them to
 * and from an id and a level. Scaling and level changes go through copyWith, so a shared record is
 * not edited in place. Decoding finds the id in the registry, then atLevel returns that record or
 * a copy at the saved level. Neither step scales: scaledForLevel does, and a plain ability's
 * scaled copy keeps its level, so scaling it again would apply the multiplier twice.
 */
#include "simulation/battle_action.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <stdexcept>

#include "constants/ability_icon_registry.h"
#include "models/json_read.h"
#include "simulation/arith.h"
#include "simulation/effect_level_scaling.h"

namespace grivvet {

bool BattleAction::hasTag(AbilityTag tag) const {
  for (AbilityTag t : tags)
    if (t == tag) return true;
  return false;
}

void BattleAction::addTags(std::initializer_list<AbilityTag> more) {
  for (AbilityTag t : more)
    if (!hasTag(t)) tags.push_back(t);
}

double BattleAction::levelMultiplier() const {
  if (level < 1) return 1.0;
  return 1.0 + 0.08 * static_cast<double>(level - 1);
}

ActionPtr BattleAction::scaledForLevel() const {
  const double m = levelMultiplier();
  // Exactly 1.0 at level 1 and below. shared_from_this needs a record already owned by a
  // shared_ptr, else it throws std::bad_weak_ptr.
  if (m == 1.0) return shared_from_this();
  if (asCombined()) return copyWith({});
  // With hits 1 and hitsPerLevel 1, level 3 gives 1 + 1 * 2 = 3. The checked steps throw on
  // overflow instead of wrapping to a count that could pass the bound below.
  const std::int64_t scaledHits = checkedAdd(hits, checkedMul(hitsPerLevel, level - 1));
  if (scaledHits > kMaxHits)
    throw std::out_of_range("ability " + id + " would strike more than 64 times");
  return copyWith([&](BattleAction& a) {
    // Power 30 at level 3 becomes 30 * 1.16 = 34.8, rounded to 35.
    a.power = power == 0 ? 0 : roundHalfAway(static_cast<double>(power) * m);
    a.hits = scaledHits;
    // Unqualified names still read this record, so the copy's lists can be emptied and refilled
    // from the unscaled effects.
    a.selfEffects.clear();
    a.targetEffects.clear();
    for (const EffectTemplate& e : selfEffects) a.selfEffects.push_back(scaleEffectForLevel(e, m));
    for (const EffectTemplate& e : targetEffects)
      a.targetEffects.push_back(scaleEffectForLevel(e, m));
  });
}

// An explicit cooldown wins over the core value, which wins over rarity. From level 5 on, one is
// taken off with a floor of 1: a rare ability goes from 4 to 3, a core move stays at 1.
// kNeverAgain passes through unchanged so that it remains recognisable as the marker.
std::int64_t BattleAction::effectiveCooldown() const {
  std::int64_t c = 0;
  if (cooldown) {
    c = *cooldown;
  } else if (isCore) {
    c = 1;
  } else {
    switch (rarity) {
      case ItemRarity::common:
        c = 3;
        break;
      case ItemRarity::rare:
        c = 4;
        break;
      case ItemRarity::epic:
        c = 5;
        break;
      case ItemRarity::legendary:
        c = kNeverAgain;
        break;
    }
  }
  if (c == kNeverAgain || level < 5) return c;
  return c - 1 < 1 ? 1 : c - 1;
}

std::int64_t BattleAction::aetherPoolBonusPercent() const {
  if (!hasTag(AbilityTag::aether)) return 0;
  if (isCore) return 2;
  switch (rarity) {
    case ItemRarity::common:
      return 3;
    case ItemRarity::rare:
      return 5;
    case ItemRarity::epic:
      return 8;
    case ItemRarity::legendary:
      return 10;
  }
  return 0;
}

namespace {
struct IconCell {
  std::int64_t sheet;
  std::int64_t index;
};
// A registry entry for iconKey replaces the record's sheet and index together, so the pair comes
// from one source.
IconCell iconCellOf(const BattleAction& a) {
  if (auto info = AbilityIconRegistry::get(a.iconKey)) return {info->sheet, info->index};
  return {a.iconSheet, a.iconIndex};
}
}  // namespace

std::int64_t BattleAction::assetIndex() const {
  return iconCellOf(*this).index;
}

std::string BattleAction::assetPath() const {
  const std::int64_t n = iconCellOf(*this).sheet;
  // Sheets from 11 up are renumbered from 1: sheet 3 gives special_moves_03.png, sheet 12 gives
  // core_moves_02.png.
  if (n < 11) return "assets/images/ui/special_moves_0" + std::to_string(n) + ".png";
  return "assets/images/ui/core_moves_0" + std::to_string(n - 10) + ".png";
}

// maxLevel is set after the edit, so an edit cannot change it. The copy's engineData_ starts empty
// and carries over nothing derived from the unedited record.
ActionPtr BattleAction::copyWith(const Edit& edit) const {
  auto copy = std::make_shared<BattleAction>(*this);
  if (edit) edit(*copy);
  copy->maxLevel = 5;
  return copy;
}

ActionPtr BattleAction::copyWithLevel(std::int64_t newLevel) const {
  return copyWith([newLevel](BattleAction& a) { a.level = newLevel; });
}

nlohmann::ordered_json BattleAction::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id;
  j["level"] = level;
  return j;
}

ActionPtr BattleAction::fromJson(const nlohmann::ordered_json& json) {
  const std::string id = json_read::requiredString(json, "id");
  const std::int64_t level = json_read::truncatedNumber(json, "level", 1);
  ActionPtr a = getById(id);
  if (!a) throw DecodeError("BattleAction with id " + id + " not found in registry");
  return atLevel(a, level);
}

ActionPtr BattleAction::atLevel(const ActionPtr& ability, std::int64_t level) {
  if (level == ability->level) return ability;
  return ability->copyWithLevel(level);
}

const std::unordered_map<std::string, ActionPtr>& BattleAction::registry() {
  static const std::unordered_map<std::string, ActionPtr> map = [] {
    std::unordered_map<std::string, ActionPtr> m;
    for (const ActionPtr& a : allActionsList()) m.emplace(a->id, a);
    return m;
  }();
  return map;
}

ActionPtr BattleAction::getById(std::string_view id) {
  const auto& reg = registry();
  const auto it = reg.find(std::string(id));
  return it == reg.end() ? nullptr : it->second;
}

namespace {
// "King's Aegis" becomes "kingsaegis". The cast to unsigned char matters: std::tolower is
// undefined for negative values other than EOF.
std::string normaliseName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}
}  // namespace

ActionPtr BattleAction::findByName(std::string_view name) {
  const std::string wanted = normaliseName(name);
  for (const ActionPtr& a : allActionsList())
    if (normaliseName(a->name) == wanted) return a;
  return nullptr;
}

}  // namespace grivvet
