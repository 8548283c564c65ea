/*
 * Stores the text lists of log entries and converts entries to and from JSON. A TextList is a
 * block of string pointers plus a shared owner that keeps the block alive. Decoded lists own their
 * strings through OwnedTexts, while an Arena cuts lists from pointer blocks that refer to the ids
 * inside effect objects. Copying a list therefore copies no text. toJson leaves out optional
 * fields that are unset or zero, and fromJson restores the same defaults when those keys are
 * absent.
 */
#include "simulation/battle_log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "models/json_read.h"

namespace grivvet {
namespace {

using Json = nlohmann::ordered_json;

// A missing key gives an empty list, while a value that is not an array throws.
std::vector<std::string> readStringList(const Json& j, std::string_view key) {
  std::vector<std::string> out;
  const Json* v = json_read::find(j, key);
  if (!v) return out;
  if (!v->is_array()) throw DecodeError("type error: \"" + std::string(key) + "\" must be a list");
  out.reserve(v->size());
  for (const Json& element : *v) out.push_back(json_read::asString(element, key));
  return out;
}

bool readBool(const Json& j, std::string_view key, bool fallback) {
  return json_read::optionalBool(j, key).value_or(fallback);
}

int64_t readInt(const Json& j, std::string_view key) {
  return json_read::optionalInt(j, key).value_or(0);
}

Json textList(const TextList& ids) {
  Json list = Json::array();
  for (size_t i = 0; i < ids.size(); ++i) list.push_back(ids[i]);
  return list;
}

}  // namespace

namespace {

// A decoded list: its texts and the pointers the list reads them through, in one allocation.
struct OwnedTexts {
  // items points into texts, so texts must not grow, shrink or be reassigned once items is filled.
  std::vector<std::string> texts;
  std::vector<const std::string*> items;
};

}  // namespace

// count_ is taken before ids is moved from. An empty list allocates nothing and leaves items_
// null.
TextList::TextList(std::vector<std::string> ids) : count_(ids.size()) {
  if (ids.empty()) return;
  auto owned = std::make_shared<OwnedTexts>();
  // The strings move to their final place before their addresses are taken; pointers into the
  // parameter would dangle after the constructor returns.
  owned->texts = std::move(ids);
  owned->items.reserve(owned->texts.size());
  for (const std::string& t : owned->texts) owned->items.push_back(&t);
  items_ = owned->items.data();
  // keep_ is a shared_ptr<const void>, yet it still destroys the OwnedTexts properly, because the
  // deleter was fixed by make_shared.
  keep_ = std::move(owned);
}

struct TextList::Arena::Store {
  // User-provided, so that make_shared leaves the first block unfilled instead of zeroing it.
  Store() {}  // NOLINT(modernize-use-equals-default)
  // Holding these effects keeps the ids that the lists point at valid.
  EffectList kept;
  // The first pointer block, allocated with the store: most battles need no other.
  std::array<const std::string*, kBlockSize> first;
  // Each block is a separate allocation, so growing this vector moves only the owners and the
  // lists' pointers stay good.
  std::vector<std::unique_ptr<const std::string*[]>> blocks;
};

// at_ and left_ describe the unused tail of the current block; ofEffects advances both together.
TextList::Arena::Arena() : store_(std::make_shared<Store>()) {
  store_->kept.reserve(64);
  at_ = store_->first.data();
  left_ = store_->first.size();
}

void TextList::Arena::keep(StatusEffectPtr effect) {
  store_->kept.push_back(std::move(effect));
}

// The list shares ownership of the store but not of the effects passed in. An effect must
// therefore go to keep before its last other owner releases it, or the list is left with dangling
// pointers.
TextList TextList::Arena::ofEffects(const EffectList& effects) {
  TextList list;
  list.count_ = effects.size();
  if (effects.empty()) return list;
  // A list must be contiguous, so a tail that is too short is abandoned: with 10 slots left, a
  // list of 12 opens a block of 96 and leaves 84. A list longer than kBlockSize gets a block of
  // exactly its own size. Older blocks stay in the store for the lists already cut from them.
  if (left_ < effects.size()) {
    const size_t size = std::max(kBlockSize, effects.size());
    store_->blocks.push_back(std::make_unique<const std::string*[]>(size));
    at_ = store_->blocks.back().get();
    left_ = size;
  }
  for (size_t i = 0; i < effects.size(); ++i) at_[i] = &effects[i]->id;
  list.items_ = at_;
  list.keep_ = store_;
  at_ += effects.size();
  left_ -= effects.size();
  return list;
}

std::vector<std::string> TextList::toVector() const {
  return std::vector<std::string>(begin(), end());
}

// Compares addresses, not texts: another effect object with an equal id does not match, and
// neither does a non-empty decoded list, whose strings are its own. Two empty lists match.
bool TextList::builtFrom(const EffectList& effects) const {
  if (count_ != effects.size()) return false;
  for (size_t i = 0; i < count_; ++i)
    if (items_[i] != &effects[i]->id) return false;
  return true;
}

bool TextList::operator==(const TextList& other) const {
  if (count_ != other.count_) return false;
  // Lists over the same pointers are equal without reading a text, as the counts already agree.
  // This also covers two empty lists, whose items_ may be null.
  if (items_ == other.items_) return true;
  for (size_t i = 0; i < count_; ++i)
    if (*items_[i] != *other.items_[i]) return false;
  return true;
}

Json BattleLog::toJson() const {
  Json j = Json::object();
  j["fighterId"] = fighterId.str();
  j["actionName"] = actionName.str();
  j["damageDealt"] = damageDealt;
  j["turn"] = turn;
  j["message"] = message.str();
  j["isDefend"] = isDefend;
  j["isDodge"] = isDodge;
  j["isCrit"] = isCrit;
  j["attackerRemainingEnergy"] = attackerRemainingEnergy;
  j["defenderRemainingEnergy"] = defenderRemainingEnergy;
  j["success"] = success;
  j["actionType"] = std::string(nameOf(actionType));
  j["missingEnergy"] = missingEnergy;
  j["energyGain"] = energyGain;
  j["appliedEffects"] = textList(appliedEffects);
  j["attackerStatusEffectIds"] = textList(attackerStatusEffectIds);
  j["defenderStatusEffectIds"] = textList(defenderStatusEffectIds);
  // Optionals are written whenever set, so a comboStep of 0 appears, but plain counters such as
  // energyDrained appear only when nonzero. A new field needs a matching default in fromJson to
  // survive the round trip.
  if (isCooldownSkip) j["isCooldownSkip"] = true;
  if (actionIndex) j["actionIndex"] = *actionIndex;
  if (comboId) j["comboId"] = comboId->str();
  if (comboFxId) j["comboFxId"] = comboFxId->str();
  if (comboStep) j["comboStep"] = *comboStep;
  if (comboSize) j["comboSize"] = *comboSize;
  if (energyDrained != 0) j["energyDrained"] = energyDrained;
  if (energyStolen != 0) j["energyStolen"] = energyStolen;
  if (energyDrainedFromId) j["energyDrainedFromId"] = *energyDrainedFromId;
  if (maxEnergyGrowth != 0) j["maxEnergyGrowth"] = maxEnergyGrowth;
  if (maxEnergyGrowthForId) j["maxEnergyGrowthForId"] = *maxEnergyGrowthForId;
  if (attackerMaxEnergy) j["attackerMaxEnergy"] = *attackerMaxEnergy;
  if (defenderMaxEnergy) j["defenderMaxEnergy"] = *defenderMaxEnergy;
  if (tickHeal != 0) j["tickHeal"] = tickHeal;
  if (lifestealHeal != 0) j["lifestealHeal"] = lifestealHeal;
  return j;
}

// Only fighterId, actionName, damageDealt, turn and message are required. Among the flags, success
// alone defaults to true, and a missing actionType leaves the member's default, attack.
BattleLog BattleLog::fromJson(const Json& j) {
  json_read::requireObject(j, "BattleLog");
  BattleLog log;
  log.fighterId = json_read::requiredString(j, "fighterId");
  log.actionName = json_read::requiredString(j, "actionName");
  log.damageDealt = json_read::requiredInt(j, "damageDealt");
  log.turn = json_read::requiredInt(j, "turn");
  log.message = json_read::requiredString(j, "message");
  log.isDefend = readBool(j, "isDefend", false);
  log.isDodge = readBool(j, "isDodge", false);
  log.isCrit = readBool(j, "isCrit", false);
  log.attackerRemainingEnergy = readInt(j, "attackerRemainingEnergy");
  log.defenderRemainingEnergy = readInt(j, "defenderRemainingEnergy");
  log.success = readBool(j, "success", true);
  if (auto name = json_read::optionalString(j, "actionType")) {
    const auto type = actionTypeFromName(*name);
    if (!type) throw DecodeError("unknown actionType \"" + *name + "\"");
    log.actionType = *type;
  }
  log.missingEnergy = readInt(j, "missingEnergy");
  log.energyGain = readInt(j, "energyGain");
  log.appliedEffects = readStringList(j, "appliedEffects");
  log.attackerStatusEffectIds = readStringList(j, "attackerStatusEffectIds");
  log.defenderStatusEffectIds = readStringList(j, "defenderStatusEffectIds");
  log.isCooldownSkip = readBool(j, "isCooldownSkip", false);
  log.actionIndex = json_read::optionalInt(j, "actionIndex");
  log.comboId = json_read::optionalString(j, "comboId");
  log.comboFxId = json_read::optionalString(j, "comboFxId");
  log.comboStep = json_read::optionalInt(j, "comboStep");
  log.comboSize = json_read::optionalInt(j, "comboSize");
  log.energyDrained = readInt(j, "energyDrained");
  log.energyStolen = readInt(j, "energyStolen");
  log.energyDrainedFromId = json_read::optionalString(j, "energyDrainedFromId");
  log.maxEnergyGrowth = readInt(j, "maxEnergyGrowth");
  log.maxEnergyGrowthForId = json_read::optionalString(j, "maxEnergyGrowthForId");
  log.attackerMaxEnergy = json_read::optionalInt(j, "attackerMaxEnergy");
  log.defenderMaxEnergy = json_read::optionalInt(j, "defenderMaxEnergy");
  log.tickHeal = readInt(j, "tickHeal");
  log.lifestealHeal = readInt(j, "lifestealHeal");
  return log;
}

}  // namespace grivvet
